#pragma once

#include "vm/builtin.h"

namespace tarv::builtins {

/// A report's variables, paired with those of the same name in the process that prints it. The pairs are kept in an
/// array of the program, in rows of three handles.
BuiltinResult handle_report_pool(BuiltinCall& call);

}  // namespace tarv::builtins
