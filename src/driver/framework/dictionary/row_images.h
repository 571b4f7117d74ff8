#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"

// Row images and key images. A key image is the values of a list of database columns, such as an index's parts, one
// after the other.

namespace tarv::driver {

/// Every database column of a list of base columns.
std::vector<const dbs_column*> dbs_expand_parts(ColumnList base_columns);

std::string dbs_key_from_row(ConstRow row, ColumnList parts);
void dbs_key_to_row(Row row, std::string_view key, ColumnList parts);

/// Copies a client column, with all its parts and languages.
void dbs_copy_column(Row target, ConstRow source, const dbs_column& column);
void dbs_copy_key_parts(Row target, ConstRow source, const dbs_index& index);

/// The order of two key images: negative, 0 or positive.
int dbs_compare_keys(std::string_view a, std::string_view b, ColumnList parts);

/// Whether any of the base columns differs between two rows. BLOB locators, the columns that the driver adds, and
/// rounding in floating-point values do not count.
bool compare_columns(ConstRow a, ConstRow b, ColumnList base_columns);

/// Whether the values of a floating-point column, which start at `a` and `b`, differ by more than rounding.
bool dbs_float_changed(const dbs_column& column, const char* a, const char* b);

/// True when no part of the key holds the empty value of its type: zero, blanks or zero bytes.
bool dbs_check_empty_values(std::string_view key, ColumnList parts);

/// Fills a text with the lowest character that the database can hold, or else the highest.
void dbs_fill_ultimate(bool lowest, std::span<char> text);

// Convert the floating-point values of a row, for a client whose format is not the driver's.
void dbs_convert_from_client(const dbs_dd& dd, Row row);
void dbs_convert_to_client(const dbs_dd& dd, Row row);

}  // namespace tarv::driver
