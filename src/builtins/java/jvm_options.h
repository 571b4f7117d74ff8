#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarv::builtins {

/// What the JVM options file said: its options in file order, and the class path of its "-Djava.class.path=" line.
struct JvmOptionsFile {
    bool read = false;
    std::vector<std::string> options;
    std::optional<std::string> class_path;
};

/// Reads $JVM_OPTIONS_FILE, else jvm_options here, else $QRV/java/jvm_options, once. A heap or compiler option there
/// takes the place of the resource's. 1 when options were found, 0 when none, -7 when the named file is missing.
int read_jvm_options(JvmOptionsFile& file);

/// The JVM's options in their order: the class path, the compiler and the heap, then those of the file. The negative
/// result of read_jvm_options when the file could not be read.
std::variant<std::vector<std::string>, int> buildJavaVMOptions(JvmOptionsFile& file);

}  // namespace tarv::builtins
