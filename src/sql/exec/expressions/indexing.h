#pragma once

#include "sql/exec/expressions/binary_operator.h"

namespace tarv {

/// One element of an ARRAY value, counted from 1. An index outside the array raises "QP999" (308).
class SQLRSSCIndexing final : public SQLRSSCBinaryNode<SQLRSSCIndexing> {
public:
    SQLRSSCIndexing(SQLValueExprPtr array, SQLValueExprPtr index);

    ColumnDescriptor GetColumnDescriptor() const override;
    /// Certainly NULL when the index is, or when the array is a nullified local column; never "never NULL".
    int32_t GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsIndexing(*this); }
    bool EqualsIndexing(const SQLRSSCIndexing& other) const override { return OperandsEqual(other); }
    bool IsIndexing() const override { return true; }

private:
    const char* TraceWord() const override { return "Indexing("; }
};

}  // namespace tarv
