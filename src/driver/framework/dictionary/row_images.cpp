/*
 * Builds, compares, copies and converts the bytes of rows and keys, guided by the offsets, sizes
 * and types of the columns. A key image has no separators or lengths, so the functions that read
 * one walk it with the same part list that built it, adding up sizes as they go. Comparison for
 * order goes by type, while the test for changed columns compares plain bytes except for
 * floating-point values, which may differ by rounding.
 */
#include "driver/framework/dictionary/row_images.h"

#include <algorithm>
#include <cmath>

#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"
#include "text/collation.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Comparing instead of subtracting cannot overflow. A NaN gives 0 against any value, since both
// comparisons are false.
template <class T>
int order(T a, T b) {
    return (a > b) - (a < b);
}

// Signed numbers have to be loaded before they are compared: as bytes, the 16-bit value -1 (FF FF)
// would come after 1 (00 01).
template <class T>
int order_big_endian(std::string_view a, std::string_view b) {
    return order(load_big_endian<T>(a.data()), load_big_endian<T>(b.data()));
}

template <class T>
int order_native(std::string_view a, std::string_view b) {
    return order(load_native<T>(a.data()), load_native<T>(b.data()));
}

int compare_texts(std::string_view a, std::string_view b, ValueType type) {
    a = up_to_nul(a);
    b = up_to_nul(b);
    // An empty text sorts before any other, even one of blanks only, and two empty ones are equal;
    // the comparisons below see only texts with content.
    if (a.empty() || b.empty()) return order(!a.empty(), !b.empty());
    if (TSSis_utft()) return ICUStringNNCmp(a, b, CaseRule::kSensitive, Padding::kBlanks);
    return type == ValueType::kString ? a.compare(b) : TSSmbs_ncmp(a, b, std::max(a.size(), b.size()));
}

int compare_values(std::string_view a, std::string_view b, ValueType type) {
    switch (type) {
        case ValueType::kChar: return order_native<uint8_t>(a, b);
        case ValueType::kShort: return order_big_endian<int16_t>(a, b);
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return order_big_endian<int32_t>(a, b);
        case ValueType::kFloat: return order_native<float>(a, b);
        case ValueType::kDouble: return order_native<double>(a, b);
        case ValueType::kString:
        case ValueType::kTstring: return compare_texts(a, b, type);
        case ValueType::kRaw: return a.compare(b);
        default:
            log_mesg("_compare_cols", 0, "unknown type in compare cols 0%o\n", static_cast<unsigned>(type));
            // An unknown type counts as equal, so the order is left to the parts that follow.
            return 0;
    }
}

/// The value that starts at `parts[first]`: the parts of a split column make one. Returns its size and its part count.
std::pair<size_t, size_t> value_extent(ColumnList parts, size_t first) {
    size_t size = parts[first]->size;
    size_t last = first;
    // Parts are joined only while the list itself goes on with the column's next part. A column
    // split into 20, 20 and 5 bytes gives {45, 3} when all three are listed, but {20, 1} when the
    // list holds only the first.
    while (parts[last]->has(kColSplit) && last + 1 < parts.size() &&
           parts[last + 1] == dbs_col_next_part(*parts[last])) {
        size += parts[++last]->size;
    }
    return {size, last - first + 1};
}

/// `precision` is about the inverse of the relative error that a trip through the database may leave.
template <class T>
bool differs_beyond_rounding(const char* a, const char* b, T precision) {
    const T x = load_native<T>(a);
    const T y = load_native<T>(b);
    // Equal infinities leave here as unchanged; the next line then reports an infinity against
    // anything else. A NaN on either side counts as no difference.
    if (x == y || std::isnan(x) || std::isnan(y)) return false;
    if (std::isinf(x) || std::isinf(y)) return true;
    // Halved, so that neither the sum nor the difference of large values overflows.
    const bool large = std::abs(x) > 1 || std::abs(y) > 1;
    // Values up to 1 keep their scale, because halving the very smallest ones would lose their
    // last bit.
    const T scale = large ? T(0.5) : T(1);
    // The sum over the difference grows as the values get closer. Doubles 100 and 100.5 give 401,
    // far below 4e15, so they differ; 1 and the next double, about 2.2e-16 higher, give about 9e15
    // and count as the same.
    return std::abs((x * scale + y * scale) / (y * scale - x * scale)) < precision;
}

bool is_compared(const dbs_column& column) {
    if (column.type == ValueType::kBlob) {
        dbs_log_trace("\nSKIP comparing blob locator column [%s]", column.name.c_str());
        return false;
    }
    if (column.name.view().starts_with(dbs_properties().dot_replacement)) {
        dbs_log_trace("\nSKIP comparing column [%s]", column.name.c_str());
        return false;
    }
    return true;
}

// Apart from floating-point columns, a single different byte is a change, padding included.
bool column_differs(ConstRow a, ConstRow b, const dbs_column& column) {
    if (is_floating(dbs_col_value_type(column))) return dbs_float_changed(column, &a[column.offset], &b[column.offset]);
    const auto size = static_cast<size_t>(dbs_col_row_size(column));
    return as_text(a.subspan(column.offset, size)) != as_text(b.subspan(column.offset, size));
}

