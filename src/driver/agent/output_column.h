// A result column of a QDB fetch: the value of the current row, converted from the fetched row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/value_type.h"
#include "driver/framework/sql/sql_request.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"
#include "util/bytes.h"

namespace tarv::driver {

/// Turns its part of the row that the cursor last fetched into `value`. The binding fields are set by the fetch's
/// Prepare: `elementCount` values of `itemLength` bytes from `data` on, in the row form of `frameworkType`; the
/// column is NULL when the state of its first output entry says so. An array column's value is an array of
/// `elementCount` value stores.
class SQLOutputCol {
public:
    /// A column with an empty name that it does not own, nullability 4 and length kind 1.
    SQLOutputCol(int32_t type, int32_t length, int32_t depth, int32_t multibyte);
    /// The same descriptor and binding, an empty value; an owned name is copied.
    SQLOutputCol(const SQLOutputCol& other);
    SQLOutputCol& operator=(const SQLOutputCol&) = delete;

    /// The current row's value. A type of the row form that a value store cannot take is the internal error
    /// "Unexpected type %d".
    void Convert();
    /// "SQLOutputCol( ", the descriptor, " )" through the SQL trace logger while it is on.
    void Print() const;

    SQLValueStore value;
    ColumnDescriptor descriptor;
    const ValueState* nullIndicator = nullptr;
    int32_t elementCount = 1;
    int32_t itemLength = 0;
    ValueType frameworkType = ValueType::kNone;
    const char* data = nullptr;
};

using pSQLOutputColList = std::vector<std::unique_ptr<SQLOutputCol>>;

/// Converts the row that the cursor last fetched into the value of each column, in order.
void sql_convert_row(const pSQLOutputColList& columns);

/// What a column of a row of single whole numbers (the row form kLong, one element) reads and writes, taken from its
/// binding once, so that each row converts without asking each column its kind again.
struct SQLWholeNumberColumn {
    const ValueState* nullIndicator;
    const char* data;
    SQLValueStore* value;
};
using SQLWholeNumberRow = std::vector<SQLWholeNumberColumn>;

/// The bound columns, when every one is a single whole number; else empty, and the row converts column by column.
SQLWholeNumberRow sql_whole_number_row(const pSQLOutputColList& columns);
/// As sql_convert_row for the columns that `row` was taken from, while their binding stays. Inline, in the fetch of
/// every row.
inline void sql_convert_whole_numbers(const SQLWholeNumberRow& row) {
    for (const SQLWholeNumberColumn& column : row) {
        if (*column.nullIndicator == ValueState::kNull) {
            column.value->SetNull();
        } else {
            column.value->SetInteger(load_big_endian<int32_t>(column.data));
        }
    }
}

}  // namespace tarv::driver
