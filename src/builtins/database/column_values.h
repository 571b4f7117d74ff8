#pragma once

#include "db/dictionary/table.h"
#include "vm/values/symbol.h"

// Moving one column's value between a row and a symbol of any type. An array column needs an array of its own type
// and size. Both functions are false after a fatal error of the current process.

namespace tarv::builtins {

bool symbol_to_column(Row row, const qpd_column& column, const mir_symbol& symbol);
bool column_to_symbol(ConstRow row, const qpd_column& column, mir_symbol& symbol);

/// Such a string has the very bytes that a row has in a column of `size`.
bool has_row_form(const mir_symbol& symbol, size_t size);
/// A real column's value as a 4GL double.
double real_of(ColumnType type, std::string_view value);

/// Assigns bytes that are no text: a NUL does not end them, and NULs pad them.
void put_raw_bytes(mir_symbol& string, std::string_view bytes);

}  // namespace tarv::builtins