bool is_empty_value(std::string_view value, ValueType type) {
    // Compared as a number, so that negative zero, whose bytes are not all zero, is empty too.
    if (type == ValueType::kFloat) return load_native<float>(value.data()) == 0;
    if (type == ValueType::kDouble) return load_native<double>(value.data()) == 0;
    return type != ValueType::kBlob && value.find_first_not_of(is_text(type) ? ' ' : '\0') == std::string_view::npos;
}

void convert_row(const dbs_dd& dd, Row row, FloatFormat from, FloatFormat to) {
    for (const dbs_column* column : dd.conversions) {
        const bool is_double = dbs_col_value_type(*column) == ValueType::kDouble;
        Row values = row.subspan(column->offset, dbs_col_size(*column));
        // Takes the values of an array column one by one; the column's size must be a multiple of
        // its value size.
        for (; !values.empty(); values = values.subspan(dbs_col_value_size(*column))) {
            if (is_double) {
                al_convert_double(values.first<sizeof(double)>(), from, to);
            } else {
                al_convert_float(values.first<sizeof(float)>(), from, to);
            }
        }
    }
}

}  // namespace

// The result points at the columns' own parts and is valid only as long as they are.
std::vector<const dbs_column*> dbs_expand_parts(ColumnList base_columns) {
    std::vector<const dbs_column*> parts;
    for (const dbs_column* column : base_columns) {
        for (const dbs_column& part : dbs_col_parts(*column)) parts.push_back(&part);
    }
    return parts;
}

std::string dbs_key_from_row(ConstRow row, ColumnList parts) {
    std::string key;
    for (const dbs_column* part : parts) key += as_text(row.subspan(part->offset, part->size));
    return key;
}

void dbs_key_to_row(Row row, std::string_view key, ColumnList parts) {
    for (const dbs_column* part : parts) {
        const Row value = row.subspan(part->offset, part->size);
        // `copy` takes no more than is left of the key, so a short key leaves the rest of the row
        // as it was: 6 bytes for two parts of 4 fill the first part and half of the second.
        key.remove_prefix(key.copy(value.data(), value.size()));
    }
}

void dbs_copy_column(Row target, ConstRow source, const dbs_column& column) {
    const auto size = static_cast<size_t>(dbs_col_row_size(column));
    copy_bytes(source.subspan(column.offset, size), target.subspan(column.offset, size));
}

void dbs_copy_key_parts(Row target, ConstRow source, const dbs_index& index) {
    for (const dbs_column* part : index.parts) {
        // The part marked as base brings the whole client column along, so the other parts of a
        // column are skipped.
        if (part->has(kColBase)) dbs_copy_column(target, source, *part);
    }
}

// The first value that differs decides. Split columns are joined first, so that a text is compared
// as a whole and not piece by piece. Both images must be long enough for `parts`.
int dbs_compare_keys(std::string_view a, std::string_view b, ColumnList parts) {
    for (size_t i = 0, offset = 0; i < parts.size();) {
        const auto [size, count] = value_extent(parts, i);
        if (const int result = compare_values(a.substr(offset, size), b.substr(offset, size), parts[i]->type))
            return result;
        offset += size;
        i += count;
    }
    return 0;
}

// True means different, in spite of the name; an empty column list gives false.
bool compare_columns(ConstRow a, ConstRow b, ColumnList base_columns) {
    return std::ranges::any_of(
        base_columns, [&](const dbs_column* column) { return is_compared(*column) && column_differs(a, b, *column); });
}

bool dbs_float_changed(const dbs_column& column, const char* a, const char* b) {
    const bool is_double = dbs_col_value_type(column) == ValueType::kDouble;
    const int size = dbs_col_value_size(column);
    // One changed element is enough to make an array column changed.
    for (int i = 0; i < dbs_col_depth(column); ++i, a += size, b += size) {
        if (is_double ? differs_beyond_rounding(a, b, 4e15) : differs_beyond_rounding(a, b, 4e7f)) return true;
    }
    return false;
}

// A split column is judged as one value: blanks in its second part do no harm when the first holds
// text. An empty part list gives true.
bool dbs_check_empty_values(std::string_view key, ColumnList parts) {
    for (size_t i = 0, offset = 0; i < parts.size();) {
        const auto [size, count] = value_extent(parts, i);
        if (is_empty_value(key.substr(offset, size), parts[i]->type)) return false;
        offset += size;
        i += count;
    }
    return true;
}

void dbs_fill_ultimate(bool lowest, std::span<char> text) {
    TssStringSetUltim(text, lowest ? LimitKind::kDatabaseMin : LimitKind::kDatabaseMax);
}

// Converts in place, so a row must pass through once only; dbs_convert_to_client is the way back.
void dbs_convert_from_client(const dbs_dd& dd, Row row) {
    convert_row(dd, row, dbs_client_float_format(), kDriverFloatFormat);
}

void dbs_convert_to_client(const dbs_dd& dd, Row row) {
    convert_row(dd, row, kDriverFloatFormat, dbs_client_float_format());
}

}  // namespace tarv::driver
