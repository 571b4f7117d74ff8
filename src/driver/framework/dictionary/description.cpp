/*
 * Checks a table description from the client before it is used, and stops at the first fault.
 * `dbs_check_description` tests the table name, the company number and the index numbers, then
 * leaves the columns to `check_columns`. Faults end in `refuse`, which logs the subject and
 * returns the same error code whatever was wrong.
 */
#include "driver/framework/dictionary/description.h"

#include <algorithm>
#include <set>

#include "db/common/errors.h"
#include "driver/common/value_format.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxColumnName = 8;
constexpr size_t kMaxRowLength = 0xFFF0;  // a buffered action's columns have 16-bit offsets behind its header
constexpr size_t kMaxIndexNumber = 253;   // the driver adds two

bool is_name(std::string_view name, size_t max_length, std::string_view punctuation) {
    // The test for emptiness also protects callers that read the first character afterwards.
    return !name.empty() && name.size() <= max_length && std::ranges::all_of(name, [&](char c) {
        return is_letter(c) || is_digit(c) || punctuation.find(c) != std::string_view::npos;
    });
}

/// The names of the columns that the driver adds begin with what replaces a point.
bool is_column_name(std::string_view name) {
    return is_name(name, kMaxColumnName, "._") && is_letter(name.front());
}

bool has_sound_size(const TableDescription::Column& column) {
    const bool multi_language = (column.flags & kColumnMultiLanguage) != 0;
    const size_t count = multi_language || (column.flags & kColumnArray) ? column.dept : 1;
    // The zero test has to come first, since the remainder would divide by `count`.
    if (count == 0 || column.size % count != 0) return false;
    const size_t element = column.size / count;
    const auto type = static_cast<ColumnType>(column.type);
    // One byte per language is the indicator, so an element of 1 byte would leave no room for
    // text.
    if (multi_language) return is_string_type(type) && element > 1;
    // Types with a fixed size must match it exactly; an array of three 4-byte numbers has to be 12
    // bytes long.
    if (number_size(type) != 0) return element == number_size(type);
    // A single value of another type may be empty, but array elements may not.
    return element > 0 || !(column.flags & kColumnArray);
}

DbFailure refuse(const TableDescription& description, const char* fault, std::string_view subject) {
    log_mesg("Corrupt DD", 0, "Dictionary of table %s refused: %s %s",
             dbs_format_quoted(description.table, ValueType::kString).c_str(), fault,
             dbs_format_quoted(subject, ValueType::kString).c_str());
    return DbFailure{E_QDM_DD_CORRUPT};
}

DbStatus check_columns(const TableDescription& description) {
    // Holds views into the description, which outlives this call.
    std::set<std::string_view> names;
    size_t end = 0;
    for (const TableDescription::Column& column : description.columns) {
        // `insert` reports false for a name seen before, so duplicates are refused here too.
        if (!is_column_name(column.name) || !names.insert(column.name).second) {
            return refuse(description, "illegal column name", column.name);
        }
        if (!has_sound_size(column)) return refuse(description, "illegal size of column", column.name);
        // Columns must come in row order without overlap, but gaps are allowed: after a column
        // that ends at 10, offset 8 is refused and 12 accepted. The sum is made in `size_t` so
        // that it cannot wrap in a narrower type.
        if (column.offset < end || size_t{column.offset} + column.size > kMaxRowLength) {
            return refuse(description, "illegal offset of column", column.name);
        }
        end = size_t{column.offset} + column.size;
    }
    return {};
}

}  // namespace

DbStatus dbs_check_description(const TableDescription& description) {
    if (!is_name(description.table, kTableNameLength, "_") || !is_letter(description.table.view().front())) {
        return refuse(description, "illegal table name", description.table);
    }
    if (!is_valid_compnr(description.compnr)) {
        return refuse(description, "illegal company number", std::to_string(description.compnr));
    }
    for (const TableDescription::Index& index : description.indexes) {
        if (index.nr > kMaxIndexNumber) return refuse(description, "illegal index number", std::to_string(index.nr));
    }
    return check_columns(description);
}

}  // namespace tarv::driver
