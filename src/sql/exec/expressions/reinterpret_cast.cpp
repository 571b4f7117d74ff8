/*
 * Relabels a number as a date, timestamp or interval in two steps: Evaluate first brings the
 * operand's value to a 64-bit integer, then stores that integer under the target type. The
 * operand's store is looked up once in GetValueStore and read at each evaluation, so GetValueStore
 * must run before Evaluate. The tree passes mostly forward to the single operand.
 */
#include "sql/exec/expressions/reinterpret_cast.h"

#include <limits>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_arithmetic.h"
#include "util/calendar.h"

namespace tarv {

SQLRSSCReinterpretCast::SQLRSSCReinterpretCast(SQLValueExprPtr operand, int32_t cast_type)
    : operand_(std::move(operand)), cast_type_(cast_type) {}

// The operand fills in both figures first, then the cast adds 1 to the minor one for its own work.
void SQLRSSCReinterpretCast::GetCost(double& major, double& minor) const {
    operand_->GetCost(major, minor);
    minor += 1;
}

void SQLRSSCReinterpretCast::Accept(SQLVisitor& visitor) {
    operand_->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCReinterpretCast::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    operand_->GetColumnRefs(level, mode, list);
}

// The type comes from the cast and the nullability from the operand, because a NULL operand gives
// a NULL result and nothing else does.
ColumnDescriptor SQLRSSCReinterpretCast::GetColumnDescriptor() const {
    return sql_expression_descriptor(cast_type_, 0, 1, false, operand_->GetColumnDescriptor().nullable, 1);
}

int32_t SQLRSSCReinterpretCast::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    return operand_->GetNullifiedBehaviour(level, ranges);
}

void SQLRSSCReinterpretCast::SimplifySubqueries() {
    operand_->SimplifySubqueries();
}

// The pointer belongs to the current operand. If CRefs2ParameterRefs puts another node in the
// operand's place, this must be called again before Evaluate, or the old node's store would be
// read.
SQLValueStore* SQLRSSCReinterpretCast::GetValueStore(SQLPrepareContext& context) {
    operand_value_ = operand_->GetValueStore(context);
    return &result_;
}

void SQLRSSCReinterpretCast::Evaluate() {
    operand_->Evaluate();
    // NULL is settled before the type switch, so it never reaches the number conversion or the
    // range checks.
    if (sql_value_is_null(*operand_value_)) {
        result_.SetNull();
        return;
    }
    // Both operand types meet in one 64-bit number, so the target switch needs no case for each
    // pair of types. A REAL of 3.7 becomes 3 and -3.7 becomes -3.
    int64_t number = 0;
    switch (operand_value_->GetType()) {
        case QUARL_INTEGER: number = operand_value_->GetInteger(); break;
        case QUARL_REAL: number = sql_truncated<int64_t>(operand_value_->GetReal()); break;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", operand_value_->GetType());
    }
    // Dates and day intervals are stored in 32 bits, so their upper limit is tested on the 64-bit
    // number before it is narrowed: 2147483648 days raises the overflow error instead of turning
    // into a negative count. Timestamps and second intervals take all 64 bits and need no such
    // test.
    switch (cast_type_) {
        case QUARL_DATE:
            if (number > kLastDay) {
                throw SQLExDEDatetimeFieldOverflow();
            }
            result_.SetDate(static_cast<int32_t>(number));
            return;
        case QUARL_TIMESTAMP: result_.SetTimestamp(number); return;
        case QUARL_INTERVAL_DAYS:
            if (number > std::numeric_limits<int32_t>::max()) {
                throw SQLExDEDatetimeFieldOverflow();
            }
            result_.SetIntervalDays(static_cast<int32_t>(number));
            return;
        case QUARL_INTERVAL_SECONDS: result_.SetIntervalSeconds(number); return;
        // The constructor accepts any cast type, so an unsupported one shows up only here, at the
        // first operand that is not NULL.
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", cast_type_);
    }
}

void SQLRSSCReinterpretCast::Reset() {
    operand_->Reset();
}

bool SQLRSSCReinterpretCast::EqualsReinterpretCast(const SQLRSSCReinterpretCast& other) const {
    return operand_->Equals(*other.operand_) && cast_type_ == other.cast_type_;
}

SQLValueExprPtr SQLRSSCReinterpretCast::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                            const pSQLParameterList& parameters) {
    replace_column_refs(operand_, level, columns, parameters);
    return nullptr;
}

void SQLRSSCReinterpretCast::Print() const {
    sql_trace("ReinterpretCast(");
    operand_->Print();
    sql_trace(", castType=");
    sql_trace(sql_quarl_type_name(cast_type_));
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCReinterpretCast::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCReinterpretCast>(operand_->Clone(context), cast_type_);
}

}  // namespace tarv
