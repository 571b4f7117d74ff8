/*
 * Implements AND, OR and NOT over search conditions. AND and OR share a flat operand list and
 * differ in how they merge company-number restrictions and treat REFERS TO predicates. Passes that
 * can use up a condition receive the owning pointer as `self` and return what takes its place: the
 * same node, a lone remaining operand, or null when nothing is left. Restrictions are collected in
 * a fresh map per operand and merged upwards, so a parent can tell what an operand contributed.
 */
#include "sql/plan/conditions/connectives.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"

namespace tarv {

SQLSearchCondPtr SQLVTSCJunction::CreateRS(const SQLVTCreateRSContext& context) const {
    return MakeEvaluable(sql_create_rs(operands, context));
}

void SQLVTSCJunction::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    // Only this node's own text depends on the flag; the operands are visited regardless.
    if (tracing) log << Word() << sql_endl << sql_indent;
    sql_dump(operands);
    if (tracing) log << sql_endl << sql_unindent << ")" << sql_endl;
}

void SQLVTSCJunction::CheckArrayUse() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckArrayUse();
}

void SQLVTSCJunction::CheckTypes() {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->CheckTypes();
}

SQLVTSCSearchCondPtr SQLVTSCJunction::Clone() const {
    // MakeEmpty gives a node of the same derived class, so this one method serves AND and OR.
    std::unique_ptr<SQLVTSCJunction> copy = MakeEmpty();
    copy->operands = sql_clone(operands);
    return copy;
}

SQLVTSCSearchCondPtr SQLVTSCJunction::ExtractOperands(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector,
                                                      bool refuse) {
    for (auto operand = operands.begin(); operand != operands.end();) {
        // The collector only tells by its growth that an operand contained a REFERS TO predicate,
        // so the size is taken before the call.
        size_t before = collector.size();
        sql_extract_refers(*operand, collector);
        if (refuse && collector.size() > before) RaiseSyntaxError("42I15", "REFERS TO predicate in OR condition");
        // An operand that was extracted whole is null now and leaves the list; erase returns the
        // following position, so the walk goes on without skipping one.
        operand = *operand ? std::next(operand) : operands.erase(operand);
    }
    return WhatIsLeft(std::move(self));
}

// Reduces the junction after operands were used up: [a, null, b] stays a junction of a and b,
// [null, a] becomes a alone, and [null] becomes null. `self` owns this object, which is destroyed
// with the parameter unless it is returned, so members must not be used after the call.
SQLVTSCSearchCondPtr SQLVTSCJunction::WhatIsLeft(SQLVTSCSearchCondPtr self) {
    operands.remove(nullptr);
    if (operands.empty()) return nullptr;
    if (operands.size() > 1) return self;
    // Moved out first, because the junction that holds it ends with this call.
    SQLVTSCSearchCondPtr last = std::move(operands.front());
    operands.clear();
    return last;
}

SQLVTSCAnd::SQLVTSCAnd(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    // Read before `left` is handed over, as the pointer is null afterwards.
    lineNumber = left->lineNumber;
    // The operand receives ownership of itself as an argument, so its address is taken before the
    // move. An operand that is itself an AND hands over its list in place of itself: (a AND b) AND
    // c becomes one list of a, b, c.
    SQLVTSCSearchCond* first = left.get();
    first->AddToAndList(std::move(left), operands);
    SQLVTSCSearchCond* second = right.get();
    second->AddToAndList(std::move(right), operands);
}

std::unique_ptr<SQLVTSCJunction> SQLVTSCAnd::MakeEmpty() const {
    return std::unique_ptr<SQLVTSCAnd>(new SQLVTSCAnd());
}

SQLSearchCondPtr SQLVTSCAnd::MakeEvaluable(pSQLRSSCSearchCondList evaluable) const {
    return std::make_unique<SQLRSSCAnd>(std::move(evaluable));
}

void SQLVTSCAnd::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    for (SQLVTSCSearchCondPtr& operand : operands) operand->MapColumnIds(level, ranges);
}

