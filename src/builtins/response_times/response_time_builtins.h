/*
 * Hands out the response-time built-ins as one family for registration.
 */
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily response_time_builtins();

}  // namespace tarv::builtins
