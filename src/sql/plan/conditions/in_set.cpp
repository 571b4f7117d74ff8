#include "sql/plan/conditions/in_set.h"

#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/plan/conditions/combined_operand.h"
#include "sql/plan/conditions/comparison_types.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"

namespace tarv {

namespace {

constexpr int32_t kHighestCompany = 999;

}  // namespace

SQLVTSCInSet::SQLVTSCInSet(SQLVTSCValueExprPtr expr, SQLVTSCValueExprList set)
    : expr(std::move(expr)), set(std::move(set)) {
    lineNumber = this->expr->lineNumber;
}

SQLSearchCondPtr SQLVTSCInSet::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLValueExprPtr tested = expr->CreateRS(context);
    return std::make_unique<SQLRSSCInSet>(std::move(tested), sql_create_rs(set, context));
}

void SQLVTSCInSet::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) log << "InSet(" << sql_endl << sql_indent << "expr: ";
    expr->Dump();
    if (on) log << sql_endl << "set: ";
    sql_dump_value_list(set);
    if (on) log << sql_endl << sql_unindent << ")" << sql_endl;
}

// Never received.
void SQLVTSCInSet::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCInSet::MapColumnIds called");
}

// Resolves the value and every list element (where a combined column is refused); a combined column of one
// column stands for it, one of several raises 42I26. A company-number column adds its restriction, or
// raises 42I82 outside parse mode 'ansi', 42I89 for an outer table or a list element that is no integer
// constant, and 42I79 for a number outside 0 to 999; the map is only changed once the whole list passed.
SQLVTSCSearchCondPtr SQLVTSCInSet::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                uint32_t flags, CompnrRestrictionMap& restrictions,
                                                const SQLWhereUsedHook* hook) {
    sql_resolve_names(expr, scopes, data, flags, hook, 0);
    for (SQLVTSCValueExprPtr& element : set) sql_resolve_names(element, scopes, data, flags, hook, 1);
    sql_take_single_column(expr, "42I26", "Combined expression in IN predicate");
    SQLVTSCColumnRef* column = expr->AsColumnRef();
    if (column != nullptr && column->IsCompnrColumnRef()) RestrictCompanies(*column, flags, restrictions);
    return self;
}

void SQLVTSCInSet::RestrictCompanies(const SQLVTSCColumnRef& column, uint32_t flags,
                                     CompnrRestrictionMap& restrictions) {
    if ((flags & kMapAnsi) == 0)
        expr->RaiseSyntaxError("42I82", "_compnr IN predicate is only allowed in parse mode 'ansi'");
    if (column.GetLevel() != 0) column.RaiseSyntaxError("42I89", "Compnr restriction on outer column reference");
    std::vector<int32_t> companies;
    for (SQLVTSCValueExprPtr& element : set) {
        SQLVTSCIntegerConst* constant = element->AsIntegerConst();
        if (constant == nullptr) RaiseSyntaxError("42I89", "Invalid company number expression");
        const int32_t company = constant->GetValue();
        if (company < 0 || company > kHighestCompany)
            element->RaiseSyntaxError("42I79", "Invalid company number " + std::to_string(company));
        companies.push_back(company);
    }
    restrictions.Insert(column.GetColumnId(), sql_compnr_constant_set(companies));
}

// Every element must have the value's array depth (42I48).
void SQLVTSCInSet::CheckArrayUse() {
    expr->CheckArrayUse();
    for (SQLVTSCValueExprPtr& element : set) element->CheckArrayUse();
    const int32_t depth = expr->GetDepth();
    for (SQLVTSCValueExprPtr& element : set)
        if (element->GetDepth() != depth)
            RaiseSyntaxError("42I48",
                             "Cannot compare array values with non-array values or array values of different depth");
}

// The value and every element take one comparison type, or 42T03.
void SQLVTSCInSet::CheckTypes() {
    expr->CheckTypes();
    for (SQLVTSCValueExprPtr& element : set) element->CheckTypes();
    const SQLVTTypeFlags tested = expr->GetTypeFlags();
    SQLVTTypeFlags listed(SQLVTTypeFlags::kAll);
    for (SQLVTSCValueExprPtr& element : set) {
        const SQLVTTypeFlags types = element->GetTypeFlags();
        if (SQLVTTypeFlags(types).IntersectPromoting(tested).IsEmpty())
            RaiseSyntaxError("42T03", "Incompatible types for IN operator");
        listed.IntersectPromoting(types);
    }
    std::optional<uint32_t> type = sql_comparison_type(tested, listed);
    if (!type) RaiseSyntaxError("42T03", "Incompatible types for IN operator");
    sql_cast(expr, *type, 1);
    for (SQLVTSCValueExprPtr& element : set) sql_cast(element, *type, 1);
}

SQLVTSCSearchCondPtr SQLVTSCInSet::Clone() const {
    return std::make_unique<SQLVTSCInSet>(expr->Clone(), set.Clone());
}

}  // namespace tarv
