#include "compiler/object_input.h"

#include <algorithm>
#include <cerrno>

#include "env/streams/stream.h"
#include "object/codec.h"

namespace tarv::compiler {
namespace {

using object::ReadFault;

/// `kind` is what messages call the file.
std::string read_image(const std::string& name, const char* kind, Diagnostics& diagnostics) {
    const StreamPtr stream = sopen("{nofdlog}F_OBJ:" + name, "r");
    if (!stream) {
        diagnostics.system_error(name);
        diagnostics.compile_fatal("Can't open %s '%s' for reading", kind, name.c_str());
    }
    std::optional<std::string> image = object::read_object_image(
        [&](std::string& bytes, size_t count) { return sread_append(*stream, bytes, count); });
    if (!image) {
        const int error = errno;
        diagnostics.system_error(name);
        diagnostics.compile_fatal("Error %d while reading '%s'", error, name.c_str());
    }
    return std::move(*image);
}

void refuse_extended_symbols(const object::ObjectFile& file, Diagnostics& diagnostics) {
    if (has_extended_symbols(file)) diagnostics.compile_fatal("EXT_SYM symbol type is not supported");
}

/// Messages give both checksums with the bytes of the stored one added.
int32_t as_reported(uint32_t checksum, uint32_t stored) {
    for (; stored != 0; stored >>= 8) checksum += stored & 0xFF;
    return static_cast<int32_t>(checksum);
}

}  // namespace

std::string symbol_name(const object::ObjectFile& file, size_t number) {
    const std::string& name = file.symbols[number].name;
    return name.empty() ? formatted("<%zu>", number) : name;
}

std::string function_name(const object::ObjectFile& file, size_t number) {
    if (!file.functions[number].name.empty()) return file.functions[number].name;
    const auto exported = std::ranges::find(file.prototypes, number, &object::Prototype::function);
    return exported == file.prototypes.end() ? formatted("<%zu>", number) : exported->name;
}

LoadedObject read_object_file(const std::string& name, Diagnostics& diagnostics) {
    const std::string image = read_image(name, "object", diagnostics);
    LoadedObject loaded{name, sopen_last_name(), {}};
    const std::optional<ReadFault> fault = object::read_object_file(image, loaded.file);
    if (fault && fault->kind == ReadFault::Kind::kUnknownDll) {
        diagnostics.compile_fatal("DLL with number '%u' not found.", fault->number);
    }
    if (fault || !is_proper_format(loaded.file.header)) {
        diagnostics.compile_fatal("object '%s' not in proper format.", name.c_str());
    }
    refuse_extended_symbols(loaded.file, diagnostics);
    if (loaded.file.symbols.size() > object::kMaxSymbols) {
        diagnostics.compile_fatal("%s: Too many symbols (maximum = 32767)",
                                  symbol_name(loaded.file, object::kMaxSymbols).c_str());
    }
    loaded.actual_checksum = object::checksum_of(image, loaded.file.header);
    return loaded;
}

void check_object_checksum(const LoadedObject& object, Diagnostics& diagnostics) {
    if (object.is_intact()) return;
    const uint32_t stored = object.file.header.checksum;
    diagnostics.compile_fatal("Illegal checksum %d expected %d\n", as_reported(stored, stored),
                              as_reported(object.actual_checksum, stored));
}

std::vector<object::Prototype> read_dll_prototypes(const std::string& name, Diagnostics& diagnostics) {
    object::ObjectFile file;
    if (object::read_prototypes(read_image(name, "DLL", diagnostics), file) || !is_proper_format(file.header)) {
        diagnostics.compile_error("DLL '%s' not in proper format.", name.c_str());
        return {};
    }
    refuse_extended_symbols(file, diagnostics);
    for (object::Prototype& prototype : file.prototypes) prototype.state.ref_to_dll = true;
    return std::move(file.prototypes);
}

}  // namespace tarv::compiler
