/*
 * Translates between three sets of type codes: the driver's column types, the column types of
 * result sets and the kinds and classes of query operands. The kind of a fixed set's members comes
 * from two steps, from the result set's type to the driver's and from there to the operand kind,
 * and a set whose members get no kind is turned down before a value is made of it. The evaluation
 * classes follow a finer division, which keeps byte text apart from multibyte text. Types without
 * a mapping end in a default branch that reports them and returns a neutral code.
 */
#include "driver/framework/query/type_mapping.h"

#include <cstdio>

#include "db/query/diagnostics.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/query_table.h"

namespace tarv::driver {

QpCode dbstype_to_qptype(ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return QpCode::kLong;
        case ValueType::kFloat:
        case ValueType::kDouble: return QpCode::kDouble;
        case ValueType::kString:
        case ValueType::kRaw:
        case ValueType::kTstring:
        case ValueType::kBlob: return QpCode::kString;
        default:
            std::fprintf(stderr, "Undefined type %d in dbstype_to_qptype\n", static_cast<int>(type));
            return QpCode::kNone;
    }
}

ValueType rdstype_to_dbstype(RdsType type) {
    switch (type) {
        case RdsType::kByte:
        case RdsType::kShort:
        case RdsType::kLong:
        case RdsType::kFloat:
        // The cast only holds while both enumerations give these five types the same numbers, so
        // neither can be renumbered alone.
        case RdsType::kDouble: return static_cast<ValueType>(type);
        case RdsType::kText:
        case RdsType::kPackedText: return ValueType::kString;
        // Raw keys are compared by their bytes, as text is; without a type they could never be found in a set.
        case RdsType::kRaw:
        case RdsType::kPackedRaw: return ValueType::kRaw;
        default:
            qp_log(0, "Undefined type %d in rdstype_to_dbstype\n", static_cast<int>(type));
            return ValueType::kNone;
    }
}

QpType qs_operand_class(ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kDate:
        case ValueType::kTime: return QpType::kInteger;
        case ValueType::kFloat:
        case ValueType::kDouble: return QpType::kReal;
        case ValueType::kTstring:
        case ValueType::kBlob: return QpType::kMultibyteText;
        case ValueType::kString:
        case ValueType::kRaw: return QpType::kByteText;
        default: qp_illegal_condition("qs_parse"); return QpType::kIllegal;
    }
}

QpType get_qp_type_detail(const qp_operand* operand) {
    if (!operand) return QpType::kUnknown;
    switch (operand->type) {
        case QpCode::kNone:
        case QpCode::kSet: return QpType::kUnknown;
        // A text constant is multibyte text, although a kString column is byte text through
        // qs_operand_class(); the two sides of one comparison can thus differ in class.
        case QpCode::kString: return QpType::kMultibyteText;
        case QpCode::kLong:
        case QpCode::kEnum:
        case QpCode::kCompnrTable:
        case QpCode::kCompnrOper: return QpType::kInteger;
        case QpCode::kDouble: return QpType::kReal;
        // An expression carries its class with it, so nothing is worked out from its parts here.
        case QpCode::kSubexpr: return operand->subexpr->type;
        case QpCode::kServerColumn: {
            // A count has no column of its own.
            const dbs_column* column = operand->as<qps_column>().column;
            return column ? qs_operand_class(dbs_col_value_type(*column)) : QpType::kInteger;
        }
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined: return QpType::kCombined;
        default:
            qp_log(0, "Unexpected type %d in get_qp_type_detail()\n", to_int(operand->type));
            qp_illegal_condition("qs_parse");
            return QpType::kUnknown;
    }
}

// Only the first column decides, and the set must have one, since front() of an empty list is
// undefined. A kPackedText column, for instance, becomes ValueType::kString and then
// QpCode::kString.
QpCode qs_fix_set_kind(const qp_rds& set) {
    return dbstype_to_qptype(rdstype_to_dbstype(set.columns.front().type));
}

// The members are compared where the set's rows hold them, so no operand is made for each of them.
bool qs_alloc_column_types(qp_rds& set) {
    rds_rewind(set);
    return qs_fix_set_kind(set) != QpCode::kNone;
}

bool qs_make_fix_set(qp_value& value, qp_rds& set) {
    // On failure `value` keeps what it had, but the set has been rewound already.
    if (!qs_alloc_column_types(set)) return false;
    value = qp_value::of(set);
    if (qp_tracing(kQpTraceWire)) {
        qp_log(0, "Generated fix set:\n");
        qp_dump_value(value, 0);
    }
    return true;
}

}  // namespace tarv::driver
