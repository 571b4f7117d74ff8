/*
 * Sorts the child's rows by reading them all at the first fetch after an execution and then
 * delivering them through an ordered index. Key columns and remaining columns go to two separate
 * row buffers, so comparisons read only keys. The index holds row numbers, which lead to both
 * buffers through lists of row ids. A fetch moves the cursor and copies one row into output stores
 * laid out like the child's columns. If the child can sort by itself, Optimize removes this node
 * before any of that happens.
 */
#include "sql/exec/rowsource/sort.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

// Being marked as not returning, it lets the refused rewrites below end without a return value.
[[noreturn]] void unexpected(const char* operation) {
    sql_unexpected_message("SQLRSSort", operation);
}

/// The first key on a column wins, whatever its language and order.
SQLSortSpecList without_repeated_columns(SQLSortSpecList keys) {
    // Keys on columns 2, 0 and 2 again leave the first two.
    SQLSortSpecList kept;
    for (const SQLSortSpec& key : keys)
        if (std::ranges::none_of(kept, [&](const SQLSortSpec& k) { return k.column == key.column; }))
            kept.push_back(key);
    return kept;
}

}  // namespace

void sql_print_sort_spec(const SQLSortSpec& specification) {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SortSpec(" << specification.column << ",";
    // A negative language is left out of the dump: column 3 in ascending order prints as
    // "SortSpec(3,ASCENDING)".
    if (specification.language >= 0) log << "language=" << specification.language << ",";
    if (specification.order == 0) log << "ASCENDING";
    if (specification.order == 1) log << "DESCENDING";
    log << ")";
}

SQLRSSort::SQLRSSort(std::unique_ptr<SQLRowSource> child, SQLSortSpecList keys, int32_t nullsAfterData)
    : child(std::move(child)), keys(without_repeated_columns(std::move(keys))), nullsAfterData(nullsAfterData) {}

// The cursor walks the index and therefore goes before it.
SQLRSSort::~SQLRSSort() {
    // The index refers to the key buffer; the buffers close and remove their files.
    cursor.reset();
    index.reset();
}

void SQLRSSort::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
}

int32_t SQLRSSort::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSSort::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                    const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
}

SQLRowSource* SQLRSSort::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    if (SQLRowSource* optimized = child->Optimize(hints, enclosing); optimized != child.get()) {
        (void)child.release();
        // A child that returns another node may have deleted itself, as SQLRSProject does. Its
        // pointer is therefore released first; a reset alone would delete it again.
        child.reset(optimized);
    }
    int32_t nullOrder = 4;
    // On 0 this node stays and still sorts by `keys`, so a child that refuses must leave the list
    // as it was.
    if (child->PushSort(keys, nullOrder) == 0) return this;
    // The child sorts by itself now and owns the keys.
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

void SQLRSSort::OptimizeNode() {
    child->OptimizeNode();
}

void SQLRSSort::PushHints(const SQLHints* hints) {
    child->PushHints(hints);
}

SQLRowSource* SQLRSSort::PushFilter(SQLSearchCondPtr, SQLSearchCondPtr&) {
    unexpected("PushFilter");
}

SQLRowSource* SQLRSSort::PullFilter(SQLSearchCondPtr&) {
    unexpected("PullFilter");
}

SQLRowSource* SQLRSSort::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    unexpected("PullNullify");
}

int32_t SQLRSSort::PushSort(SQLSortSpecList&, int32_t&) {
    unexpected("PushSort");
}

SQLRowSource* SQLRSSort::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    unexpected("PushGroup");
}

SQLRowSource* SQLRSSort::PushProject(SQLRSSCValueExprRefPtrList&, int32_t&) {
    unexpected("PushProject");
}

SQLRowSource* SQLRSSort::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*, int32_t&) {
    unexpected("CombineJoin");
}

std::unique_ptr<SQLRowSource> SQLRSSort::DoClone(SQLCloneContext) {
    throw SQLException("QP000", 215, "Unexpected message SQLRSSort::DoClone");
}

