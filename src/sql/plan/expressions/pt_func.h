// A function of the database that the engine hands on without evaluating it.
#pragma once

#include <memory>

#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"

namespace tarv {

/// NAME(argument, ...): its arguments must be able to be strings, and its result is a string.
class SQLVTSCPTFunc : public SQLVTSCValueExpr {
public:
    /// `arguments` may be empty.
    SQLVTSCPTFunc(std::unique_ptr<SQLVTSCIdentifier> name, SQLVTSCValueExprList arguments);

    const SQLVTSCIdentifier& GetName() const { return *name; }
    const SQLVTSCValueExprList& GetArguments() const { return arguments; }

    /// Itself; the requested type is not looked at.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// The same name with a copy of every argument.
    SQLVTSCValueExprPtr Clone() const override;
    /// The evaluable pass-through function with the name's text and every argument's counterpart.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }
    /// PTFunc(name(argument,argument)).
    void Dump() const override;
    /// Never received: stops the engine.
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves every argument in place and answers itself.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsPTFunc(*this); }
    /// Equal names, as many arguments, and the same or equal arguments in order.
    bool EqualsPTFunc(const SQLVTSCPTFunc& other) const override;
    /// Each argument's check; 42T29 "Type conflict on pass-through function NAME" for one that cannot be a STRING.
    void CheckTypes() override;
    void CheckArrayUse() override;

private:
    std::unique_ptr<SQLVTSCIdentifier> name;
    SQLVTSCValueExprList arguments;
};

}  // namespace tarv
