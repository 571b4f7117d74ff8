// Result data sets: the container of rows of both query processors and of buffered updates.
// Failures are reported to the current query.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/query/diagnostics.h"
#include "db/query/rds_column.h"
#include "db/query/rds_index.h"
#include "db/query/rds_storage.h"

namespace tarv {

/// The flags of a set. Its kind is kRdsPacked, kRdsPlain or kRdsSorted.
enum RdsFlag : uint32_t {
    kRdsPacked = 0x02,  // a row stores what differs from the row before; read in sequence only
    kRdsPlain = 0x04,
    kRdsIndexed = 0x08,
    kRdsSorted = kRdsPlain | kRdsIndexed,  // filled by the inserts of rds_sorted.h, read in key order
    kRdsKept = 0x10,                       // rds_clear() leaves it alone
    kRdsOwnPool = 0x20,                    // it belongs to no query
    kRdsStateBitmaps = 0x40,               // a plain or sorted row keeps the states of its columns
    kRdsInMemory = 0x80,                   // it never spills to an overflow file
};

inline constexpr size_t kRdsMaxRowSize = 30960;

/// Column numbers from 1, negative for descending. An empty list is all columns, ascending.
using RdsKeys = std::vector<int16_t>;

enum class RdsGroupFunction : uint8_t {
    kNone = 0,
    kMin = 1,
    kMax = 2,
    kCount = 3,
    kSumLong = 4,
    kAvgLong = 5,  // sums; qp_rds_finish_avg() divides
    kSumDouble = 6,
    kAvgDouble = 7,
    kRefcntDown = 8,
    kRefcntUp = 9,
};

struct rds_grouping {
    struct Function {
        uint16_t column;  // from 0
        RdsGroupFunction code;
    };

    RdsKeys keys;  // empty: all rows are one group
    std::vector<Function> functions;
};

/// A set is opened empty, filled, rewound and read. The owner may set `sort_keys` and `group` before the
/// first row, and the columns' states before each row that it adds; the rest is for reading.
struct qp_rds {
    std::vector<rds_column> columns;
    RdsKeys sort_keys;
    std::optional<rds_grouping> group;
    uint32_t flags = 0;
    uint32_t mal_id = 0;       // the pool of the query that owns it, for dumps
    uint16_t row_size = 0;     // of an expanded row
    uint16_t reduce_size = 0;  // the most that a stored row takes
    int32_t tot_entry = 0;     // the number of rows
    int32_t cur_entry = 0;     // the position of the next row to read; at the end after filling
    size_t total_used = 0;     // where the next packed row is read

    RdsStorage storage;
    RdsIndex index;
    std::optional<int32_t> unsorted_from;  // the index entries from here on are in the order they were added
    std::vector<char> row_buffer;          // the row last read, then its state bitmap
    std::vector<char> scratch;             // one stored row

    /// The row last packed and its states, which a reset keeps for the rows that follow it, packed whole first.
    std::vector<char> previous_row;
    std::vector<RdsState> previous_states;
    bool packs_whole_row = true;  // the reader has no row before the next one
    std::string packed_row;

    bool is_packed() const { return (flags & kRdsPacked) != 0; }
    bool is_sorted() const { return (flags & kRdsIndexed) != 0; }
    bool has_bitmaps() const { return !is_packed() && (flags & kRdsStateBitmaps) != 0; }
};

/// Opens a set whose rows hold the columns one after the other; their offsets are assigned here.
/// Null, after a log message, when a row would be longer than kRdsMaxRowSize.
std::unique_ptr<qp_rds> rds_open(std::vector<rds_column> columns, uint32_t flags);

/// Opens a set whose columns have their offsets in rows of `row_size` bytes.
std::unique_ptr<qp_rds> rds_open(std::vector<rds_column> columns, size_t row_size, uint32_t flags);

/// Opens a set of one column of `size` bytes.
std::unique_ptr<qp_rds> rds_open_single(RdsType type, size_t size, uint32_t flags);

/// Opens a packed set.
std::unique_ptr<qp_rds> rds_open_compressed(std::vector<rds_column> columns, size_t row_size, uint32_t flags);

/// Appends a row, with the states that the columns have now, to a set that is not sorted.
[[nodiscard]] bool rds_put_row(qp_rds& set, ConstRow row);

/// Appends a row that RdsRowPacker has packed for a packed set.
[[nodiscard]] bool rds_put_packed_row(qp_rds& set, ConstRow packed);

/// Reads the next row, and sets the columns' states. The row is left in rds_current_row(), and copied to
/// `row` when one is given.
QpResult rds_fetch_next(qp_rds& set, Row row = {});

/// The row last read.
inline ConstRow rds_current_row(const qp_rds& set) {
    return ConstRow(set.row_buffer).first(set.row_size);
}

/// The first column of a row as a value. A text is borrowed from the row.
inline qp_value rds_first_column_value(const qp_rds& set, ConstRow row) {
    return rds_value_from_row(set.columns.front(), row);
}

[[nodiscard]] bool rds_skip(qp_rds& set, int32_t rows);
void rds_rewind(qp_rds& set);

inline bool rds_at_end(const qp_rds& set) {
    return set.cur_entry >= set.tot_entry;
}

/// Forgets the rows and keeps the memory.
void rds_reset(qp_rds& set);

/// Forgets the rows and gives up their memory and their overflow file; of a kept set only when forced.
void rds_clear_one(qp_rds& set, bool force = false);

/// Reads the row stored as number `physical` of a plain or sorted set into rds_current_row().
[[nodiscard]] bool rds_read_row(qp_rds& set, int32_t physical);

/// Writes that row, with the states that the columns have now.
[[nodiscard]] bool rds_write_row_at(qp_rds& set, int32_t physical, ConstRow row);

/// The rows of one answer, fixed at the first call: the variable RDS_FULL, else the given value of the
/// resource `rds_full`, else 5.
int32_t rds_full_default(int32_t resource);

}  // namespace tarv
