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

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Evaluate() override;
    void Reset() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsSubstr(*this); }
    bool EqualsSubstr(const SQLRSSCSubstr& other) const override;
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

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
