#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "driver/db2/cli/cli.h"
#include "driver/framework/sql/buffers.h"
#include "util/bytes.h"

// Values between the form of a row and the buffers of the call-level interface.

namespace tarv::driver {

inline constexpr cli::DATE_STRUCT db2_min_date{1, 1, 1};  // stands for the empty date
inline constexpr cli::DATE_STRUCT db2_max_date{9999, 12, 31};

/// For each row the length of the value, or SQL_NULL_DATA.
inline cli::SQLINTEGER* db2_indicators(const qdb_buffer& buffer) {
    return static_cast<cli::SQLINTEGER*>(buffer.indicators);
}

cli::TIMESTAMP_STRUCT db2_timestamp(int32_t seconds);

/// How a bound date takes the day number 1, whose date, 1 January 0001, stands for the empty date in the database. A
/// value to be stored refuses it, since it would read back as another; a value searched for, like a parameter of a
/// native statement, takes the first day that a row can hold, 2 January 0001.
enum class DateMode { kRefuseFirstDay = 0, kFirstDayAsSecond = 1 };

/// The date that a day number binds as, or nothing when it is refused. Clamped, a day number before the calendar is
/// the empty date and one after it the last day.
std::optional<cli::DATE_STRUCT> db2_bind_date(int32_t day, bool clamped, DateMode mode);

/// Stores a value in its buffer. Returns its length there, or -1.
int32_t db2_fill_column(const qdb_var& variable, std::span<char> buffer, DateMode mode);

/// Fills one row of the buffers. A column of a BLOB is left alone: its value travels apart. Where `sources` is given,
/// an entry whose source is an earlier one holds the same value in a buffer of the same form, and takes a copy of the
/// earlier buffer, unless the conversions are traced. 0, or -1 after a report.
int db2_bind_values(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row, DateMode mode,
                    std::span<const size_t> sources = {});

/// Stores a fetched value in the form of a row. 0 or -1.
int fill_DBS_type(const qdb_output& output, std::string_view fetched);

enum class FetchedRow { kError = -1, kDelivered = 0, kNullAggregate = 1 };

/// What the types of a result column decide for each value fetched into it, worked out once for a cursor.
struct FetchedColumn {
    ValueType type = ValueType::kNone;
    int32_t size = 0;         // in the row
    bool has_length = false;  // the indicator gives the value's length; else the value fills its buffer
};

/// One for each output, entry for entry with the buffers.
std::vector<FetchedColumn> db2_fetched_columns(std::span<const qdb_output> outputs, const qdb_buffers& buffers);

/// The length of the fetched value of `row`, which is not NULL: its indicator's where the column has one, within the
/// buffer, or else the buffer's.
inline size_t db2_fetched_length(const FetchedColumn& column, const qdb_buffer& buffer, int32_t row) {
    return static_cast<size_t>(column.has_length ? std::clamp(db2_indicators(buffer)[row], 0, buffer.db.size)
                                                 : buffer.db.size);
}

/// Stores a fetched text in its string of the row: what comes before a NUL, and blanks after it.
void db2_store_string(std::span<char> text, std::string_view fetched);

/// Stores one fetched value of `row`, which is not NULL, in its output. 0, or -1 with the output's state an error and
/// the pending message ended.
int db2_store_fetched(qdb_output& output, const FetchedColumn& column, const qdb_buffer& buffer, int32_t row);

/// Stores one fetched row of the buffers in the outputs, whose columns `columns` describes. Each row of a fetch comes
/// through here, so the loop is inline, and a whole number, a double or a string, the most common values, is stored
/// without a call of its own.
inline FetchedRow db2_fetch_values(std::span<qdb_output> outputs, std::span<const FetchedColumn> columns,
                                   const qdb_buffers& buffers, int32_t row) {
    // Held apart from the buffers' record, which the stores into the outputs could otherwise change.
    const std::span<const qdb_buffer> entries(buffers.entries);
    for (size_t i = 0; i < outputs.size(); ++i) {
        qdb_output& output = outputs[i];
        const FetchedColumn& column = columns[i];
        const qdb_buffer& buffer = entries[i];
        if (db2_indicators(buffer)[row] == cli::SQL_NULL_DATA) {
            output.state = ValueState::kNull;
            if (output.null_ends_set) return FetchedRow::kNullAggregate;
            continue;
        }
        if (column.type == ValueType::kLong) {
            store_big_endian(output.data, load_native<int32_t>(buffer.value(row)));
        } else if (column.type == ValueType::kDouble) {
            store_native(output.data, load_native<double>(buffer.value(row)));
        } else if (column.type == ValueType::kString) {
            db2_store_string({output.data, static_cast<size_t>(column.size)},
                             {buffer.value(row), db2_fetched_length(column, buffer, row)});
        } else if (db2_store_fetched(output, column, buffer, row) < 0) {
            return FetchedRow::kError;
        }
        output.state = ValueState::kLoaded;
    }
    return FetchedRow::kDelivered;
}

}  // namespace tarv::driver
