#include "driver/framework/query/type_mapping.h"

#include <cstdio>

#include "db/query/diagnostics.h"
#include "driver/framework/query/dumps.h"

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
        case RdsType::kDouble: return static_cast<ValueType>(type);
        case RdsType::kText:
        case RdsType::kPackedText: return ValueType::kString;
        default:
            qp_log(0, "Undefined type %d in rdstype_to_dbstype\n", static_cast<int>(type));
            return ValueType::kNone;
    }
}

QpCode qs_fix_set_kind(const qp_rds& set) {
    return dbstype_to_qptype(rdstype_to_dbstype(set.columns.front().type));
}

// The members are compared where the set's rows hold them, so no operand is made for each of them.
bool qs_alloc_column_types(qp_rds& set) {
    rds_rewind(set);
    return qs_fix_set_kind(set) != QpCode::kNone;
}

bool qs_make_fix_set(qp_value& value, qp_rds& set) {
    if (!qs_alloc_column_types(set)) return false;
    value = qp_value::of(set);
    if (qp_tracing(kQpTraceWire)) {
        qp_log(0, "Generated fix set:\n");
        qp_dump_value(value, 0);
    }
    return true;
}

}  // namespace tarv::driver
