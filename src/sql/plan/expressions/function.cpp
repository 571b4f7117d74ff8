/*
 * Carries out once, for all scalar functions, the work that depends on nothing but the argument
 * list. Each operation walks the arguments in written order and delegates to them, while
 * CloneEmpty, CreateRSFunction and GetFunctionName supply what differs between functions.
 * Resolving may replace an argument, so the list holds owning pointers that are updated in place.
 */
#include "sql/plan/expressions/function.h"

#include <string>

#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCValueExprPtr SQLVTSCFunction::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    return self;
}

SQLVTSCValueExprPtr SQLVTSCFunction::Clone() const {
    SQLVTSCFunctionPtr copy = CloneEmpty();
    for (const SQLVTSCValueExprPtr& argument : arguments) copy->AppendArgument(argument->Clone());
    return copy;
}

SQLValueExprPtr SQLVTSCFunction::CreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRSSCFunction> function = CreateRSFunction();
    // A null argument is handed on as null, so that the arguments after it keep their positions.
    for (const SQLVTSCValueExprPtr& argument : arguments)
        function->AddArgument(argument ? argument->CreateRS(context) : nullptr);
    return function;
}

void SQLVTSCFunction::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << GetFunctionName() << "(";
    bool first = true;
    for (const SQLVTSCValueExprPtr& argument : arguments) {
        if (!first)
            if (SQLLogger* log = sql_dump_log()) *log << ",";
        first = false;
        argument->Dump();
    }
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

void SQLVTSCFunction::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    for (SQLVTSCValueExprPtr& argument : arguments) argument->MapColumnIds(level, ranges);
}

void SQLVTSCFunction::ResolveArguments(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                       const SQLWhereUsedHook* hook) {
    const std::string tail = std::string("' used in function ") + GetFunctionName();
    for (SQLVTSCValueExprPtr& argument : arguments) {
        // Passes 0 for in_expression, so an identifier that names a combined column resolves to a
        // pseudo column instead of raising its own error. The refusal on the next line can then
        // name the function in the message.
        sql_resolve_names(argument, scopes, data, flags, hook, 0);
        sql_refuse_combined_column(*argument, "42I10", tail);
    }
}

SQLVTSCValueExprPtr SQLVTSCFunction::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                  uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    ResolveArguments(scopes, data, flags & ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed), hook);
    return self;
}

bool SQLVTSCFunction::EqualsFunction(const SQLVTSCFunction& other) const {
    // Compares the characters and not the pointers. A function's own fields count here as far as
    // its name shows them, as the flag of SQLVTSCFold does through UPPER and LOWER.
    if (std::string_view(GetFunctionName()) != other.GetFunctionName()) return false;
    if (arguments.size() != other.arguments.size()) return false;
    for (size_t n = 0; n < arguments.size(); ++n)
        if (!sql_same_expression(*arguments[n], *other.arguments[n])) return false;
    return true;
}

void SQLVTSCFunction::CheckArrayUse() {
    for (SQLVTSCValueExprPtr& argument : arguments) {
        // The argument goes first, so an error nested deeper is raised before this function's own.
        // Depth 1 is a single value.
        argument->CheckArrayUse();
        if (argument->GetDepth() != 1)
            RaiseSyntaxError("42I50", std::string("Array value not allowed in function ") + GetFunctionName());
    }
}

SQLVTTypeFlags SQLVTSCFunction::CheckedArgumentTypes(int32_t n) {
    SQLVTSCValueExprPtr& argument = Argument(n);
    // The argument is checked before its types are read, so a faulty nested expression raises its
    // own error first.
    argument->CheckTypes();
    return argument->GetTypeFlags();
}

uint32_t sql_function_argument_type(SQLVTTypeFlags types, uint32_t fallback) {
    SQLVTTypeFlags narrowed = types;
    if (narrowed.Contains(QUARL_INTEGER | QUARL_REAL))
        narrowed = SQLVTTypeFlags(narrowed.Get() & ~SQLVTTypeFlags::kDateTimes);
    // GetUniqueType changes `code` when a single type is left, otherwise the fallback stands. With
    // STRING and INTEGER both possible and STRING as the fallback, the answer is STRING.
    uint32_t code = fallback;
    narrowed.GetUniqueType(code);
    return code;
}

}  // namespace tarv
