#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/common/fixed_string.h"

namespace tarv {

inline constexpr size_t kTableNameLength = 8;    // five letters and three digits
inline constexpr size_t kModuleNameLength = 5;   // the package and the module that begin a table name
inline constexpr size_t kPackageCodeLength = 2;  // what begins a table name or a qualified domain name
inline constexpr size_t kFieldNameLength = 17;   // "tttttnnn.column"

using TableName = FixedString<kTableNameLength>;

/// A company number: 0 to 999, or one of the marks below.
using Compnr = int16_t;
inline constexpr Compnr kMaxCompnr = 999;
inline constexpr Compnr kNoCompnr = -1;  // by context: the default company, any company, or none

constexpr bool is_valid_compnr(int compnr) {
    return compnr >= 0 && compnr <= kMaxCompnr;
}

/// Whether `text` has the form of a full column name: a table name, a point, and a name of two to eight characters.
bool qpd_is_field_name(std::string_view text);

/// The table that a full column name, or any other text, begins with.
constexpr TableName qpd_copy_table_name(std::string_view text) {
    return text;
}

/// What follows the table name and the point in a full column name.
constexpr std::string_view column_name_proper(std::string_view field_name) {
    return field_name.substr(std::min(field_name.size(), kTableNameLength + 1));
}

/// Between client and driver, a name that begins with a capital stands for the new version of a table's dictionary.
bool names_new_version(std::string_view name);
std::string new_version_name(std::string_view name);
std::string plain_version_name(std::string_view name);

}  // namespace tarv
