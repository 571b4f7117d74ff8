// Rows and keys as text, for traces and messages.
#pragma once

#include <string>
#include <string_view>

#include "db/client/client.h"
#include "db/dictionary/table.h"

namespace tarv {

/// Every element of the columns, each followed by a blank.
std::string c_format_columns(ColumnList columns, ConstRow row);

/// The values of the row's primary key, separated by commas.
std::string c_format_key(const qpd_table& table, ConstRow row);

/// Writes the heading and then a record, column by column, to standard error.
void c_print_row(const qpd_table& table, ConstRow row, std::string_view heading);

}  // namespace tarv