// Splits the child's columns into key and other columns and builds the buffers, index and cursor.
// New parts are made in locals and moved into the members only after the buffers exist, so a
// failure up to that point leaves the former state.
void SQLRSSort::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    const int32_t columns = child->NumResultCols();
    std::vector<SQLValueStore> prepared_outputs(static_cast<size_t>(columns));
    std::vector<int32_t> key_columns, other_columns;
    std::vector<const SQLValueStore*> key_sources, other_sources;
    std::vector<const ColumnDescriptor*> key_descriptors, other_descriptors;
    SQLSortKeys order{{}, nullsAfterData != 0 ? kNullsLast : kNullsFirst};
    for (const SQLSortSpec& key : keys) {
        // The comparison sees rows of the key buffer, so a key is numbered by its place there and
        // not by its child column. With keys on columns 3 and 1 of four, the numbers are 0 and 1,
        // `keyColumns` is {3, 1} and `otherColumns` is {0, 2}.
        order.keys.push_back({static_cast<int32_t>(key_columns.size()), key.language, key.order == 1});
        key_columns.push_back(key.column);
        key_sources.push_back(child->GetValueStoreAddr(key.column));
        key_descriptors.push_back(child->GetColumnDescriptor(key.column));
    }
    for (int32_t column = 0; column < columns; ++column) {
        if (std::ranges::find(key_columns, column) != key_columns.end()) continue;
        other_columns.push_back(column);
        other_sources.push_back(child->GetValueStoreAddr(column));
        other_descriptors.push_back(child->GetColumnDescriptor(column));
    }
    auto key_buffer = std::make_unique<SQLVSBuffer>(key_descriptors);
    // When every column is a key there is nothing else to store; the null pointer is tested
    // wherever this buffer is used.
    auto other_buffer = other_columns.empty() ? nullptr : std::make_unique<SQLVSBuffer>(other_descriptors);

    cursor.reset();
    index.reset();
    outputs = std::move(prepared_outputs);
    keyColumns = std::move(key_columns);
    keySources = std::move(key_sources);
    otherColumns = std::move(other_columns);
    otherSources = std::move(other_sources);
    keyBuffer = std::move(key_buffer);
    otherBuffer = std::move(other_buffer);
    comparison = std::move(order);
    // The index keeps `this` as the context of its callbacks, so the operator must not move after
    // it is prepared.
    index = std::make_unique<SQLSortedBuffer>(&SQLRSSort::CompareRows, this, &SQLRSSort::PrefetchRow);
    // Rows with equal keys are still separate rows, and all of them have to be delivered.
    index->AllowDuplicates();
    cursor = std::make_unique<SQLSortedBufferIterator>(*index);
}

int SQLRSSort::CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context) {
    auto& sort = *static_cast<SQLRSSort*>(context);
    const auto count = sort.keyColumns.size();
    // The datum is a row number, that is a position in `keyRowIds`, and not the id given by the
    // buffer.
    const auto a_row = static_cast<size_t>(key.datum);
    const auto b_row = static_cast<size_t>(entry.key.datum);
    // These pointers are set only at the end of Fill. While rows are being inserted the list is
    // empty, and the comparison reads through the buffer.
    if (!sort.keyRowsInMemory.empty()) {
        return sql_compare_rows(std::span(sort.keyRowsInMemory[a_row], count),
                                std::span(sort.keyRowsInMemory[b_row], count), sort.comparison);
    }
    // A buffer keeps at least two rows in memory, so the first row stays while the second is read.
    const SQLValueStore* a = sort.keyBuffer->GetRow(sort.keyRowIds[a_row]);
    const SQLValueStore* b = sort.keyBuffer->GetRow(sort.keyRowIds[b_row]);
    return sql_compare_rows(std::span(a, count), std::span(b, count), sort.comparison);
}

void SQLRSSort::PrefetchRow(const SQLBufferHandle& key, int stage, void* context) {
    auto& sort = *static_cast<SQLRSSort*>(context);
    if (sort.keyRowsInMemory.empty()) return;
    const SQLValueStore* row = sort.keyRowsInMemory[static_cast<size_t>(key.datum)];
    // The first stage loads the row itself; a later one loads its text, whose address has to be
    // read from the row. These are only hints to the processor, and no result depends on them.
    if (stage == 0) {
        __builtin_prefetch(row);
    } else if (row->GetType() == QUARL_STRING || row->GetType() == QUARL_ML_STRING) {
        __builtin_prefetch(row->GetData());
    }
}

int32_t SQLRSSort::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSSort::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSSort::DoGetValueStoreAddr(int32_t column) {
    // The address stays the same from row to row because each fetch assigns into these stores. The
    // vector must not be resized between preparations.
    return &outputs[static_cast<size_t>(column)];
}

// The limit is not passed to the child, whose first rows need not be the first in order: a limit
// of 1 over 5, 2 would deliver 5 instead of 2.
void SQLRSSort::DoSetMaxRows(int32_t) {}

// Pointers into the buffers and index entries are dropped before the buffers they lead to. The
// tests allow for a call before the first preparation.
void SQLRSSort::Empty() {
    keyRowIds.clear();
    otherRowIds.clear();
    keyRowsInMemory.clear();
    otherRowsInMemory.clear();
    if (index) index->Clear();
    if (keyBuffer) keyBuffer->Reset();
    if (otherBuffer) otherBuffer->Reset();
}

