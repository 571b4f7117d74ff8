/*
 * Stands in the plan over one child and holds a set of hints until the tree is optimised. Calls
 * for columns, values, execution and rows go straight to the child, so the node keeps no state
 * between fetches. Optimize merges the hints with those from above, has the child optimised under
 * them, then deletes the node and hands the child up. The push and pull steps therefore refuse
 * with an unexpected-message error, while CombineJoin and Simplify leave the node in place and
 * change what is below it.
 */
#include "sql/exec/rowsource/hints_operator.h"

#include "sql/base/logger.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"

namespace tarv {

SQLRSHints::SQLRSHints(std::unique_ptr<SQLRowSource> child, const SQLHints& hints)
    : hints(hints), child(std::move(child)) {}

SQLRSHints::~SQLRSHints() = default;

void SQLRSHints::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
}

int32_t SQLRSHints::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSHints::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
}

std::unique_ptr<SQLRowSource> SQLRSHints::DoClone(SQLCloneContext context) {
    return std::make_unique<SQLRSHints>(child->DoClone(context), hints);
}

void SQLRSHints::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
}

int32_t SQLRSHints::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSHints::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSHints::DoGetValueStoreAddr(int32_t column) {
    return child->GetValueStoreAddr(column);
}

void SQLRSHints::DoSetMaxRows(int32_t rows) {
    child->SetMaxRows(rows);
}

void SQLRSHints::DoExec() {
    child->Exec();
}

int32_t SQLRSHints::DoFetch() {
    return child->Fetch() != 0 ? 1 : 0;
}

int32_t SQLRSHints::DoSkipRows(int32_t rows) {
    return child->SkipRows(rows);
}

void SQLRSHints::DoBreak() {
    child->Break();
}

void SQLRSHints::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSHints(" << sql_endl << sql_indent << "Hints: ";
    hints.Dump();
    log << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSHints::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

SQLRowSource* SQLRSHints::Optimize(const SQLHints* from_above, SQLEnclosingCondList* enclosing) {
    // From above come array fetching, its size and the buffer size; this node's own order, row mode, no-hints
    // flag and string hint win.
    SQLHints merged;
    // Without hints from above the node's own set is used as it stands. Otherwise `merged` starts
    // as a copy of the set from above and is overwritten where this node has a value: a row mode
    // of 10 from above and 5 here leaves 5.
    const SQLHints* chosen = &hints;
    if (from_above != nullptr) {
        merged = *from_above;
        if (hints.IsOrdered()) merged.SetOrdered();
        int32_t first = 0;
        if (hints.GetRowMode(first) != 0) merged.SetRowMode(first);
        if (hints.IsNoHints()) merged.SetNoHints();
        const char* text = nullptr;
        if (hints.GetString(text) != 0) merged.SetString(text);
        chosen = &merged;
    }
    // A different pointer means that the child was replaced and is no longer this node's to
    // delete, so it is released before the new one is stored.
    if (SQLRowSource* optimized = child->Optimize(chosen, enclosing); optimized != child.get()) {
        (void)child.release();
        child.reset(optimized);
    }
    child->PushHints(&hints);
    // The child has to leave the unique_ptr before the node deletes itself, or it would be
    // destroyed with it. After the delete only the local pointer may be used.
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

void SQLRSHints::OptimizeNode() {
    sql_unexpected_message("SQLRSHints", "OptimizeNode");
}

void SQLRSHints::PushHints(const SQLHints*) {
    sql_unexpected_message("SQLRSHints", "PushHints");
}

SQLRowSource* SQLRSHints::PushFilter(SQLSearchCondPtr, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSHints", "PushFilter");
}

SQLRowSource* SQLRSHints::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSHints", "PullFilter");
}

SQLRowSource* SQLRSHints::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSHints", "PullNullify");
}

int32_t SQLRSHints::PushSort(SQLSortSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSHints", "PushSort");
}

SQLRowSource* SQLRSHints::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSHints", "PushGroup");
}

SQLRowSource* SQLRSHints::PushProject(SQLRSSCValueExprRefPtrList&, int32_t&) {
    sql_unexpected_message("SQLRSHints", "PushProject");
}

SQLRowSource* SQLRSHints::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag,
                                      SQLEnclosingCondList* enclosing, int32_t& combined) {
    // What the child reports about a combination passes through to the caller, but this node stays
    // on top of the result, so the caller gets the same pointer back even when the child has
    // become another node.
    if (SQLRowSource* answer = child->CombineJoin(instance, flag, enclosing, combined); answer != child.get()) {
        (void)child.release();
        child.reset(answer);
    }
    return this;
}

SQLRowSource* SQLRSHints::Simplify(SQLRSSimplifyInfo* info) {
    sql_simplify_child(child, info);
    return this;
}

}  // namespace tarv