SQLVTSCSearchCondPtr SQLVTSCAnd::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, CompnrRestrictionMap& restrictions,
                                              const SQLWhereUsedHook* hook) {
    for (SQLVTSCSearchCondPtr& operand : operands) {
        // A fresh map for each conjunct, because ResolveNames expects an empty one; the merge then
        // intersects what several conjuncts say about the same table.
        CompnrRestrictionMap own;
        sql_resolve_names(operand, scopes, data, flags, own, hook);
        sql_restrict_conjunct(restrictions, own);
    }
    // The conjuncts that were used up as restrictions leave the conjunction.
    return WhatIsLeft(std::move(self));
}

SQLVTSCSearchCondPtr SQLVTSCAnd::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    // Taking a REFERS TO predicate out of a conjunction leaves the other conjuncts valid, so it is
    // not refused here.
    return ExtractOperands(std::move(self), collector, false);
}

void SQLVTSCAnd::AddToAndList(SQLVTSCSearchCondPtr, pSQLVTSCSearchCondList& list) {
    // Splicing moves the operands in order to the end of the outer list without copying. The
    // emptied AND is then destroyed together with the unnamed parameter that owns it.
    list.splice(list.end(), operands);
}

SQLVTSCOr::SQLVTSCOr(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    lineNumber = left->lineNumber;
    // Flattens as AND does, but through AddToOrList, so that only a nested OR is dissolved: a OR
    // (b OR c) becomes a, b, c.
    SQLVTSCSearchCond* first = left.get();
    first->AddToOrList(std::move(left), operands);
    SQLVTSCSearchCond* second = right.get();
    second->AddToOrList(std::move(right), operands);
}

std::unique_ptr<SQLVTSCJunction> SQLVTSCOr::MakeEmpty() const {
    return std::unique_ptr<SQLVTSCOr>(new SQLVTSCOr());
}

SQLSearchCondPtr SQLVTSCOr::MakeEvaluable(pSQLRSSCSearchCondList evaluable) const {
    return std::make_unique<SQLRSSCOr>(std::move(evaluable));
}

// Column ids are mapped through conjunctions only; a disjunction reached by that pass is an
// internal error.
void SQLVTSCOr::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCOr::MapColumnIds() called");
}

SQLVTSCSearchCondPtr SQLVTSCOr::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                             uint32_t flags, CompnrRestrictionMap& restrictions,
                                             const SQLWhereUsedHook* hook) {
    bool first = true;
    for (SQLVTSCSearchCondPtr& operand : operands) {
        CompnrRestrictionMap own;
        sql_resolve_names(operand, scopes, data, flags, own, hook);
        // Outside the ANSI mode a single restricting operand is an error. In that mode t._compnr =
        // 1 OR t._compnr = 2 restricts t to the union of {1} and {2}.
        if ((flags & kMapAnsi) == 0 && !own.Empty()) RaiseSyntaxError("42I30", "Compnr specification in OR condition");
        // Called for operands without restrictions too, since an empty map must clear what earlier
        // operands had in common: after t._compnr = 1 OR a = 5, table t is unrestricted again.
        sql_restrict_disjunct(restrictions, own, first);
        // Cleared even if the first operand restricted nothing, so that later operands cannot
        // bring in a table that the first left open.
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
    // A REFERS TO predicate below OR raises 42I15, because taking it out would change what the
    // remaining alternatives mean.
    return ExtractOperands(std::move(self), collector, true);
}

void SQLVTSCOr::AddToOrList(SQLVTSCSearchCondPtr, pSQLVTSCSearchCondList& list) {
    list.splice(list.end(), operands);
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

// Never received.
void SQLVTSCNot::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kSearchConditionSource, __LINE__, "SQLVTSCNot::MapColumnIds() called");
}

// A restriction under NOT raises 42I29 in every parse mode; the caller's map is not touched.
SQLVTSCSearchCondPtr SQLVTSCNot::ResolveNames(SQLVTSCSearchCondPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, CompnrRestrictionMap&, const SQLWhereUsedHook* hook) {
    CompnrRestrictionMap own;
    // The local map serves only to detect a restriction, which could not be passed on: the set
    // found for the operand says nothing about the rows where the operand is false.
    sql_resolve_names(operand, scopes, data, flags, own, hook);
    if (!own.Empty()) RaiseSyntaxError("42I29", "Compnr specification in NOT condition");
    return self;
}

SQLVTSCSearchCondPtr SQLVTSCNot::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    size_t before = collector.size();
    sql_extract_refers(operand, collector);
    // Raised as soon as the collector has grown, so a normal return means that nothing was taken
    // from the operand and the negation is still complete.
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
