// The conversion of a table's rows from its current definition to its new one, when a reconfiguration goes through a
// dump. Columns are paired by name; a column that is new, or renamed, keeps the new default value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/row.h"
#include "db/dictionary/table.h"

namespace tarv {

struct ColumnMap {
    struct Pair {
        const qpd_column* to = nullptr;
        const qpd_column* from = nullptr;
    };
    /// An old BLOB column, and its new counterpart or none.
    struct Blob {
        const qpd_column* from = nullptr;
        const qpd_column* to = nullptr;
    };

    const qpd_table* new_table = nullptr;
    const qpd_table* old_table = nullptr;
    std::vector<Pair> pairs;  // in the new definition's order
    std::vector<Blob> blobs;  // in the old definition's order

    ConstRow default_row() const { return new_table->default_row.first(new_table->int_len); }
};

/// Pairs the stored columns of both definitions.
ColumnMap reconfig_column_map(const qpd_table& new_table, const qpd_table& old_table);
/// Of the table's new and current definition; none with `qdm_errno` when either cannot be read.
std::optional<ColumnMap> reconfig_column_map(std::string_view table);

/// A value that the new column cannot hold.
struct ConversionFailure {
    std::string column;  // the new column's full name
    std::string value;   // as it stood in the old row
};

/// Converts the old record into `new_row`, which the caller has filled with the new default record. A value that
/// would change on the way (a number out of the new type's range or too wide for its text, a text that is no number
/// or date) is refused: the row is then left partly converted.
std::optional<ConversionFailure> reconfig_convert_row(ConstRow old_row, Row new_row, const ColumnMap& map);

/// UTC seconds of the day's midnight: 0 before 1970 and for a day without a date, 2147483647 from 20 January 2038.
int32_t qdm_date_to_utc(int32_t day);
/// The day number of the UTC date; a negative time is logged and taken as 1 January 1970.
int32_t qdm_utc_to_date(int32_t seconds);

}  // namespace tarv
