/*
 * Filters the rows of a child by a search condition. Name mapping takes the child first, then
 * resolves the condition and moves company-number restrictions out of it to the tables. A node
 * that survives mapping has a condition, and the type checks, array checks and row source creation
 * rely on that by using it without a test.
 */
#include "sql/plan/nodes/filter.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

SQLVTFilter::SQLVTFilter(SQLVTNodePtr child, SQLVTSCSearchCondPtr condition)
    : child(std::move(child)), condition(std::move(condition)) {}

SQLVTFilter::~SQLVTFilter() {
    condition.reset();
    child.reset();
}

SQLVTNode* SQLVTFilter::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTFilter::BuildRetryFilter() called");
}

std::unique_ptr<SQLRowSource> SQLVTFilter::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    // Child and condition are built from the same context, and the row source takes ownership of
    // both.
    SQLSearchCondPtr evaluable = condition->CreateRS(context);
    return std::make_unique<SQLRSFilter>(std::move(input), std::move(evaluable));
}

void SQLVTFilter::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTFilter(" << sql_indent << sql_endl << "SearchCond: " << sql_endl << sql_indent;
    if (condition) condition->Dump();
    if (tracing) log << sql_unindent << "Child: " << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

SQLVTNodePtr SQLVTFilter::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook) {
    sql_map_names(child, scopes, data, flags, hook);
    CompnrRestrictionMap restrictions;
    // The child was mapped with the caller's flags, but the condition loses the two permissions
    // for multi-language strings as they are and for BLOBs.
    sql_resolve_names(condition, scopes, data, flags & ~(kMapMLStringAsIs | kMapBlobAllowed), restrictions, hook);
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(restrictions);
    for (bool more = entry.First(); more; more = entry.Next()) {
        SQLVTColumnRefInfo info;
        scopes.GetColumnInfoByPos(entry.GetKey(), info);
        // The test comes before the loop over the tables, so a refused restriction reaches none of
        // them. The flag only selects the spelling of the column in the message.
        if (sql_compnr_refers_to_column(entry.GetValue()))
            RaiseSyntaxError("42I89", std::string("Multi ") + ((flags & kMapAnsi) != 0 ? "company_nr" : "_compnr") +
                                          " join can be used only in the ON clause of a join");
        for (SQLVTTable* table : info.compnr_tables) sql_restrict_table(*table, entry.GetValue());
    }
    if (condition) return self;
    // The child is moved out before this node goes, so the caller must continue with the returned
    // pointer and not with the filter.
    return std::move(child);
}

void SQLVTFilter::CheckTypes() {
    child->CheckTypes();
    condition->CheckTypes();
}

void SQLVTFilter::CheckArrayUse() {
    child->CheckArrayUse();
    condition->CheckArrayUse();
}

}  // namespace tarv
