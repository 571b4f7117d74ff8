/*
 * Puts together the option list for the JVM from an options file, the runtime's settings and a
 * constructed class path. read_jvm_options fills a JvmOptionsFile through read_lines and
 * take_line, which also alter the shared settings where the file overrules them.
 * buildJavaVMOptions must therefore read the file first and look at the settings afterwards.
 */
#include "builtins/java/jvm_options.h"

#include <algorithm>

#include "env/files/class_path.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"
#include "util/strings.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxOptionLine = 8190;
constexpr size_t kMaxClassPathOption = 8191;
constexpr std::string_view kClassPathOption = "-Djava.class.path=";

void take_line(JvmOptionsFile& file, std::string line, const std::string& path) {
    if (line.empty() || line.starts_with('#')) return;
    // Only an exact repeat is dropped: "-Xmx64" and "-Xmx128" are both kept.
    if (std::ranges::find(file.options, line) != file.options.end()) return;
    java_trace("%s\n", line.c_str());
    Settings& values = settings();
    if (line.starts_with("-Xmx") && values.java_max_heap_size != 0) {
        java_trace("Skipping resource java_max_heap_size=%d because of %s in %s\n", values.java_max_heap_size,
                   line.c_str(), path.c_str());
        // Zero means no heap option, so buildJavaVMOptions adds no -Xmx of its own beside the
        // file's. The compiler setting below is turned back to 1 for the same reason.
        values.java_max_heap_size = 0;
    } else if (line.starts_with("-Djava.compiler=") && values.java_jit_compiler_on == 0) {
        java_trace("Skipping resource java_jit_compiler_on=%d because of %s in %s\n", 0, line.c_str(), path.c_str());
        values.java_jit_compiler_on = 1;
    } else if (line.starts_with(kClassPathOption)) {
        // The last such line wins. The line also stays among the options, where buildJavaVMOptions
        // passes over it.
        file.class_path = line.substr(kClassPathOption.size());
    }
    file.options.push_back(std::move(line));
}

void read_lines(JvmOptionsFile& file, const std::string& path, std::string_view text) {
    java_trace("Reading %s:\n", path.c_str());
    for (std::string_view line : split(text, '\n')) {
        // Files with CRLF line ends would otherwise carry a carriage return into the option.
        if (line.ends_with('\r')) line.remove_suffix(1);
        take_line(file, std::string(line.substr(0, kMaxOptionLine)), path);
    }
}

std::string environment_directory() {
    // Worked out once and kept. Trailing slashes are removed, so "/a/b//" becomes "/a/b", but a
    // lone "/" stays.
    static const std::string directory = [] {
        std::string root = get_qrv_dir();
        while (root.size() > 1 && root.ends_with('/')) root.pop_back();
        return root;
    }();
    return directory;
}

std::string class_path_option(const JvmOptionsFile& file) {
    std::string option(kClassPathOption);
    if (file.class_path) option += *file.class_path + ":";
    const std::string constructed =
        PrependJavaFilesToClassPath(formatted("%s/%s", environment_directory().c_str(), "java"));
    // The prefix has 18 characters; with a ten-character class path and its colon the option is 29
    // long, so up to 8161 more fit. Beyond that the constructed part is left out whole, since a
    // cut path would name a wrong file.
    if (option.size() + constructed.size() >= kMaxClassPathOption) {
        log_mesg("startJavaVM", 0, "Unable to append constructed classpath to %s", option.c_str());
        if (option.ends_with(':')) option.pop_back();
    } else {
        option += constructed;
    }
    java_trace("Setting JVM classpath to %s\n", option.c_str());
    return option;
}

}  // namespace

int read_jvm_options(JvmOptionsFile& file) {
    // A missing named file leaves read false, so that case is tried again at the next call; in the
    // other cases the stored options answer.
    if (file.read) return file.options.empty() ? 0 : 1;
    if (const std::optional<std::string> named = al_getenv("JVM_OPTIONS_FILE")) {
        const platform::Result<std::string> text = platform::read_file(*named);
        if (!text) {
            java_trace("JVM_OPTIONS_FILE specified, but can not find %s\n", named->c_str());
            log_mesg("read_jvm_options", 0, "JVM_OPTIONS_FILE specified, but can not find %s", named->c_str());
            return -7;
        }
        file.read = true;
        read_lines(file, *named, *text);
    } else {
        file.read = true;
        const std::string here = "jvm_options";
        const std::string beside = formatted("%s/java/jvm_options", get_qrv_dir().c_str());
        if (const platform::Result<std::string> text = platform::read_file(here)) {
            read_lines(file, here, *text);
        } else if (const platform::Result<std::string> other = platform::read_file(beside)) {
            read_lines(file, beside, *other);
        }
    }
    return file.options.empty() ? 0 : 1;
}

std::variant<std::vector<std::string>, int> buildJavaVMOptions(JvmOptionsFile& file) {
    if (const int read = read_jvm_options(file); read < 0) return read;
    // Already holds the file's own class path, joined in front of the constructed one, which is
    // why the loop below skips the file's class path lines.
    std::vector<std::string> options{class_path_option(file)};
    const Settings& values = settings();
    if (values.java_jit_compiler_on == 0) {
        java_trace("Turning JIT compiler off\n");
        options.emplace_back("-Djava.compiler=NONE");
    }
    if (values.java_max_heap_size != 0) {
        java_trace("Max heap size set to %d\n", values.java_max_heap_size);
        options.push_back(formatted("-Xmx%d", values.java_max_heap_size));
    }
    for (const std::string& option : file.options) {
        if (!option.starts_with(kClassPathOption)) options.push_back(option);
    }
    return options;
}

}  // namespace tarv::builtins
