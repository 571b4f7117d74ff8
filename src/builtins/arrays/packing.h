#pragma once

#include "vm/builtin.h"

// The two built-ins that write whole arrays into one string.

namespace tarv::builtins {

/// Rows and columns of strings, as text with separators.
BuiltinResult array_to_string(BuiltinCall& call);
/// One element of each array for every record, in binary form.
BuiltinResult many_to_string(BuiltinCall& call);

}  // namespace tarv::builtins
