/*
 * Plans a LIKE match of a string against a pattern, with an optional escape. ResolveNames and
 * CheckTypes work in place on the three operand pointers, and CreateRS builds the SQLRSSCLike from
 * whatever they left there. The escape may be null, so each method that touches it tests for that
 * first.
 */
#include "sql/plan/conditions/like.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/like.h"
#include "sql/plan/conditions/combined_operand.h"

namespace tarv {

SQLVTSCLike::SQLVTSCLike(SQLVTSCValueExprPtr string, SQLVTSCValueExprPtr pattern, SQLVTSCValueExprPtr escape,
                         int32_t mode)
    : string(std::move(string)), pattern(std::move(pattern)), escape(std::move(escape)), mode(mode) {
    // The parameter `string` has been moved from by now, so the line is read through the member.
    lineNumber = this->string->lineNumber;
}

SQLSearchCondPtr SQLVTSCLike::CreateRS(const SQLVTCreateRSContext& context) const {
    // Separate locals fix the conversion order as string, pattern, escape; C++ leaves the order of
    // evaluating function arguments unspecified.
    SQLValueExprPtr tested = string->CreateRS(context);
    SQLValueExprPtr matched = pattern->CreateRS(context);
    SQLValueExprPtr escaped = escape ? escape->CreateRS(context) : nullptr;
    return std::make_unique<SQLRSSCLike>(std::move(tested), std::move(matched), std::move(escaped), mode);
}

void SQLVTSCLike::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    // The flag guards only this condition's own text; the operands' Dump is called either way.
    const bool on = log.GetFlags() != 0;
    if (on) log << "Like(" << sql_endl << sql_indent << "mode: " << (mode != 0 ? "ansi " : "regexp ") << "string: ";
    string->Dump();
    if (on) log << sql_endl << "pattern: ";
    pattern->Dump();
    if (escape) {
        if (on) log << sql_endl << "escape: ";
        escape->Dump();
    }
    if (on) log << sql_endl << sql_unindent << ")" << sql_endl;
}

// Never received.
void SQLVTSCLike::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCLike::MapColumnIds() called");
}

// Resolves the three operands; a combined string of one column stands for it, one of several raises 42I08.
SQLVTSCSearchCondPtr SQLVTSCLike::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                               uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    sql_resolve_names(string, scopes, data, flags, hook, 0);
    sql_resolve_names(pattern, scopes, data, flags, hook, 0);
    if (escape) sql_resolve_names(escape, scopes, data, flags, hook, 0);
    sql_take_single_column(string, "42I08", "Combined expression in LIKE predicate");
    return self;
}

// Neither the string nor the pattern may be an array (42T05).
void SQLVTSCLike::CheckArrayUse() {
    string->CheckArrayUse();
    pattern->CheckArrayUse();
    // A plain value has depth 1, so any greater depth means an array.
    if (string->GetDepth() > 1 || pattern->GetDepth() > 1)
        RaiseSyntaxError("42T05", "The LIKE predicate cannot be applied to array values");
}

// The string, then the pattern, then the escape must be able to be STRING (42T05), and are cast to it.
void SQLVTSCLike::CheckTypes() {
    string->CheckTypes();
    pattern->CheckTypes();
    // Containing STRING is enough: an operand that could still be of several types is accepted,
    // and the cast below settles it. IS NULL, by contrast, demands a single type.
    if (!string->GetTypeFlags().Contains(QUARL_STRING))
        RaiseSyntaxError("42T05", "Invalid type for left operand of LIKE operator. Type STRING expected");
    if (!pattern->GetTypeFlags().Contains(QUARL_STRING))
        RaiseSyntaxError("42T05", "Invalid type for right operand of LIKE operator. Type STRING expected");
    // Both operands have passed their checks before either is cast.
    sql_cast(string, QUARL_STRING, 1);
    sql_cast(pattern, QUARL_STRING, 1);
    if (!escape) return;
    escape->CheckTypes();
    if (!escape->GetTypeFlags().Contains(QUARL_STRING))
        RaiseSyntaxError("42T05", "Invalid type for escape character of LIKE operator. Type STRING expected");
    sql_cast(escape, QUARL_STRING, 1);
}

SQLVTSCSearchCondPtr SQLVTSCLike::Clone() const {
    // The escape goes through sql_clone because it may be null, where a direct call to Clone would
    // dereference nothing.
    return std::make_unique<SQLVTSCLike>(string->Clone(), pattern->Clone(), sql_clone(escape), mode);
}

}  // namespace tarv
