#include "sql/plan/conditions/subquery_conditions.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/plan/conditions/combined_operand.h"
#include "sql/plan/conditions/comparison_types.h"
#include "sql/plan/parse/scope.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

namespace {

// The mapping flags that reach a subquery from the condition around it.
constexpr uint32_t kSubqueryFlags = kMapIdentifierNames | kMapAnsi | kMapRcdUtcNull;

// The array depth of a result column, counted as for a column reference: a multi-language string is one value.
int32_t column_depth(const ColumnDescriptor& column) {
    return column.type == QUARL_ML_STRING ? 1 : column.depth;
}

}  // namespace

void sql_resolve_subquery(SQLVTNodePtr& subquery, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                          const SQLWhereUsedHook* hook) {
    if ((flags & kMapSetFunctionArgument) != 0)
        subquery->RaiseSyntaxError("42I90", "Subquery used in set function specification");
    sql_map_names(subquery, scopes, data, flags & kSubqueryFlags, hook);
    scopes.Pop();
}

SQLVTSCExists::SQLVTSCExists(SQLVTNodePtr subquery) : subquery(std::move(subquery)) {
    lineNumber = this->subquery->lineNumber;
}

SQLSearchCondPtr SQLVTSCExists::CreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSSCExists>(subquery->CreateRSWithHints(context));
}

void SQLVTSCExists::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) log << "Exists(" << sql_endl << sql_indent << "subquery: ";
    subquery->Dump();
    if (on) log << sql_endl << sql_unindent << ")" << sql_endl;
}

void SQLVTSCExists::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCExists::MapColumnIds() called");
}

SQLVTSCSearchCondPtr SQLVTSCExists::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                 uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    sql_resolve_subquery(subquery, scopes, data, flags, hook);
    return self;
}

SQLVTSCSearchCondPtr SQLVTSCExists::Clone() const {
    throw SQLExUnsupported("copy of an EXISTS predicate");
}

SQLVTSCInSubquery::SQLVTSCInSubquery(SQLVTSCValueExprPtr expr, SQLVTNodePtr subquery)
    : expr(std::move(expr)), subquery(std::move(subquery)) {
    lineNumber = this->expr->lineNumber;
}

SQLSearchCondPtr SQLVTSCInSubquery::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLValueExprPtr value = expr->CreateRS(context);
    std::unique_ptr<SQLRowSource> rows = subquery->CreateRSWithHints(context);
    return std::make_unique<SQLRSSCInSubquery>(std::move(value), std::move(rows));
}

void SQLVTSCInSubquery::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) log << "InSubquery(" << sql_endl << sql_indent << "expr: ";
    expr->Dump();
    if (on) log << sql_endl << "subquery: " << sql_endl << sql_indent;
    subquery->Dump();
    if (on) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

// Never received.
void SQLVTSCInSubquery::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCInSubquery::MapColumnIds() called");
}

// Resolves the value in the enclosing scopes, then the subquery. A combined value of one column stands for
// it, one of several raises 42I26; a subquery of more than one column raises 42I25.
SQLVTSCSearchCondPtr SQLVTSCInSubquery::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes,
                                                     SQLVTreeData& data, uint32_t flags, CompnrRestrictionMap&,
                                                     const SQLWhereUsedHook* hook) {
    if ((flags & kMapSetFunctionArgument) != 0)
        subquery->RaiseSyntaxError("42I90", "Subquery used in set function specification");
    sql_resolve_names(expr, scopes, data, flags, hook, 0);
    sql_resolve_subquery(subquery, scopes, data, flags, hook);
    sql_take_single_column(expr, "42I26", "Combined expression in IN predicate");
    if (subquery->GetNumCols() != 1)
        subquery->RaiseSyntaxError("42I25", "Select clause of subquery in IN predicate contains more than 1 item");
    return self;
}

// The value must have the array depth of the subquery's column (42I48).
void SQLVTSCInSubquery::CheckArrayUse() {
    expr->CheckArrayUse();
    subquery->CheckArrayUse();
    if (expr->GetDepth() != column_depth(*subquery->GetColumnDescriptor(0)))
        RaiseSyntaxError("42I48",
                         "Cannot compare array values with non-array values or array values of different depth");
}

// The value is cast to its comparison type with the subquery's column, or 42T04.
void SQLVTSCInSubquery::CheckTypes() {
    expr->CheckTypes();
    subquery->CheckTypes();
    const auto column_type = static_cast<uint32_t>(subquery->GetColumnDescriptor(0)->type);
    std::optional<uint32_t> type = sql_comparison_type(expr->GetTypeFlags(), SQLVTTypeFlags(column_type));
    if (!type) RaiseSyntaxError("42T04", "Incompatible types for IN operator");
    sql_cast(expr, *type, 1);
}

// Plan nodes cannot be copied: raises SQLExUnsupported.
SQLVTSCSearchCondPtr SQLVTSCInSubquery::Clone() const {
    throw SQLExUnsupported("copy of an IN predicate over a subquery");
}

}  // namespace tarv
