#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// What the dictionary says of tables, columns, indexes and references.
BuiltinFamily table_description_builtins();
/// What it says of domains and enumerations.
BuiltinFamily domain_builtins();
/// set.min, set.max and their kin.
BuiltinFamily domain_limit_builtins();
/// Comparing rows by a key, and rounding the fields of a table.
BuiltinFamily row_value_builtins();
BuiltinFamily language_direction_builtins();

}  // namespace tarv::builtins
