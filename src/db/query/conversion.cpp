/*
 * Maps dictionary column types onto the kinds of values in expressions, the detail types of
 * queries and the layout of result columns. Row bytes become values in qdmcol_to_iqcol(), where
 * natural_kind() picks a kind if the caller names none and converts_to() then admits or refuses
 * it. Result columns are derived from the dictionary entry alone, with no row at hand. Nothing
 * here keeps state between calls.
 */
#include "db/query/conversion.h"

#include <cstdio>

#include "db/dictionary/table.h"
#include "db/query/diagnostics.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// A shorter text gains nothing from a length field.
constexpr size_t kShortestPackedValue = 9;

bool is_text(ColumnType type) {
    return is_string_type(type) || type == QDM_BLOB;
}

QpCode natural_kind(ColumnType type) {
    if (is_integer_type(type)) return QpCode::kLong;
    if (is_real_type(type)) return QpCode::kDouble;
    return is_text(type) ? QpCode::kString : QpCode::kNone;
}

bool converts_to(ColumnType type, QpCode kind) {
    switch (kind) {
        case QpCode::kLong: return is_integer_type(type) || is_real_type(type);
        // A number of one byte does not convert to kDouble, and neither does a type that is no
        // number, whose size is 0.
        case QpCode::kDouble: return number_size(type) > 1;
        case QpCode::kString: return is_text(type);
        default: return false;
    }
}

}  // namespace

QpType qc_type_detail_of_dbtype(ColumnType type) {
    if (is_integer_type(type)) return QpType::kInteger;
    if (is_real_type(type)) return QpType::kReal;
    if (type == QDM_STRING) return QpType::kByteText;
    if (is_text(type) || type == QDM_RAW) return QpType::kMultibyteText;
    if (type == QDM_COMBINED) return QpType::kCombined;
    qp_illegal_condition("qc_type");
    return QpType::kIllegal;
}

QpCode qdmtype_to_qpctype(ColumnType type) {
    const QpCode kind = natural_kind(type);
    if (kind == QpCode::kNone) std::fprintf(stderr, "Undefined type %d in qdmtype_to_qpctype\n", type);
    return kind;
}

std::optional<qp_value> qdmcol_to_iqcol(ConstRow bytes, ColumnType type, QpCode wanted) {
    const QpCode kind = wanted == QpCode::kNone ? natural_kind(type) : wanted;
    // A type without a natural kind arrives here as kNone, which converts_to() refuses, so it ends
    // as a query error too.
    if (!converts_to(type, kind)) {
        qp_error("Converting dbs type %d to qp type %d not allowed\n", type, to_int(wanted));
        return std::nullopt;
    }
    if (kind == QpCode::kString) {
        if (!bytes.empty()) return qp_value::of(up_to_nul(as_text(bytes)));
        std::fputs("Size = 0 in qdmcol_to_iqcol\n", stderr);
        return std::nullopt;
    }
    const bool real = is_real_type(type);
    if (kind == QpCode::kLong)
        return qp_value::of(real ? qp_truncate(get_real(type, bytes)) : get_integer(type, bytes));
    const double number = real ? get_real(type, bytes) : get_integer(type, bytes);
    // The byte count of the column travels with the number; arithmetic() later keeps the smaller
    // count of its two operands.
    return qp_value::of(qp_double{number, static_cast<uint8_t>(bytes.size())});
}

rds_column rds_column_from_dict(const qpd_column& column, ColumnType hint) {
    const ColumnType type = hint == QDM_NO_TYPE ? column.type : hint;
    // A depth of 0 counts as 1, which also keeps the division below from dividing by 0.
    const uint16_t dept = std::max<uint16_t>(column.dept, 1);
    if (const uint16_t size = number_size(type); size != 0) {
        // The five basic number types have the same codes in both numberings.
        return {static_cast<RdsType>(storage_type(type)), size, dept};
    }
    // Even when a hint replaces the type, the size of a text or raw column is taken from the
    // dictionary column.
    const auto size = static_cast<uint16_t>(column.size / dept);
    // A column of 40 bytes with depth 4 has elements of 10 bytes, which stay unpacked because of
    // the depth. With depth 1, a single-language column of 9 bytes is packed and one of 8 is not.
    const bool packs = dept == 1 && !column.multi_language() && size >= kShortestPackedValue;
    if (is_text(type)) return {packs ? RdsType::kPackedText : RdsType::kText, size, dept};
    if (type != QDM_RAW) qp_illegal_condition("qp_rds");
    return {packs ? RdsType::kPackedRaw : RdsType::kRaw, size, dept};
}

rds_column rds_column_for_output(QpFunction function, const qpd_column* column) {
    switch (function) {
        case QpFunction::kSumDouble:
        case QpFunction::kAvgDouble: return kRdsDoubleColumn;
        case QpFunction::kNone:
        case QpFunction::kMin:
        case QpFunction::kMax:
        case QpFunction::kCompnr: return column ? rds_column_from_dict(*column) : kRdsLongColumn;
        default: return kRdsLongColumn;
    }
}

}  // namespace tarv
