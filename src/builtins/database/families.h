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
/// Queries described in XML, with their rows added to the same document, and the cache that keeps them.
BuiltinFamily xml_sql_builtins();
/// Closes the cursors and statements that XML-SQL keeps. For the end of the runtime, before the SQL layer's.
void xml_sql_free_all();
/// The company that a process works in, strip modes, and the fields of other processes.
BuiltinFamily field_builtins();

}  // namespace tarv::builtins
