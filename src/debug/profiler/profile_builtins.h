#pragma once

#include "vm/builtin_registry.h"

namespace tarv::profiler {

/// times.on and its kin, and the built-ins of the profile settings.
BuiltinFamily profile_builtins();

}  // namespace tarv::profiler
