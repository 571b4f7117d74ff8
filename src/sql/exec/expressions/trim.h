#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// TRIM of a STRING by one character of the internal encoding, a blank when none is given. A trim character that
/// is not exactly one character raises "22027".
class SQLRSSCTrim final : public SQLRSSCValueExpr {
public:
    /// `character` may be null.
    SQLRSSCTrim(int32_t spec, SQLValueExprPtr character, SQLValueExprPtr source);

    int32_t GetSpec() const { return spec_; }

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Evaluate() override;
    void Reset() override;
    /// Only the very same object.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    SQLValueStore result_;
    int32_t spec_;
    SQLValueExprRef character_;
    SQLValueExprRef source_;
    SQLValueStore* character_value_ = nullptr;
    SQLValueStore* source_value_ = nullptr;
};

}  // namespace tarv
