// The predicates over a subquery: EXISTS (subquery) and x IN (subquery). NOT IN is the negation of the latter.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// Resolves `subquery` one scope level deeper than the condition that holds it and closes the level it opened.
/// Inside a set function's argument (flag 0x20) a subquery is refused with 42I90 at the subquery's line. When the
/// subquery's mapping throws, its level stays on the stack for the statement's unwinding.
void sql_resolve_subquery(SQLVTNodePtr& subquery, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                          const SQLWhereUsedHook* hook);

/// Whether the subquery yields a row.
class SQLVTSCExists : public SQLVTSCSearchCond {
public:
    /// Takes the subquery over; the condition has its line.
    explicit SQLVTSCExists(SQLVTNodePtr subquery);

    const SQLVTNode& GetSubquery() const { return *subquery; }

    SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      uint32_t flags, CompnrRestrictionMap& restrictions,
                                      const SQLWhereUsedHook* hook) override;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
    void CheckArrayUse() override { subquery->CheckArrayUse(); }
    void CheckTypes() override { subquery->CheckTypes(); }
    /// Plan nodes cannot be copied: raises SQLExUnsupported.
    SQLVTSCSearchCondPtr Clone() const override;

private:
    SQLVTNodePtr subquery;
};

/// Whether `expr` is one of the values of the subquery's only column.
class SQLVTSCInSubquery : public SQLVTSCSearchCond {
public:
    /// Takes both over; the condition has the value's line.
    SQLVTSCInSubquery(SQLVTSCValueExprPtr expr, SQLVTNodePtr subquery);

    const SQLVTSCValueExpr& GetExpr() const { return *expr; }
    const SQLVTNode& GetSubquery() const { return *subquery; }

    SQL_VTSC_SEARCH_COND_OPERATIONS;
    SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }

private:
    SQLVTSCValueExprPtr expr;
    SQLVTNodePtr subquery;
};

}  // namespace tarv
