// A query used as a value.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// Wraps the plan of a subquery that must deliver exactly one column, whose descriptor gives the value's type and
/// depth. Its names are resolved in the scope of the query around it, so that it may read that query's columns.
class SQLVTSCScalarSubquery : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCScalarSubquery(SQLVTNodePtr subquery) : subquery(std::move(subquery)) {}

    const SQLVTNode& GetSubquery() const { return *subquery; }

    /// Itself when `type` is the column's type, or REAL for an INTEGER column; 42T19 otherwise.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// Refused with SQLExUnsupported: a plan node cannot be copied, and a copy that shared the subquery would
    /// leave two owners of it.
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// The type of the subquery's column.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    /// ScalarSubquery(, the subquery's dump one level deeper on the lines below, ).
    void Dump() const override;
    /// Never received.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Maps the subquery's names over the caller's scopes and drops the subquery's own level again. 42I90 inside
    /// a set function's argument, 42I25 for a select list of more than one item.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    /// The column's depth; 1 for an ML STRING column.
    int32_t GetDepth() const override;
    void CheckTypes() override { subquery->CheckTypes(); }
    void CheckArrayUse() override { subquery->CheckArrayUse(); }

private:
    const ColumnDescriptor& Column() const;

    SQLVTNodePtr subquery;
};

}  // namespace tarv
