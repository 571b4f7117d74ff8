/*
 * Carries a database function through planning without knowing what it computes. The work consists
 * of passing each step on to the arguments in order, while the name stays an identifier and is
 * used only as text. CheckTypes demands that each argument can be a STRING, matching the STRING
 * that the function reports as its own type. CreateRS hands the name and the evaluable arguments
 * to the counterpart.
 */
#include "sql/plan/expressions/pt_func.h"

#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

SQLVTSCPTFunc::SQLVTSCPTFunc(std::unique_ptr<SQLVTSCIdentifier> name, SQLVTSCValueExprList arguments)
    : name(std::move(name)), arguments(std::move(arguments)) {}

SQLVTSCValueExprPtr SQLVTSCPTFunc::Cast(SQLVTSCValueExprPtr self, uint32_t, int32_t) {
    return self;
}

SQLVTSCValueExprPtr SQLVTSCPTFunc::Clone() const {
    SQLVTSCValueExprList copies;
    for (const SQLVTSCValueExprPtr& argument : arguments) copies.Append(argument->Clone());
    return std::make_unique<SQLVTSCPTFunc>(sql_clone(name), std::move(copies));
}

SQLValueExprPtr SQLVTSCPTFunc::CreateRS(const SQLVTCreateRSContext& context) const {
    std::vector<SQLValueExprPtr> counterparts;
    for (const SQLVTSCValueExprPtr& argument : arguments) counterparts.push_back(argument->CreateRS(context));
    // The name goes over as lower-case text; the identifier itself is not asked for a counterpart,
    // which it could not give.
    return std::make_unique<SQLRSSCPTFunc>(name->GetText(), std::move(counterparts));
}

void SQLVTSCPTFunc::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "PTFunc(" << sql_indent;
    name->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << "(";
    bool first = true;
    for (const SQLVTSCValueExprPtr& argument : arguments) {
        // The comma comes before every argument but the first, so no arguments give "()" and two
        // give "(a,b)".
        if (!first)
            if (SQLLogger* log = sql_dump_log()) *log << ",";
        first = false;
        argument->Dump();
    }
    if (SQLLogger* log = sql_dump_log()) *log << ")" << sql_unindent << ")";
}

void SQLVTSCPTFunc::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kValueExpressionSource, __LINE__, "SQLVTSCPTFunc::MapColumnIds() called");
}

SQLVTSCValueExprPtr SQLVTSCPTFunc::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    // Only the arguments are resolved. The name denotes a database function, and resolving it
    // would look it up as a column.
    for (SQLVTSCValueExprPtr& argument : arguments) sql_resolve_names(argument, scopes, data, flags, hook, 0);
    return self;
}

bool SQLVTSCPTFunc::EqualsPTFunc(const SQLVTSCPTFunc& other) const {
    // Equal counts are needed before the walk below, which advances `theirs` once per argument
    // without testing for its end. Names compare in lower case, so "Upper" equals "UPPER".
    if (!name->EqualsIdentifier(*other.name) || arguments.Count() != other.arguments.Count()) return false;
    auto theirs = other.arguments.begin();
    for (const SQLVTSCValueExprPtr& argument : arguments) {
        if (!sql_same_expression(*argument, **theirs)) return false;
        ++theirs;
    }
    return true;
}

void SQLVTSCPTFunc::CheckTypes() {
    for (SQLVTSCValueExprPtr& argument : arguments) {
        argument->CheckTypes();
        // An argument needs STRING only as one of its possible types: an undecided parameter
        // passes, an argument that can only be an INTEGER does not.
        if (!argument->GetTypeFlags().Contains(QUARL_STRING))
            RaiseSyntaxError("42T29", "Type conflict on pass-through function " + name->GetText());
    }
}

void SQLVTSCPTFunc::CheckArrayUse() {
    for (SQLVTSCValueExprPtr& argument : arguments) argument->CheckArrayUse();
}

}  // namespace tarv
