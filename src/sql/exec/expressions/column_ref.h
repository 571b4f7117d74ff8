#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

/// Reads one column of an input row without copying it: GetValueStore answers the store in which the operator
/// below delivers the column. The nesting level is 0 for the row of the operator that owns the expression, -1
/// for the row of the query around the subquery that holds the reference, and so on.
class SQLRSSCColumnRef : public SQLRSSCValueExpr {
public:
    SQLRSSCColumnRef(int32_t nesting_level, int32_t column, const ColumnDescriptor& descriptor);

    int32_t GetColumnId() const { return column_; }
    /// Renumbers the reference when the columns below it move.
    void SetColumnId(int32_t column) { column_ = column; }
    int32_t GetNestingLevel() const { return nesting_level_; }
    const ColumnDescriptor& GetDescriptor() const { return descriptor_; }
    /// The store that GetValueStore bound the reference to; null before it.
    const SQLValueStore* GetBound() const { return bound_; }
    /// Refreshes the descriptor from the row source that delivers the column, |nesting level| entries below the
    /// top of the visitor's row-source stack.
    void LookupColumnDescriptor(SQLVisitor& visitor);

    void GetCost(double& major, double& minor) const override;
    void Accept(SQLVisitor& visitor) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    ColumnDescriptor GetColumnDescriptor() const override { return descriptor_; }
    /// An outer reference may be NULL or not; an array column is never NULL as a whole.
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override {}
    /// The column's store in the scope |nesting level| below the top of the context's scopes.
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Evaluate() override {}
    void Reset() override {}
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsColumnRef(*this); }
    /// The same column number and nesting level, whichever of the two reference classes.
    bool EqualsColumnRef(const SQLRSSCColumnRef& other) const override;
    bool IsColumnRef() const override { return true; }
    /// A local reference to the first listed column that it names becomes a reference to the parameter at that
    /// position.
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

protected:
    virtual const char* TraceWord() const { return "ColumnRef("; }

private:
    int32_t column_;
    int32_t nesting_level_;
    ColumnDescriptor descriptor_;
    SQLValueStore* bound_ = nullptr;
};

/// A reference to a company-number column.
class SQLRSSCCompnrColumnRef final : public SQLRSSCColumnRef {
public:
    using SQLRSSCColumnRef::SQLRSSCColumnRef;

    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "CompnrColumnRef("; }
};

}  // namespace tarv
