#pragma once

#include <string_view>

#include "vm/builtin.h"
#include "vm/objects/instance.h"
#include "vm/objects/object_cache.h"

// Libraries that a program names while it runs. None is ever unloaded, and no function that has been linked is linked
// again: the order of an object's libraries only matters to the functions that it has not called yet.

namespace tarv::builtins {

/// The process's instance of a library, which is loaded if need be. Null when it may not or cannot be.
oic_instance* dll_find_library(BuiltinCall& call, std::string_view name, Quiet quiet);

/// Lets the calling object find functions in the library; after all others, unless it is there already.
LoadedDll& dll_attach(BuiltinCall& call, oic_instance& library);

/// The name may be in any case. Null unless the library exports such a function.
FunctionEntry* dll_lookup_export(oic_instance& library, std::string_view name);

/// A new argument for a function that may allocate it anew: a BASED variable of these type flags, as yet without
/// storage. The function's return hook must call free_based_arguments.
mir_symbol& push_based_argument(BuiltinCall& call, uint32_t flags);

/// Frees those of some stack entries that push_based_argument has made.
void free_based_arguments(mir_process& process, int32_t first_entry, int32_t count);

inline void free_based_arguments(const FunctionReturn& returned) {
    free_based_arguments(returned.process(), returned.frame().first_argument(), returned.argc());
}

}  // namespace tarv::builtins
