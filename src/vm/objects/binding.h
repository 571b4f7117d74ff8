#pragma once

#include <vector>

#include "vm/objects/instance.h"

// Filling an instance's symbol table with variables of the current process. Both return false after a fatal error.

namespace tarv {

/// Binds the externals to the process's globals. Those that had to be made are added to `fresh`, without storage.
bool bind_externals(oic_instance& instance, std::vector<mir_symbol*>& fresh);

/// Before a function's first entry: makes or finds every variable that it uses.
bool call_function_args(oic_instance& instance, FunctionEntry& function);

}  // namespace tarv
