// One element of an array column.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// The element `index` (counted from 1) of the array that `operand` delivers. The plan checks only types and array
/// use; the evaluable indexing checks the index when the statement runs.
class SQLVTSCIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCIndexing(SQLVTSCValueExprPtr operand, SQLVTSCValueExprPtr index)
        : operand(std::move(operand)), index(std::move(index)) {}

    const SQLVTSCValueExpr& GetOperand() const { return *operand; }
    const SQLVTSCValueExpr& GetIndex() const { return *index; }

    /// Accepted when the array's elements are of the type, or promote to it in a numeric context; the index then
    /// becomes an INTEGER. 42T10 otherwise.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// The element type: the operand's.
    void AddTypeFlags(SQLVTTypeFlags& flags) override { operand->AddTypeFlags(flags); }
    /// Indexing(operand,index).
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Both operands with the caller's flags; a combined column in either raises 42I09.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsIndexing(*this); }
    bool EqualsIndexing(const SQLVTSCIndexing& other) const override;
    /// The index's checks; an index that is no INTEGER raises 42T07.
    void CheckTypes() override;
    /// The index's checks; an operand that is no array raises 42I06.
    void CheckArrayUse() override;

private:
    SQLVTSCValueExprPtr operand;
    SQLVTSCValueExprPtr index;
};

}  // namespace tarv
