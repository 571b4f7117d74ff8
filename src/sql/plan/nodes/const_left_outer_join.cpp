/*
 * Joins a child node with a join condition in the plan, and passes both on to the row source that
 * does the work. Type checks, array checks, dumping and row-source creation visit the child first
 * and then the condition. Name mapping, index hints, retry filters and the for-update question
 * stop the engine, so a tree holding this node must not be sent through those steps.
 */
#include "sql/plan/nodes/const_left_outer_join.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/const_left_outer_join.h"

namespace tarv {

// Takes ownership of both; neither may be null, as the methods below use them without a test.
SQLVTConstLeftOuterJoin::SQLVTConstLeftOuterJoin(SQLVTNodePtr child, SQLVTSCSearchCondPtr condition)
    : child(std::move(child)), condition(std::move(condition)) {}

SQLVTConstLeftOuterJoin::~SQLVTConstLeftOuterJoin() {
    child.reset();
    condition.reset();
}

SQLVTNode* SQLVTConstLeftOuterJoin::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTConstLeftOuterJoin::BuildRetryFilter() called");
}

bool SQLVTConstLeftOuterJoin::IsForUpdate() const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTConstLeftOuterJoin::IsForUpdate() called");
}

SQLVTNodePtr SQLVTConstLeftOuterJoin::MapColumnNamesToIds(SQLVTNodePtr, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                                          const SQLWhereUsedHook*) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTConstLeftOuterJoin::MapColumnNamesToIds() called");
}

void SQLVTConstLeftOuterJoin::SetIndexHintsOnTables(SQLVTIndexHintList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTConstLeftOuterJoin::SetIndexHintsOnTables() called");
}

std::unique_ptr<SQLRowSource> SQLVTConstLeftOuterJoin::DoCreateRS(const SQLVTCreateRSContext& context) const {
    // Separate statements fix the order, child before condition; as arguments of one call, the two
    // could be evaluated in either order.
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    SQLSearchCondPtr evaluable = condition->CreateRS(context);
    return std::make_unique<SQLRSConstLeftOuterJoin>(std::move(input), std::move(evaluable));
}

void SQLVTConstLeftOuterJoin::CheckTypes() {
    child->CheckTypes();
    condition->CheckTypes();
}

void SQLVTConstLeftOuterJoin::CheckArrayUse() {
    child->CheckArrayUse();
    condition->CheckArrayUse();
}

// Both parts are dumped even when tracing is off. The unindent before "JoinCond:" brings it level
// with "Child:", and the last two close the condition and the node.
void SQLVTConstLeftOuterJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTConstLeftOuterJoin(" << sql_endl << sql_indent << "Child:" << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << "JoinCond:" << sql_endl << sql_indent;
    condition->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
