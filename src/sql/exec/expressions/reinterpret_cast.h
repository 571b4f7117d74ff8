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

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Evaluate() override;
    /// Passed on to the operand, so that a subquery inside computes afresh in the next execution.
    void Reset() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsReinterpretCast(*this); }
    bool EqualsReinterpretCast(const SQLRSSCReinterpretCast& other) const override;
    /// Passed on to the operand.
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    SQLValueExprPtr operand_;
    SQLValueStore* operand_value_ = nullptr;
    int32_t cast_type_;
    SQLValueStore result_;
};

}  // namespace tarv
