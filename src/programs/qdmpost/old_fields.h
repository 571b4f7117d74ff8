// The rows of dumps and ASCII files of the releases before the timestamp line: fixed widths from the digit counts of
// the domains, no escapes, and line feeds in separated text fields marked by a list of their positions.
#pragma once

#include <string>
#include <string_view>

#include "db/dictionary/table.h"
#include "table_tools/dump_fields.h"

namespace tarv {

/// The width of a fixed record.
size_t post_old_row_width(ColumnList columns);
/// Reads a row; false for a field that is too long or not there, with the reason in `fault`, and in the separated
/// layout for fields left after the last column, which also sets `more_fields`.
bool post_old_row(ColumnList columns, std::string_view line, Row row, const RowLayout& layout, std::string& fault,
                  bool* more_fields = nullptr);
/// The text of a separated field with its line feeds put back; as it stands when its position list is malformed.
std::string post_old_text_newlines(std::string_view text);

}  // namespace tarv
