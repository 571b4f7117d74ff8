#include "db/query/rds_column.h"

#include <algorithm>
#include <cstring>

#include "db/query/diagnostics.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr RdsState kStateOfCode[] = {RdsState::kValue, RdsState::kUnref, RdsState::kClear, RdsState::kNull};

/// The five number types have the codes of the dictionary's basic types.
ColumnType number_type(RdsType type) {
    return static_cast<ColumnType>(type);
}

bool is_text(RdsType type) {
    return type == RdsType::kText || type == RdsType::kPackedText;
}

unsigned code_of(RdsState state) {
    return static_cast<unsigned>(std::ranges::find(kStateOfCode, state) - std::begin(kStateOfCode));
}

unsigned code_in(ConstRow bitmap, size_t column) {
    return static_cast<uint8_t>(bitmap[column / 4]) >> (column % 4 * 2) & 3;
}

void report_outside(int column, size_t nr_cols) {
    qp_error("RdsId out of range: %d (nr_cols %d)\n", column, static_cast<int>(nr_cols));
}

rds_column element_of(const rds_column& column, size_t element) {
    return {column.type, column.size, 1, static_cast<uint16_t>(column.offset + element * column.size)};
}

template <class Read>
int compare_numbers(const rds_column& column, ConstRow a, ConstRow b, Read read) {
    const ColumnType type = number_type(column.type);
    for (size_t offset = column.offset, end = offset + column.length(); offset < end; offset += column.size) {
        const auto first = read(type, a.subspan(offset));
        const auto second = read(type, b.subspan(offset));
        if (first < second) return -1;
        if (first > second) return 1;
    }
    return 0;
}

}  // namespace

QpCode rds_value_kind(RdsType type) {
    if (type < RdsType::kByte || type > RdsType::kPackedRaw) return QpCode::kNone;
    if (type <= RdsType::kLong) return QpCode::kLong;
    return type <= RdsType::kDouble ? QpCode::kDouble : QpCode::kString;
}

bool rds_column_is_valid(const rds_column& column) {
    const QpCode kind = rds_value_kind(column.type);
    if (kind == QpCode::kNone || column.length() == 0) return false;
    return kind == QpCode::kString || column.size == number_size(number_type(column.type));
}

int32_t rds_get_long(const rds_column& column, ConstRow row) {
    if (rds_value_kind(column.type) == QpCode::kLong) return get_integer(number_type(column.type), column.bytes(row));
    return qp_truncate(rds_column_as_double(column, row));
}

double rds_column_as_double(const rds_column& column, ConstRow row) {
    switch (rds_value_kind(column.type)) {
        case QpCode::kLong: return get_integer(number_type(column.type), column.bytes(row));
        case QpCode::kDouble: return get_real(number_type(column.type), column.bytes(row));
        default: qp_illegal_condition("qp_rds"); return 0;
    }
}

void rds_put_long(const rds_column& column, Row row, int32_t value) {
    rds_put_double(column, row, value);
}

void rds_put_double(const rds_column& column, Row row, double value) {
    switch (rds_value_kind(column.type)) {
        case QpCode::kLong: put_integer(number_type(column.type), column.bytes(row), qp_truncate(value)); break;
        case QpCode::kDouble: put_real(number_type(column.type), column.bytes(row), value); break;
        default: qp_illegal_condition("qp_rds");
    }
}

qp_value rds_value_from_row(const rds_column& column, ConstRow row) {
    switch (rds_value_kind(column.type)) {
        case QpCode::kLong: return qp_value::of(rds_get_long(column, row));
        case QpCode::kDouble: return qp_value::of(qp_double{rds_column_as_double(column, row)});
        default: {
            const std::string_view bytes = as_text(column.bytes(row));
            return qp_value::of(is_text(column.type) ? up_to_nul(bytes) : bytes);
        }
    }
}

void rds_convert_column(ConstRow from_row, const rds_column& from, Row to_row, const rds_column& to) {
    const QpCode kind = rds_value_kind(from.type);
    if (kind != rds_value_kind(to.type) || (kind != QpCode::kString && from.size > to.size)) {
        qp_illegal_condition("qp_rds");
    } else if (kind == QpCode::kString || from.type == to.type) {
        put_text(to.bytes(to_row), as_text(from.bytes(from_row)), is_text(to.type) ? ' ' : '\0');
    } else {
        for (size_t i = 0; i < std::min(from.dept, to.dept); ++i) {
            rds_put_double(element_of(to, i), to_row, rds_column_as_double(element_of(from, i), from_row));
        }
    }
}

void fill_unref(const rds_column& column, Row row, char fill) {
    if (rds_value_kind(column.type) == QpCode::kNone) {
        qp_log(0, "Undefined type %d in fill_unref\n", static_cast<int>(column.type));
        return;
    }
    std::ranges::fill(column.bytes(row), is_text(column.type) ? fill : '\0');
}

int rds_compare_values(const rds_column& column, ConstRow a, ConstRow b) {
    switch (column.type) {
        case RdsType::kByte:
        case RdsType::kShort:
        case RdsType::kLong: return compare_numbers(column, a, b, [](auto... at) { return get_integer(at...); });
        case RdsType::kFloat:
        case RdsType::kDouble: return compare_numbers(column, a, b, [](auto... at) { return get_real(at...); });
        case RdsType::kText:
        case RdsType::kPackedText: return qp_collate(as_text(column.bytes(a)), as_text(column.bytes(b)));
        case RdsType::kRaw:
        case RdsType::kPackedRaw: return as_text(column.bytes(a)).compare(as_text(column.bytes(b)));
    }
    qp_error("Unknown type %d in rds_compare_col", static_cast<int>(column.type));
    return 0;
}

void rds_make_state_bitmap(std::span<const rds_column> columns, Row bitmap) {
    std::ranges::fill(bitmap, '\0');
    for (size_t i = 0; i < columns.size(); ++i) {
        bitmap[i / 4] |= static_cast<char>(code_of(columns[i].state) << (i % 4 * 2));
    }
}

void rds_apply_state_bitmap(std::span<rds_column> columns, ConstRow bitmap) {
    for (size_t i = 0; i < columns.size(); ++i) columns[i].state = kStateOfCode[code_in(bitmap, i)];
}

int rds_column_state(ConstRow bitmap, int32_t column, size_t nr_cols) {
    if (column < 0 || static_cast<size_t>(column) >= nr_cols) {
        report_outside(column, nr_cols);
        return -1;
    }
    return static_cast<int>(code_in(bitmap, static_cast<size_t>(column)));
}

int rds_column_index(std::span<const rds_column> columns, const rds_column& column) {
    // Told apart by address, since a descriptor from elsewhere is no element of the array.
    const auto distance =
        static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(&column) - reinterpret_cast<uintptr_t>(columns.data()));
    const auto size = static_cast<ptrdiff_t>(sizeof(rds_column));
    if (distance >= 0 && distance < std::ssize(columns) * size) return static_cast<int>(distance / size);
    report_outside(static_cast<int>(distance / size), columns.size());
    return -1;
}

}  // namespace tarv
