#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Binding tables, moving values between their fields and rows, and describing them.
BuiltinFamily record_builtins();
/// Reading and changing rows, the commands on whole tables, and the errors of both.
BuiltinFamily action_builtins();
BuiltinFamily transaction_builtins();
/// Questions about one row: its lock, its restrictions, its permissions and its old image.
BuiltinFamily row_check_builtins();
BuiltinFamily blob_builtins();
/// What embedded and dynamic SQL is compiled into.
BuiltinFamily sql_builtins();
/// The company that a process works in, strip modes, and the fields of other processes.
BuiltinFamily field_builtins();

}  // namespace tarv::builtins
