#pragma once

#include <string_view>

#include "vm/objects/instance.h"
#include "vm/objects/object_cache.h"

namespace tarv {

/// Finds the definition of an external function of the current instance, attaching objects as needed, and keeps it
/// in the entry. False after a fatal error.
bool link_function(FunctionEntry& function);

/// The current process's instance of a library, which is attached when there is none. Null when the user may not use
/// it or it cannot be loaded.
oic_instance* link_load_hint(std::string_view name, Quiet quiet);

}  // namespace tarv
