/*
 * Checks the form of full column names and switches the first letter of a name, whose case marks
 * the dictionary version. Only that letter changes, so "tccom001" and "Tccom001" convert into each
 * other.
 */
#include "db/common/names.h"

#include "util/strings.h"

namespace tarv {
namespace {

bool is_name_character(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '.';
}

std::string with_initial(std::string_view name, char (*convert)(char)) {
    std::string result(name);
    if (!result.empty()) result.front() = convert(result.front());
    return result;
}

}  // namespace

bool qpd_is_field_name(std::string_view text) {
    const std::string_view column = column_name_proper(text);
    // The column's length is tested first: two characters there mean that the text has at least
    // eleven, so the point's position can be read. The upper limit of 17 leaves the column at most
    // eight.
    if (column.size() < 2 || text.size() > kFieldNameLength || text[kTableNameLength] != '.') return false;
    const std::string_view table = text.substr(0, kTableNameLength);
    return std::ranges::all_of(table.substr(0, kModuleNameLength), is_letter) &&
           std::ranges::all_of(table.substr(kModuleNameLength), is_digit) &&
           (is_letter(column.front()) || column.front() == '_') && std::ranges::all_of(column, is_name_character);
}

bool names_new_version(std::string_view name) {
    return !name.empty() && is_upper(name.front());
}

std::string new_version_name(std::string_view name) {
    return with_initial(name, to_upper);
}

std::string plain_version_name(std::string_view name) {
    return with_initial(name, to_lower);
}

}  // namespace tarv
