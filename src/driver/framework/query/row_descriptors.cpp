#include "driver/framework/query/row_descriptors.h"

#include "driver/framework/dictionary/columns.h"

namespace tarv::driver {
namespace {

constexpr int kShortestPackedValue = 9;

RdsType storage_of(ValueType type, bool packed) {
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
        default: return packed ? RdsType::kPackedRaw : RdsType::kRaw;
    }
}

}  // namespace

rds_column qp_rds_column_desc(const dbs_column& column) {
    const bool multi_language = column.c_type == QDM_MULTI_LANGUAGE && column.depth > 0;
    const int count = multi_language ? column.depth : dbs_col_depth(column);
    const int size = dbs_col_row_size(column) / count;
    const bool packed = count == 1 && !multi_language && size >= kShortestPackedValue;
    return {storage_of(dbs_col_value_type(column), packed), static_cast<uint16_t>(size), static_cast<uint16_t>(count)};
}

}  // namespace tarv::driver
