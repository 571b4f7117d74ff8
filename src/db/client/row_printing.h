#pragma once

#include <string_view>

#include "db/dictionary/table.h"

namespace tarv {

/// Writes the heading and then a record, column by column, to standard error.
void c_print_row(const qpd_table& table, ConstRow row, std::string_view heading);

}  // namespace tarv
