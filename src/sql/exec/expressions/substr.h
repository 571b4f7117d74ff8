#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// SUBSTRING of a STRING or RAW by 1-based byte positions. A start below 1 still counts its positions: (-1, 3)
/// covers the positions -1, 0 and 1, so only the first byte. A negative length raises "22011".
class SQLRSSCSubstr final : public SQLRSSCValueExpr {
public:
    /// `length` may be null: to the end.
    SQLRSSCSubstr(SQLValueExprPtr expression, SQLValueExprPtr start, SQLValueExprPtr length);

    const SQLRSSCValueExpr& GetExpression() const { return *expression_; }
    const SQLRSSCValueExpr& GetStart() const { return *start_; }
    /// Null without a length.
    const SQLRSSCValueExpr* GetLength() const { return length_.get(); }
    /// The operands, shared with whoever works them out beside this expression.
    const SQLValueExprRef& GetExpressionRef() const { return expression_; }
    const SQLValueExprRef& GetStartRef() const { return start_; }
    const SQLValueExprRef& GetLengthRef() const { return length_; }

    SQL_VALUE_EXPR_OPERATIONS;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsSubstr(*this); }
    bool EqualsSubstr(const SQLRSSCSubstr& other) const override;

private:
    SQLValueStore result_;
    SQLValueExprRef expression_;
    SQLValueExprRef start_;
    SQLValueExprRef length_;
    SQLValueStore* expression_value_ = nullptr;
    SQLValueStore* start_value_ = nullptr;
    SQLValueStore* length_value_ = nullptr;
};

}  // namespace tarv
