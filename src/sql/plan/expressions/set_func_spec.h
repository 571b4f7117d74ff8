// An aggregate written in an expression: MIN, MAX, SUM, AVG or COUNT of an argument, or COUNT(*).
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/tree_lists.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Lives only from parsing to name resolution: resolution registers the aggregate with the grouping of the
/// innermost scope and replaces it by a reference to the output column that carries the aggregate's value. Types
/// and evaluation are the grouping node's. The grouping scope keeps a counted reference to the argument, which
/// lives as long as either holds it.
class SQLVTSCSetFuncSpec : public SQLVTSCValueExpr {
public:
    /// `kind` is a code of SQLRSGroupSpec::SetFunction.
    SQLVTSCSetFuncSpec(int32_t kind, SQLVTSCValueExprPtr argument) : kind(kind), argument(std::move(argument)) {}
    /// COUNT(*).
    SQLVTSCSetFuncSpec() : kind(SQLRSGroupSpec::kCount) {}

    int32_t GetKind() const { return kind; }
    /// Null for COUNT(*).
    const SQLVTSCValueExpr* GetArgument() const { return argument.get(); }

    /// Never received: a set function is replaced before types are decided.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// The same kind over a copy of the argument.
    SQLVTSCValueExprPtr Clone() const override;
    /// Never received.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags&) override {}
    /// SetFuncSpec(SUM(argument)), SetFuncSpec(COUNT(*)).
    void Dump() const override;
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    /// Resolves the argument as a set function's argument, registers the aggregate with the innermost scope and
    /// answers the column reference that takes its place. 42I90 inside another set function's argument; a scope
    /// without grouping refuses with 42I21.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool IsSetFuncSpec() const override { return true; }
    SQLVTSCSetFuncSpec* AsSetFuncSpec() override { return this; }

private:
    int32_t kind;
    /// Handed to the grouping scope as a counted reference when the aggregate is registered.
    SQLVTSCValueExprPtr argument;
};

}  // namespace tarv
