#pragma once

#include <vector>

#include "vm/objects/instance.h"

// Filling an instance's symbol table with variables of the current process. Both return false after a fatal error.

namespace tarv {

/// Binds the externals to the process's globals. Those that had to be made are added to `fresh`, without storage.
/// False when one could not be made, or when one disagrees with its global, to which it is bound all the same.
bool bind_externals(oic_instance& instance, std::vector<mir_symbol*>& fresh);

/// Before a function's first entry: makes or finds every variable that it uses.
bool call_function_args(oic_instance& instance, FunctionEntry& function);

}  // namespace tarv
