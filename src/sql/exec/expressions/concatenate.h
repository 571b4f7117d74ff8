/*
 * Declares the concatenation node, which leaves operand handling to the binary base and adds its
 * own descriptor and evaluation; equality dispatches through the other node, so that OperandsEqual
 * compares two concatenations only.
 */
#pragma once

#include "sql/exec/expressions/binary_operator.h"

namespace tarv {

/// STRING || STRING gives a STRING, RAW || RAW a RAW.
class SQLRSSCConcatenate final : public SQLRSSCBinaryNode<SQLRSSCConcatenate> {
public:
    SQLRSSCConcatenate(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsConcatenate(*this); }
    bool EqualsConcatenate(const SQLRSSCConcatenate& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Concatenate("; }
};

}  // namespace tarv
