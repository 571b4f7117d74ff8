#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "standins/call_level/rows_behind.h"
#include "standins/postgres/cursor.h"

// A read that a statement holds after its result is closed, for an execution that asks for the rows behind one of its
// own, as a blocking cursor serves a read without locks from the rows that it has read ahead.

namespace tarv::call_level {

/// Of `count` rows, the last of those with the values of `key` in `columns`, the columns that the read's markers are
/// compared with (`markers_behind_a_row`), or -1. Mostly the key is that of the row fetched last, `current`; rows of
/// an equal key all lie before those behind it. `field_of(row, column)` is a row's field.
template <typename FieldOf>
int last_row_of_key(const std::vector<int>& columns, const std::vector<postgres::Parameter>& key, int count,
                    int current, FieldOf field_of) {
    const auto is_key = [&](int row) {
        for (size_t marker = 0; marker < columns.size(); ++marker) {
            if (!is_value_of(field_of(row, columns[marker]), key[marker])) return false;
        }
        return true;
    };
    int row = std::min(current, count - 1);
    if (row < 0 || !is_key(row)) {
        for (row = count - 1; row >= 0 && !is_key(row); --row) {
        }
    }
    if (row < 0) return -1;
    while (row + 1 < count && is_key(row + 1)) ++row;
    return row;
}

/// Of the rows of the cursor's page.
inline int last_row_of_key(const postgres::Cursor& cursor, const std::vector<int>& columns,
                           const std::vector<postgres::Parameter>& key) {
    return last_row_of_key(columns, key, cursor.page_size(), cursor.current_row(),
                           [&](int row, int column) { return cursor.page_field(row, column); });
}

/// The most that the closed statements of one connection hold of the rows they have read ahead: 32 blocks.
constexpr int64_t kHeldBytesPerConnection = 32 * 32767;

/// What a statement of DB2's or ODBC's interface holds of its read: the bytes of its page, counted against its
/// connection's bound, and the changes in the process before its first rows were read.
class HeldRead {
public:
    /// `connection_bytes` counts what the connection's statements hold, and outlives this.
    explicit HeldRead(int64_t& connection_bytes) : connection_bytes_(connection_bytes) {}
    HeldRead(const HeldRead&) = delete;
    ~HeldRead() { forget(); }

    /// As the cursor's first rows are read.
    void start() { read_after_ = changes_so_far(); }
    /// As the result is closed: whether its paged read stays, which its connection's bound must allow.
    bool retain(const postgres::Cursor& cursor, const std::vector<int>& markers_behind);
    /// Gives back what it holds of the connection's bound.
    void forget() { connection_bytes_ -= std::exchange(bytes_, 0); }
    /// Run again with the values of a row of its page in `key`, the read goes on behind that row without asking the
    /// server, unless a change anywhere in the process since its first rows may have moved what it holds.
    bool goes_on_behind_a_row(postgres::Cursor& cursor, const std::vector<int>& markers_behind,
                              const std::vector<postgres::Parameter>& key) const;

private:
    int64_t& connection_bytes_;
    int64_t bytes_ = 0;
    uint64_t read_after_ = 0;
};

}  // namespace tarv::call_level
