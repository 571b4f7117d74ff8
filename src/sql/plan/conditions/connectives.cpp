#include "sql/plan/conditions/connectives.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"

namespace tarv {

namespace {

// Takes the REFERS TO predicates out of every operand; operands that are used up leave the list.
void extract_operands(pSQLVTSCSearchCondList& operands, SQLVTReferCollector& collector,
                      const SQLVTObject* disjunction) {
    for (auto operand = operands.begin(); operand != operands.end();) {
        size_t before = collector.size();
        sql_extract_refers(*operand, collector);
        if (disjunction != nullptr && collector.size() > before)
            disjunction->RaiseSyntaxError("42I15", "REFERS TO predicate in OR condition");
        operand = *operand ? std::next(operand) : operands.erase(operand);
    }
}

// What is left of a connective after ExtractRefers: nothing, its one operand, or itself.
SQLVTSCSearchCondPtr what_is_left(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& operands) {
    if (operands.empty()) return nullptr;
    if (operands.size() > 1) return self;
    SQLVTSCSearchCondPtr last = std::move(operands.front());
    operands.clear();
    return last;
}

void dump_connective(const char* word, const pSQLVTSCSearchCondList& operands) {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << word << sql_endl << sql_indent;
    sql_dump(operands);
    if (tracing) log << sql_endl << sql_unindent << ")" << sql_endl;
}

SQLSearchCondPtr connective_rs(const pSQLVTSCSearchCondList& operands, const SQLVTCreateRSContext& context,
                               bool conjunction) {
    pSQLRSSCSearchCondList evaluable = sql_create_rs(operands, context);
    if (conjunction) return std::make_unique<SQLRSSCAnd>(std::move(evaluable));
    return std::make_unique<SQLRSSCOr>(std::move(evaluable));
}

}  // namespace

SQLVTSCAnd::SQLVTSCAnd(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    lineNumber = left->lineNumber;
    SQLVTSCSearchCond* first = left.get();
    first->AddToAndList(std::move(left), operands);
    SQLVTSCSearchCond* second = right.get();
    second->AddToAndList(std::move(right), operands);
}

SQLSearchCondPtr SQLVTSCAnd::CreateRS(const SQLVTCreateRSContext& context) const {
    return connective_rs(operands, context, true);
}

void SQLVTSCAnd::Dump() const {
    dump_connective("And(", operands);
}

void SQLVTSCAnd::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->MapColumnIds(level, ranges);
}

SQLVTSCSearchCondPtr SQLVTSCAnd::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, CompnrRestrictionMap& restrictions,
                                              const SQLWhereUsedHook* hook) {
    for (SQLVTSCSearchCondPtr& operand : operands) {
        CompnrRestrictionMap own;
        sql_resolve_names(operand, scopes, data, flags, own, hook);
        sql_restrict_conjunct(restrictions, own);
    }
    operands.remove(nullptr);
    return what_is_left(std::move(self), operands);
}

SQLVTSCSearchCondPtr SQLVTSCAnd::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    extract_operands(operands, collector, nullptr);
    return what_is_left(std::move(self), operands);
}

void SQLVTSCAnd::CheckArrayUse() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckArrayUse();
}

void SQLVTSCAnd::CheckTypes() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckTypes();
}

void SQLVTSCAnd::AddToAndList(SQLVTSCSearchCondPtr, pSQLVTSCSearchCondList& list) {
    list.splice(list.end(), operands);
}

SQLVTSCSearchCondPtr SQLVTSCAnd::Clone() const {
    std::unique_ptr<SQLVTSCAnd> copy(new SQLVTSCAnd());
    copy->operands = sql_clone(operands);
    return copy;
}

SQLVTSCOr::SQLVTSCOr(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    lineNumber = left->lineNumber;
    SQLVTSCSearchCond* first = left.get();
    first->AddToOrList(std::move(left), operands);
    SQLVTSCSearchCond* second = right.get();
    second->AddToOrList(std::move(right), operands);
}

SQLSearchCondPtr SQLVTSCOr::CreateRS(const SQLVTCreateRSContext& context) const {
    return connective_rs(operands, context, false);
}

void SQLVTSCOr::Dump() const {
    dump_connective("Or(", operands);
}

void SQLVTSCOr::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error("\\db\\lib\\sql\\vtsc\\sqlvtscsearchcond", __LINE__, "SQLVTSCOr::MapColumnIds() called");
}

SQLVTSCSearchCondPtr SQLVTSCOr::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, CompnrRestrictionMap& restrictions,
                                             const SQLWhereUsedHook* hook) {
    bool first = true;
    for (SQLVTSCSearchCondPtr& operand : operands) {
        CompnrRestrictionMap own;
        sql_resolve_names(operand, scopes, data, flags, own, hook);
        if ((flags & kMapAnsi) == 0 && !own.Empty()) RaiseSyntaxError("42I30", "Compnr specification in OR condition");
        sql_restrict_disjunct(restrictions, own, first);
        first = false;
    }
    // An operand that was used up holds for the companies it restricts to, which the remaining operands cannot
    // express: only a disjunction used up as a whole may go.
    size_t used_up = static_cast<size_t>(std::count(operands.begin(), operands.end(), nullptr));
    if (used_up == operands.size()) return nullptr;
    if (used_up != 0) throw SQLExUnsupported("a company-number restriction beside other conditions in OR");
    return self;
}

SQLVTSCSearchCondPtr SQLVTSCOr::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    extract_operands(operands, collector, this);
    return what_is_left(std::move(self), operands);
}

void SQLVTSCOr::CheckArrayUse() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckArrayUse();
}

void SQLVTSCOr::CheckTypes() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckTypes();
}

void SQLVTSCOr::AddToOrList(SQLVTSCSearchCondPtr, pSQLVTSCSearchCondList& list) {
    list.splice(list.end(), operands);
}

SQLVTSCSearchCondPtr SQLVTSCOr::Clone() const {
    std::unique_ptr<SQLVTSCOr> copy(new SQLVTSCOr());
    copy->operands = sql_clone(operands);
    return copy;
}

SQLVTSCNot::SQLVTSCNot(SQLVTSCSearchCondPtr operand) : operand(std::move(operand)) {}

SQLSearchCondPtr SQLVTSCNot::CreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSSCNot>(operand->CreateRS(context));
}

void SQLVTSCNot::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "Not(" << sql_endl << sql_indent;
    operand->Dump();
    if (tracing) log << sql_unindent << sql_endl << ")" << sql_endl;
}

void SQLVTSCNot::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error("\\db\\lib\\sql\\vtsc\\sqlvtscsearchcond", __LINE__, "SQLVTSCNot::MapColumnIds() called");
}

SQLVTSCSearchCondPtr SQLVTSCNot::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    CompnrRestrictionMap own;
    sql_resolve_names(operand, scopes, data, flags, own, hook);
    if (!own.Empty()) RaiseSyntaxError("42I29", "Compnr specification in NOT condition");
    return self;
}

SQLVTSCSearchCondPtr SQLVTSCNot::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    size_t before = collector.size();
    sql_extract_refers(operand, collector);
    if (collector.size() > before) RaiseSyntaxError("42I16", "REFERS TO predicate in NOT condition");
    return self;
}

void SQLVTSCNot::CheckArrayUse() {
    operand->CheckArrayUse();
}

void SQLVTSCNot::CheckTypes() {
    operand->CheckTypes();
}

SQLVTSCSearchCondPtr SQLVTSCNot::Clone() const {
    return std::make_unique<SQLVTSCNot>(operand->Clone());
}

}  // namespace tarv
