/*
 * Buffers the whole row set of a child, so that the child has been read to its end before the
 * first row is handed on. DoPrepare sets up the buffer and the stores, DoExec empties the buffer
 * and starts the child, and the first fetch reads all rows across. From then on `rowIds` and
 * `cursor` give them in the order in which the child produced them. During optimisation the node
 * removes itself when the child reports that its row set is prepared already.
 */
#include "sql/exec/rowsource/prepare.h"

#include "sql/base/logger.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

SQLRSPrepare::SQLRSPrepare(std::unique_ptr<SQLRowSource> child) : child(std::move(child)) {}

SQLRSPrepare::~SQLRSPrepare() = default;

void SQLRSPrepare::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
}

int32_t SQLRSPrepare::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSPrepare::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                       const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
}

// Only the child is cloned: buffered rows stay behind, and the clone needs its own prepare and
// execution.
std::unique_ptr<SQLRowSource> SQLRSPrepare::DoClone(SQLCloneContext context) {
    return std::make_unique<SQLRSPrepare>(child->DoClone(context));
}

void SQLRSPrepare::DoPrepare(SQLRSPrepareInfo& info) {
    // The child goes first, since its columns and store addresses are read next. ReadSet picks up
    // each row through `childStores`; `rowStores` is sized only here, so the addresses from
    // DoGetValueStoreAddr hold until the next prepare.
    child->Prepare(info);
    columnCount = child->NumResultCols();
    std::vector<SQLValueStore*> stores;
    std::vector<ColumnDescriptor> columns;
    for (int32_t i = 0; i < columnCount; ++i) {
        stores.push_back(child->GetValueStoreAddr(i));
        columns.push_back(*child->GetColumnDescriptor(i));
    }
    buffer = std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(columns));
    rowStores = std::vector<SQLValueStore>(static_cast<size_t>(columnCount));
    childStores = std::move(stores);
    rowIds.clear();
}

int32_t SQLRSPrepare::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSPrepare::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSPrepare::DoGetValueStoreAddr(int32_t column) {
    return &rowStores.at(static_cast<size_t>(column));
}

// The limit is left to the child: ReadSet takes every row it delivers and keeps no count of its
// own.
void SQLRSPrepare::DoSetMaxRows(int32_t rows) {
    child->SetMaxRows(rows);
}

void SQLRSPrepare::DoExec() {
    // Another execution without a Break must not deliver the rows of the last one again.
    Empty();
    firstFetch = 1;
    setComplete = 0;
    child->Exec();
}

void SQLRSPrepare::ReadSet() {
    while (child->Fetch() != 0) rowIds.push_back(buffer->Add(std::span<const SQLValueStore* const>(childStores)));
    setComplete = 1;
}

// The cursor stops at the row count: with 2 rows the calls set it to 0, 1 and then 2, which
// answers false, and further calls leave it at 2.
bool SQLRSPrepare::Advance() {
    if (firstFetch != 0) {
        firstFetch = 0;
        cursor = 0;
    } else if (cursor < rowIds.size()) {
        ++cursor;
    }
    return cursor < rowIds.size();
}

int32_t SQLRSPrepare::DoFetch() {
    if (setComplete == 0) ReadSet();
    if (!Advance()) return 0;
    const SQLValueStore* row = buffer->GetRow(rowIds[cursor]);
    for (int32_t i = 0; i < columnCount; ++i) rowStores[static_cast<size_t>(i)].Assign(row[i]);
    return 1;
}

int32_t SQLRSPrepare::DoSkipRows(int32_t rows) {
    if (setComplete == 0) {
        const int32_t skipped = child->SkipRows(rows);
        if (skipped < rows) {
            setComplete = 1;
            return skipped;
        }
        // The skipped rows never reach the buffer. After a skip of 3 out of 10 rows it holds 7,
        // and as `firstFetch` is still set after DoExec, the next fetch gives the child's fourth
        // row.
        ReadSet();
        return rows;
    }
    int32_t skipped = 0;
    while (skipped < rows && Advance()) ++skipped;
    return skipped;
}

void SQLRSPrepare::Empty() {
    rowIds.clear();
    cursor = 0;
    // There is no buffer until DoPrepare has run.
    if (buffer) buffer->Reset();
}

void SQLRSPrepare::DoBreak() {
    Empty();
    child->Break();
}

void SQLRSPrepare::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSPrepare(" << sql_endl << sql_indent << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSPrepare::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

SQLRowSource* SQLRSPrepare::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    // A child that answers another node may have deleted itself, as a step that leaves the tree
    // does, so the old pointer is released and not destroyed a second time.
    if (SQLRowSource* optimized = child->Optimize(hints, enclosing); optimized != child.get()) {
        (void)child.release();
        child.reset(optimized);
    }
    if (child->RowSetIsPrepared() == 0) return this;
    // A second buffer over a prepared row set would add nothing. The caller owns the answered
    // child and must drop its pointer to this node.
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

// This call and those below it up to CombineJoin are not expected here: the node takes no part in
// pushing, pulling or combining.
SQLRowSource* SQLRSPrepare::PushFilter(SQLSearchCondPtr, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSPrepare", "PushFilter");
}

SQLRowSource* SQLRSPrepare::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSPrepare", "PullFilter");
}

SQLRowSource* SQLRSPrepare::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSPrepare", "PullNullify");
}

int32_t SQLRSPrepare::PushSort(SQLSortSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSPrepare", "PushSort");
}

SQLRowSource* SQLRSPrepare::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSPrepare", "PushGroup");
}

SQLRowSource* SQLRSPrepare::PushProject(SQLRSSCValueExprRefPtrList&, int32_t&) {
    sql_unexpected_message("SQLRSPrepare", "PushProject");
}

int32_t SQLRSPrepare::RowSetIsPrepared() {
    sql_unexpected_message("SQLRSPrepare", "RowSetIsPrepared");
}

SQLRowSource* SQLRSPrepare::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*, int32_t&) {
    sql_unexpected_message("SQLRSPrepare", "CombineJoin");
}

SQLRowSource* SQLRSPrepare::Simplify(SQLRSSimplifyInfo* info) {
    sql_simplify_child(child, info);
    return this;
}

}  // namespace tarv
