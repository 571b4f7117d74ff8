/*
 * Holds the defaults and list helpers that the concrete search conditions share. The two replacing
 * functions hand a condition to its own method and store the answer where the condition was, so a
 * node can vanish or be exchanged during a pass. The list functions visit the operands in order.
 */
#include "sql/plan/conditions/search_condition.h"

#include "sql/base/logger.h"

namespace tarv {

void SQLVTSCSearchCond::AddToAndList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) {
    list.push_back(std::move(self));
}

void SQLVTSCSearchCond::AddToOrList(SQLVTSCSearchCondPtr self, pSQLVTSCSearchCondList& list) {
    list.push_back(std::move(self));
}

void sql_resolve_names(SQLVTSCSearchCondPtr& condition, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       CompnrRestrictionMap& restrictions, const SQLWhereUsedHook* hook) {
    // Moving the pointer into the call empties `condition`, so the object is addressed through a
    // raw pointer taken beforehand. `condition` must not be null on entry.
    SQLVTSCSearchCond* self = condition.get();
    condition = self->ResolveNames(std::move(condition), scopes, data, flags, restrictions, hook);
}

void sql_extract_refers(SQLVTSCSearchCondPtr& condition, SQLVTReferCollector& collector) {
    SQLVTSCSearchCond* self = condition.get();
    condition = self->ExtractRefers(std::move(condition), collector);
}

pSQLRSSCSearchCondList sql_create_rs(const pSQLVTSCSearchCondList& list, const SQLVTCreateRSContext& context) {
    pSQLRSSCSearchCondList evaluable;
    evaluable.reserve(list.size());
    // Null answers are kept as entries, so a REFERS TO predicate must be extracted before this
    // runs.
    for (const SQLVTSCSearchCondPtr& condition : list) evaluable.push_back(condition->CreateRS(context));
    return evaluable;
}

void sql_dump(const pSQLVTSCSearchCondList& list) {
    SQLLogger& log = SQLLogger::Instance();
    bool first = true;
    for (const SQLVTSCSearchCondPtr& condition : list) {
        if (!first && log.GetFlags() != 0) log << ", ";
        // Cleared even while tracing is off, because the operands' `Dump` is called either way.
        first = false;
        condition->Dump();
    }
}

pSQLVTSCSearchCondList sql_clone(const pSQLVTSCSearchCondList& list) {
    pSQLVTSCSearchCondList copy;
    // If an operand cannot be copied, as with EXISTS, the exception passes through and the copies
    // made so far are deleted.
    for (const SQLVTSCSearchCondPtr& condition : list) copy.push_back(condition->Clone());
    return copy;
}

}  // namespace tarv