void SQLRSSort::DoExec() {
    // A new execution starts from nothing, also when the last one was not broken.
    Empty();
    // Execution only starts the child; its rows are read at the first fetch.
    fillPending = true;
    child->Exec();
}

void SQLRSSort::Fill() {
    while (child->Fetch() != 0) {
        // Both buffers get one entry for each child row, so a single row number serves both id
        // lists. The id has to be in the list before the insertion below, since the comparison
        // looks it up by that number; the third row, for instance, gets number 2.
        keyRowIds.push_back(keyBuffer->Add(keySources));
        if (otherBuffer) otherRowIds.push_back(otherBuffer->Add(otherSources));
        const auto row = static_cast<int64_t>(keyRowIds.size() - 1);
        try {
            index->Insert({0, row}, {0, row});
        } catch (const SLException&) {
            sql_internal_error(__FILE__, __LINE__, "Unexpected exception");
        }
    }
    // A buffer that has sent no row to its file sends none before the next execution: its rows are read in place.
    const auto in_memory = [](SQLVSBuffer* buffer, const std::vector<int64_t>& ids,
                              std::vector<const SQLValueStore*>& rows) {
        // For a buffer with a file the list stays empty, which tells the readers to go by row id.
        // The two buffers are judged separately, so keys may be in memory while the other columns
        // are not.
        if (!buffer || buffer->TempFile()) return;
        rows.reserve(ids.size());
        for (const int64_t id : ids) rows.push_back(buffer->GetRow(id));
    };
    in_memory(keyBuffer.get(), keyRowIds, keyRowsInMemory);
    in_memory(otherBuffer.get(), otherRowIds, otherRowsInMemory);
}

int32_t SQLRSSort::DoFetch() {
    try {
        bool positioned = false;
        if (fillPending) {
            // The flag is cleared only after the whole set is read; later fetches then move on
            // from the cursor's place.
            Fill();
            fillPending = false;
            positioned = cursor->First();
        } else {
            positioned = cursor->Next();
        }
        if (!positioned) return 0;

        const auto row = static_cast<size_t>(cursor->Key().datum);
        const SQLValueStore* key_values =
            keyRowsInMemory.empty() ? keyBuffer->GetRow(keyRowIds[row]) : keyRowsInMemory[row];
        // Puts each value back in its child column: with `keyColumns` {3, 1}, the first key value
        // goes to output 3 and the second to output 1.
        for (size_t i = 0; i < keyColumns.size(); ++i)
            outputs[static_cast<size_t>(keyColumns[i])].Assign(key_values[i]);
        if (otherBuffer) {
            const SQLValueStore* other_values =
                otherRowsInMemory.empty() ? otherBuffer->GetRow(otherRowIds[row]) : otherRowsInMemory[row];
            for (size_t i = 0; i < otherColumns.size(); ++i)
                outputs[static_cast<size_t>(otherColumns[i])].Assign(other_values[i]);
        }
        return 1;
    } catch (...) {
        // A failed spill file or child ends this execution's rows; their file goes at once.
        Empty();
        fillPending = false;
        throw;
    }
}

int32_t SQLRSSort::DoSkipRows(int32_t) {
    // Skipping in the child would lose the rows it happens to deliver first, not the first ones in
    // sorted order.
    return -1;
}

void SQLRSSort::DoBreak() {
    Empty();
    fillPending = false;
    child->Break();
}

void SQLRSSort::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSSort(" << sql_endl << sql_indent;
    for (const SQLSortSpec& key : keys) {
        sql_print_sort_spec(key);
        log << sql_endl;
    }
    log << "Sorts NULLs after data: " << (nullsAfterData == 1) << sql_endl;
    log << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSSort::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

// The keys are columns of the child whatever the parent reads: without them in the usage the child could drop or
// move them under the sort.
SQLRowSource* SQLRSSort::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSSort", info, "in");
    if (info != nullptr) {
        for (const SQLSortSpec& key : keys)
            info->Usage().Add(key.column, LanguageUsage{.languages = sql_full_language_set(), .langInd = 0});
    }
    // The child works on the parent's own record. Its columns are also this node's, so the mapping
    // it writes there holds for the parent unchanged.
    sql_simplify_child(child, info);
    if (info != nullptr && !info->Mapping().empty()) {
        // After a mapping of {0, -1, 1}, a key on column 2 becomes a key on column 1.
        for (SQLSortSpec& key : keys) key.column = sql_mapped_column(info->Mapping(), key.column);
    }
    sql_trace_simplify(*this, "SQLRSSort", info, "out");
    return this;
}

}  // namespace tarv
