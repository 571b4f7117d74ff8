#pragma once

#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "object/object_file.h"

// Objects that the compiler and its tools read. A name is looked up along the object search path, and a fault ends the
// compilation unless said otherwise.

namespace tarv::compiler {

struct LoadedObject {
    std::string name;  // as asked for
    std::string path;  // where it was found
    object::ObjectFile file;
    uint32_t actual_checksum = 0;

    bool is_intact() const { return actual_checksum == file.header.checksum; }
};

/// The stored name of an entry that exists; for a function, else that of its prototype; else its number as "<7>".
std::string symbol_name(const object::ObjectFile& file, size_t number);
std::string function_name(const object::ObjectFile& file, size_t number);

/// Reads all of an object. Its checksum is worked out, but left to check_object_checksum.
LoadedObject read_object_file(const std::string& name, Diagnostics& diagnostics);

void check_object_checksum(const LoadedObject& object, Diagnostics& diagnostics);

/// The functions that a DLL object exports, each marked `ref_to_dll`. For a file that is no object there are none,
/// after an ordinary error.
std::vector<object::Prototype> read_dll_prototypes(const std::string& name, Diagnostics& diagnostics);

}  // namespace tarv::compiler
