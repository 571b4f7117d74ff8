/*
 * Plans the reading of an operand's value as another type, which is fixed at construction.
 * Cloning, column-id mapping and the making of the evaluable counterpart go through the operand,
 * and the target type is carried along unchanged.
 */
#include "sql/plan/expressions/reinterpret_cast.h"

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCReinterpretCast::SQLVTSCReinterpretCast(SQLVTSCValueExprPtr operand, uint32_t target_type)
    : operand(std::move(operand)), target_type(target_type) {}

SQLVTSCValueExprPtr SQLVTSCReinterpretCast::Cast(SQLVTSCValueExprPtr, uint32_t, int32_t) {
    // Nothing may ask this expression for a further cast: such a request is an internal error, and
    // control does not come back from it.
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCReinterpretCast::Cast() called");
}

SQLVTSCValueExprPtr SQLVTSCReinterpretCast::Clone() const {
    return std::make_unique<SQLVTSCReinterpretCast>(operand->Clone(), target_type);
}

SQLValueExprPtr SQLVTSCReinterpretCast::CreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSSCReinterpretCast>(operand->CreateRS(context), static_cast<int32_t>(target_type));
}

void SQLVTSCReinterpretCast::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "ReinterpretCast(";
    operand->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << "," << sql_quarl_type_name(static_cast<int32_t>(target_type)) << ")";
}

void SQLVTSCReinterpretCast::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    operand->MapColumnIds(level, ranges);
}

bool SQLVTSCReinterpretCast::EqualsReinterpretCast(const SQLVTSCReinterpretCast& other) const {
    // Both parts count: the same operand read as two different types gives two different
    // expressions. The type is compared first, which spares the walk through the operands when it
    // differs.
    return target_type == other.target_type && sql_same_expression(*operand, *other.operand);
}

}  // namespace tarv
