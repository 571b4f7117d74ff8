#pragma once

#include <cstdint>

#include "db/common/column_type.h"

namespace tarv::builtins {

/// The type flags of a symbol that holds a value of this type; 0 when no symbol can.
uint32_t sql_type_symbol_flags(ColumnType type);

/// The flags of a table field's symbol. `equal_lengths`: the column's domain has as many bytes as characters.
uint32_t column_symbol_flags(ColumnType type, uint16_t column_flags, bool equal_lengths);

}  // namespace tarv::builtins
