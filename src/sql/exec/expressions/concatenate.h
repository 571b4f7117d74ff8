#pragma once

#include "sql/exec/expressions/binary_operator.h"

namespace tarv {

/// STRING || STRING gives a STRING, RAW || RAW a RAW.
class SQLRSSCConcatenate final : public SQLRSSCBinaryOperator {
public:
    SQLRSSCConcatenate(SQLValueExprPtr left, SQLValueExprPtr right);

    void Accept(SQLVisitor& visitor) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsConcatenate(*this); }
    bool EqualsConcatenate(const SQLRSSCConcatenate& other) const override { return OperandsEqual(other); }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "Concatenate("; }
};

}  // namespace tarv
