/*
 * Chooses how a dictionary column is held in a result data set, and turns floating-point values
 * from one machine format into another. The description follows from the column's value type and
 * the size of one element, and the row conversion later uses that size to step through a row. It
 * works in place; the conversion of a client's set is built on it and collects the rows in a new
 * set.
 */
#include "driver/framework/query/row_descriptors.h"

#include <array>
#include <optional>

#include "db/query/rds_sorted.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {
namespace {

// In bytes: a single text of 8 stays unpacked, one of 9 is packed.
constexpr int kShortestPackedValue = 9;

std::optional<RdsType> storage_of(ValueType type, bool packed) {
    switch (type) {
        case ValueType::kChar: return RdsType::kByte;
        case ValueType::kShort: return RdsType::kShort;
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return RdsType::kLong;
        case ValueType::kFloat: return RdsType::kFloat;
        case ValueType::kDouble: return RdsType::kDouble;
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kBlob: return packed ? RdsType::kPackedText : RdsType::kText;
        case ValueType::kRaw: return packed ? RdsType::kPackedRaw : RdsType::kRaw;
        default: return std::nullopt;
    }
}

// Only the number is converted, by way of its bytes; the other members are returned as they came.
qp_double converted(qp_double real) {
    std::array<char, sizeof real.value> bytes;
    put_real(QDM_DOUBLE, bytes, real.value);
    al_convert_double(bytes, dbs_client_float_format(), kDriverFloatFormat);
    real.value = get_real(QDM_DOUBLE, bytes);
    return real;
}

/// A new set, since the order of the members changes too.
std::unique_ptr<qp_rds> converted(qp_rds& set) {
    auto result = rds_open(set.columns, set.flags);
    std::string row(set.row_size, '\0');
    rds_rewind(set);
    QpResult fetched;
    while ((fetched = rds_fetch_next(set, row)) == QpResult::kYes) {
        qp_rds_convert_row_floats(set, row, dbs_client_float_format(), kDriverFloatFormat);
        if (!rds_insert_sorted(*result, row)) return nullptr;
    }
    // kNo is the proper end of the rows. After another result the rows copied so far are dropped,
    // so that a partial set is not taken for the whole.
    return fetched == QpResult::kNo ? std::move(result) : nullptr;
}

}  // namespace

std::optional<rds_column> qp_rds_column_desc(const dbs_column& column) {
    if (!column.has(kColBase)) {
        dbs_internal_error(Condition::kIllegal, {"qp_rds", column.name.view()});
        return std::nullopt;
    }
    const bool multi_language = column.c_type == QDM_MULTI_LANGUAGE && column.depth > 0;
    const int count = multi_language ? column.depth : dbs_col_depth(column);
    // The row size spans all elements: 30 bytes at a count of 3 give a size of 10, which stays
    // unpacked because the count is not 1. A multi-language column stays unpacked even at a depth
    // of 1.
    const int size = dbs_col_row_size(column) / count;
    const bool packed = count == 1 && !multi_language && size >= kShortestPackedValue;
    const ValueType type = dbs_col_value_type(column);
    const std::optional<RdsType> storage = storage_of(type, packed);
    if (!storage) {
        dbs_internal_error(Condition::kIllegal, {"qp_rds", column.name.view(), int64_t{static_cast<uint8_t>(type)}});
        return std::nullopt;
    }
    return rds_column{*storage, static_cast<uint16_t>(size), static_cast<uint16_t>(count)};
}

void qp_rds_convert_row_floats(const qp_rds& set, Row row, FloatFormat from, FloatFormat to) {
    for (const rds_column& column : set.columns) {
        if (column.state != RdsState::kValue || rds_value_kind(column.type) != QpCode::kDouble) continue;
        // Elements lie back to back: three doubles make 24 bytes, converted at offsets 0, 8 and
        // 16.
        for (Row rest = column.bytes(row); !rest.empty(); rest = rest.subspan(column.size)) {
            if (column.type == RdsType::kFloat) {
                al_convert_float(rest.first<sizeof(float)>(), from, to);
            } else {
                al_convert_double(rest.first<sizeof(double)>(), from, to);
            }
        }
    }
}

// Call it once for a value, since a second call would convert the converted bytes again. For a
// set, the kind of its first column decides.
bool qs_convert_from_client(ViewValue& value) {
    if (!dbs_client_needs_conversion()) return true;
    if (value.variable.kind() == QpCode::kDouble) {
        value.variable.assign(qp_value::of(converted(value.variable.value().real)));
    } else if (value.owned_set && rds_value_kind(value.owned_set->columns.front().type) == QpCode::kDouble) {
        value.owned_set = converted(*value.owned_set);
        value.variable.assign(value.owned_set ? qp_value::of(*value.owned_set) : qp_value::null());
        return value.owned_set != nullptr;
    }
    return true;
}

}  // namespace tarv::driver
