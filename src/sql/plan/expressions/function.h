// The base of the plan's scalar functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/expressions/function.h"
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

class SQLVTSCFunction;
using SQLVTSCFunctionPtr = std::unique_ptr<SQLVTSCFunction>;

/// A function over arguments in the order written, which it owns. The base copies, dumps, renumbers, resolves,
/// compares and checks array use once for all functions; a function adds its type rules, its name, an empty copy
/// of itself and an empty evaluable counterpart.
class SQLVTSCFunction : public SQLVTSCValueExpr {
public:
    int32_t NumArguments() const { return static_cast<int32_t>(arguments.size()); }
    const SQLVTSCValueExpr& GetArgument(int32_t n) const { return *arguments.at(static_cast<size_t>(n)); }
    void AppendArgument(SQLVTSCValueExprPtr argument) { arguments.push_back(std::move(argument)); }

    /// A new function of the same class with the same own fields and no arguments.
    virtual SQLVTSCFunctionPtr CloneEmpty() const = 0;
    /// A new evaluable function of the matching class with the same own fields and no arguments.
    virtual std::unique_ptr<SQLRSSCFunction> CreateRSFunction() const = 0;
    /// The name in dumps and messages.
    virtual const char* GetFunctionName() const = 0;

    /// The function itself; every function converts its own arguments.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// CloneEmpty with a copy of every argument.
    SQLVTSCValueExprPtr Clone() const override;
    /// CreateRSFunction with the evaluable counterpart of every argument.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags&) override {}
    /// NAME(argument,argument).
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Arguments see multi-language columns in the statement language and may not be BLOB columns; a combined
    /// column raises 42I10 and leaves the later arguments unresolved. Answers the function itself.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsFunction(*this); }
    /// The same name, the same number of arguments, and the same or equal arguments in order.
    bool EqualsFunction(const SQLVTSCFunction& other) const override;
    /// Each argument's check, then 42I50 when it is an array.
    void CheckArrayUse() override;
    void CheckTypes() override = 0;

protected:
    SQLVTSCFunction() = default;

    SQLVTSCValueExprPtr& Argument(int32_t n) { return arguments.at(static_cast<size_t>(n)); }
    /// Resolves every argument with `flags` and refuses a combined column, in order.
    void ResolveArguments(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook);
    /// Each argument's CheckTypes, then its type set.
    SQLVTTypeFlags CheckedArgumentTypes(int32_t n);

private:
    std::vector<SQLVTSCValueExprPtr> arguments;
};

/// The type that a function's argument of the types `types` is cast to: a number is no date, time or interval,
/// INTEGER gives way to REAL and STRING to ML STRING, and when more than one type remains, `fallback`.
uint32_t sql_function_argument_type(SQLVTTypeFlags types, uint32_t fallback);

}  // namespace tarv
