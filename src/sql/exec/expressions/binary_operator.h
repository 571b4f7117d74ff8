#pragma once

// The frame of the expressions with two owned operands: the arithmetic operators, concatenation and indexing.
// The operator owns both operands and its result store; it reads the operands' values through the addresses that
// their GetValueStore answered.

#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLRSSCBinaryOperator : public SQLRSSCValueExpr {
public:
    const SQLRSSCValueExpr& GetLeft() const { return *left_; }
    const SQLRSSCValueExpr& GetRight() const { return *right_; }

    /// The operands' figures added, and the operator's own minor cost.
    void GetCost(double& major, double& minor) const override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// The left answer when it is certainly NULL, else the three-valued OR of both.
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void SimplifySubqueries() override;
    SQLValueStore* GetValueStore(SQLPrepareContext& context) override;
    void Reset() override;
    SQLValueExprPtr CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) override;
    /// The trace word, then each operand on a line of its own one level deeper.
    void Print() const override;

protected:
    SQLRSSCBinaryOperator(SQLValueExprPtr left, SQLValueExprPtr right, double own_cost);

    /// Both operands equal, the left one first; operands are never swapped.
    bool OperandsEqual(const SQLRSSCBinaryOperator& other) const;
    void AcceptOperands(SQLVisitor& visitor);
    /// Evaluates the left and then the right operand; false, with the result set NULL, at the first NULL.
    bool EvaluateOperands();

    virtual const char* TraceWord() const = 0;
    /// A number of `type`, nullable when either operand is.
    static ColumnDescriptor DescribeNumber(int32_t type, const ColumnDescriptor& left, const ColumnDescriptor& right);

    SQLValueStore result_;
    SQLValueExprPtr left_;
    SQLValueExprPtr right_;
    SQLValueStore* left_value_ = nullptr;
    SQLValueStore* right_value_ = nullptr;

private:
    double own_cost_;
};

/// The visit of its own class and a copy of its own class, for an operator whose constructor takes the two
/// operands.
template <class Derived>
class SQLRSSCBinaryNode : public SQLRSSCBinaryOperator {
public:
    void Accept(SQLVisitor& visitor) override {
        AcceptOperands(visitor);
        visitor.Visit(static_cast<Derived&>(*this));
    }
    /// The left operand is copied before the right one.
    SQLValueExprPtr Clone(SQLCloneContext context) const override {
        SQLValueExprPtr left = left_->Clone(context);
        return std::make_unique<Derived>(std::move(left), right_->Clone(context));
    }

protected:
    using SQLRSSCBinaryOperator::SQLRSSCBinaryOperator;
};

}  // namespace tarv
