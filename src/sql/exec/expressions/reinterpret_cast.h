#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// Gives a number (INTEGER or REAL, the REAL truncated toward zero) the type DATE, TIMESTAMP, INTERVAL DAYS or
/// INTERVAL SECONDS without converting it. A day number above 31 December 9999, a number of days beyond 32 bits
/// and a REAL beyond 64 bits raise "22008".
class SQLRSSCReinterpretCast final : public SQLRSSCValueExpr {
public:
    SQLRSSCReinterpretCast(SQLValueExprPtr operand, int32_t cast_type);

    const SQLRSSCValueExpr& GetOperand() const { return *operand_; }
    int32_t GetCastType() const { return cast_type_; }

    /// `Reset` is passed on to the operand, so that a subquery inside computes afresh in the next execution;
    /// `CRefs2ParameterRefs` is passed on to the operand too.
    SQL_VALUE_EXPR_OPERATIONS;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsReinterpretCast(*this); }
    bool EqualsReinterpretCast(const SQLRSSCReinterpretCast& other) const override;

private:
    SQLValueExprPtr operand_;
    SQLValueStore* operand_value_ = nullptr;
    int32_t cast_type_;
    SQLValueStore result_;
};

}  // namespace tarv
