// The columns of a result data set, and their values in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "db/common/row.h"
#include "db/query/value.h"

namespace tarv {

/// How a column is stored. Integers are big-endian, reals little-endian, texts padded with blanks.
enum class RdsType : uint8_t {
    kByte = 1,  // unsigned
    kShort = 2,
    kLong = 3,
    kFloat = 4,
    kDouble = 5,
    kText = 6,
    kPackedText = 7,  // a packed row leaves out the trailing blanks
    kRaw = 8,
    kPackedRaw = 9,  // a packed row leaves out the trailing zero bytes
};

/// Whether a column has a value in a row, and why not. The numbers are those of a packed row.
enum class RdsState : uint8_t { kValue = 0x01, kClear = 0x02, kNull = 0x04, kUnref = 0x40 };

struct rds_column {
    RdsType type = RdsType::kLong;
    uint16_t size = 4;  // of one element
    uint16_t dept = 1;  // the number of elements
    uint16_t offset = 0;
    RdsState state = RdsState::kValue;  // in the row last read, or to be written next

    size_t length() const { return size_t{size} * dept; }
    Row bytes(Row row) const { return row.subspan(offset, length()); }
    ConstRow bytes(ConstRow row) const { return row.subspan(offset, length()); }
};

inline constexpr rds_column kRdsShortColumn{RdsType::kShort, 2};
inline constexpr rds_column kRdsLongColumn{RdsType::kLong, 4};
inline constexpr rds_column kRdsDoubleColumn{RdsType::kDouble, 8};

/// Whether a descriptor that came from outside has a known type and room for its numbers.
bool rds_column_is_valid(const rds_column& column);

/// kLong, kDouble or kString; kNone for a type that does not exist.
QpCode rds_value_kind(RdsType type);

/// The first element of a numeric column; reals are truncated. Another column is an illegal condition.
int32_t rds_get_long(const rds_column& column, ConstRow row);
double rds_column_as_double(const rds_column& column, ConstRow row);
void rds_put_long(const rds_column& column, Row row, int32_t value);
void rds_put_double(const rds_column& column, Row row, double value);

/// The value of a column, whatever its state. A text is borrowed from the row.
qp_value rds_value_from_row(const rds_column& column, ConstRow row);

/// Copies a column into one of the same type, or widens it: bytes and shorts to longs, floats to doubles.
void rds_convert_column(ConstRow from_row, const rds_column& from, Row to_row, const rds_column& to);

/// Fills a column that has no value: texts with `fill`, everything else with zeros.
void fill_unref(const rds_column& column, Row row, char fill);

/// Compares the values that a column has in two rows. Only the sign counts.
int rds_compare_values(const rds_column& column, ConstRow a, ConstRow b);

/// The states of a row's columns as two bits each: 0 value, 1 unref, 2 clear, 3 null.
constexpr size_t rds_bitmap_size(size_t column_count) {
    return (column_count + 3) / 4;
}
void rds_make_state_bitmap(std::span<const rds_column> columns, Row bitmap);
void rds_apply_state_bitmap(std::span<rds_column> columns, ConstRow bitmap);

/// The code of column `column`, from 0, in the bitmap of a row of `nr_cols` columns. A column outside them is
/// reported to the current query and gives -1.
int rds_column_state(ConstRow bitmap, int32_t column, size_t nr_cols);

/// The place of a descriptor among `columns`, from 0. One that is not among them is reported to the current query
/// and gives -1.
int rds_column_index(std::span<const rds_column> columns, const rds_column& column);

}  // namespace tarv
