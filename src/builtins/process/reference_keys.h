#pragma once

#include "vm/builtin.h"

namespace tarv::builtins {

// These copy the key of the record that a child process works on, from or to the process that zoomed to it.
BuiltinResult get_ref_var(BuiltinCall& call);
BuiltinResult put_ref_var(BuiltinCall& call);

}  // namespace tarv::builtins
