// IS NULL of one value; IS NOT NULL is its negation.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Whether the operand is NULL. The operand must take one type: a value that could still be of several types, as
/// a parameter can, is refused.
class SQLVTSCIsNull : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCIsNull(SQLVTSCValueExprPtr operand) : operand(std::move(operand)) {}

    const SQLVTSCValueExpr& GetOperand() const { return *operand; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// IsNull(operand) on a line of its own.
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves the operand; a combined column of one column stands for that column, one of several raises 42I81.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
    void CheckArrayUse() override { operand->CheckArrayUse(); }
    /// Casts the operand to its one type; 42T26 at the operand's line when it has none or several.
    void CheckTypes() override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTSCValueExprPtr operand;
};

}  // namespace tarv
