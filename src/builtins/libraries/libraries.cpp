#include "builtins/libraries/libraries.h"

#include <memory>

#include "builtins/memory/based_storage.h"
#include "util/latin1.h"
#include "vm/objects/linker.h"

namespace tarv::builtins {

oic_instance* dll_find_library(BuiltinCall& call, std::string_view name, Quiet quiet) {
    oic_instance* const library = call.failed() ? nullptr : link_load_hint(name, quiet);
    return call.failed() ? nullptr : library;
}

LoadedDll& dll_attach(BuiltinCall& call, oic_instance& library) {
    oic_instance& caller = *call.process().cpu.instance;
    LoadedDll* const attached = caller.find_dll(library.instance_number);
    return attached ? *attached : caller.dlls.emplace_back(LoadedDll{&library, false});
}

FunctionEntry* dll_lookup_export(oic_instance& library, std::string_view name) {
    const oic_function* const exported = dll_search_function(*library.object, latin1_lower_case(std::string(name)));
    return exported ? &library.functions[exported->function] : nullptr;
}

mir_symbol& push_based_argument(BuiltinCall& call, uint32_t flags) {
    mir_symbol& argument = call.push_temporary() = mir_symbol();
    argument.flags = flags | sym::BASED;
    argument.dims = 1;
    if (argument.has(sym::ARRAY)) {
        size_t room = sizeof(DimensionTable) + alignof(DimensionTable);
        void* place = call.scratch(room).data();
        argument.dimensions =
            new (std::align(alignof(DimensionTable), sizeof(DimensionTable), place, room)) DimensionTable();
    }
    return argument;
}

void free_based_arguments(mir_process& process, int32_t first_entry, int32_t count) {
    const SymbolStack& stack = process.cpu.stack;
    for (int32_t entry = first_entry; entry < first_entry + count; ++entry) {
        if (stack.is_temporary(entry) && stack.symbol(entry).has(sym::BASED)) free_based(process, stack.symbol(entry));
    }
}

}  // namespace tarv::builtins
