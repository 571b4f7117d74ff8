#pragma once

#include <string>
#include <string_view>

#include "db/dictionary/table.h"

namespace tarv {

/// Gives every element of a column that is not combined the value that `text` stands for: a decimal number, a text,
/// or hexadecimal digits for QDM_RAW. The empty text gives zeros or blanks.
void fill_default(const qpd_column& column, Row row, std::string_view text);

/// Sets the row's _compnr to "no company".
void qpd_set_compnr_default(const qpd_table& table, Row row);

/// The column's default as text: that of its first element, or of the current data language.
std::string qpd_default_value(const qpd_table& table, const qpd_column& column);

}  // namespace tarv
