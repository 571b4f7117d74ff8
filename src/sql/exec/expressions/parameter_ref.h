/*
 * A leaf of the expression tree that reads a statement parameter. GetValueStore gives the holder
 * the address of result_, and the holder reads that same store after each Evaluate, so the
 * expression has to outlive whoever keeps the address.
 */
#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// The current value of a statement parameter, copied at every Evaluate, since the parameter may be bound anew
/// between evaluations. The parameter is not owned.
class SQLRSSCParameterRef final : public SQLRSSCValueExpr {
public:
    explicit SQLRSSCParameterRef(SQLParameter* parameter);

    SQLParameter* GetParameter() const { return parameter_; }

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    // A parameter is no column at any level, so the list stays as it was handed in.
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t, const SQLColumnRanges&) const override { return kMaybeNull; }
    void SimplifySubqueries() override {}
    SQLValueStore* GetValueStore(SQLPrepareContext&) override { return &result_; }
    void Evaluate() override;
    void Reset() override {}
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsParameterRef(*this); }
    // Equals calls this on the other expression with itself as the argument. Two references are
    // equal only when they point to the same parameter object; two parameters that happen to hold
    // equal values stay different.
    bool EqualsParameterRef(const SQLRSSCParameterRef& other) const override { return parameter_ == other.parameter_; }
    bool IsParameterRef() const override { return true; }
    SQLValueExprPtr CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {
        return nullptr;
    }
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    SQLParameter* parameter_;
    SQLValueStore result_;
};

}  // namespace tarv
