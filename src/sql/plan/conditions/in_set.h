// x IN (e1, e2, ...): the membership of a value in a list of values. NOT IN is its negation.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"

namespace tarv {

/// Whether `expr` is one of the values of `set`. An IN list on the company-number column in parse mode 'ansi'
/// also restricts the companies that the column's table is read for; the condition stays and is evaluated.
class SQLVTSCInSet : public SQLVTSCSearchCond {
public:
    /// Takes the value and the list over; the condition has the value's line.
    SQLVTSCInSet(SQLVTSCValueExprPtr expr, SQLVTSCValueExprList set);

    const SQLVTSCValueExpr& GetExpr() const { return *expr; }
    const SQLVTSCValueExprList& GetSet() const { return set; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves the value and every list element (where a combined column is refused); a combined column of one
    /// column stands for it, one of several raises 42I26. A company-number column adds its restriction, or
    /// raises 42I82 outside parse mode 'ansi', 42I89 for an outer table or a list element that is no integer
    /// constant, and 42I79 for a number outside 0 to 999; the map is only changed once the whole list passed.
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
    /// Every element must have the value's array depth (42I48).
    void CheckArrayUse() override;
    /// The value and every element take one comparison type, or 42T03.
    void CheckTypes() override;
    SQLVTSCSearchCondPtr Clone() const override;

private:
    void RestrictCompanies(const SQLVTSCColumnRef& column, uint32_t flags, CompnrRestrictionMap& restrictions);

    SQLVTSCValueExprPtr expr;
    SQLVTSCValueExprList set;
};

}  // namespace tarv
