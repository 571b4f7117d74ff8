// The sort operator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/exec/rowsource/sorted_buffer.h"
#include "sql/wire/sort_keys.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLVSBuffer;

/// Writes "SortSpec(" the column, "language=" and the language when there is one, "ASCENDING" or "DESCENDING"
/// and ")" to the SQL trace.
void sql_print_sort_spec(const SQLSortSpec& specification);

/// Delivers the child's rows ordered by its keys, most significant first. It reads the whole input at the first
/// fetch after an execution into two value-store buffers (the key columns, and the others) and an index in key
/// order, and then hands the rows out in that order. Rows with equal keys come out as a binary insertion puts
/// them: each new one in front of the equal entry that the search meets first. Before it runs, the optimiser offers
/// the keys to the child; a child that sorts by itself takes them, and the sort leaves the tree.
class SQLRSSort : public SQLRowSource {
public:
    /// A key on a column that an earlier key names is dropped. `nullsAfterData` 1 puts NULL above every value.
    SQLRSSort(std::unique_ptr<SQLRowSource> child, SQLSortSpecList keys, int32_t nullsAfterData);
    ~SQLRSSort() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLSortSpecList& GetKeys() const { return keys; }
    int32_t GetNullsAfterData() const { return nullsAfterData; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;

    /// The parent's record goes to the child with the sort's key columns added, which the child keeps.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override;
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return 1; }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;

    int32_t GetRSType() override { return kRSSort; }
    /// Trees with a sort cannot be cloned: "QP000" (215).
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    static int CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context);
    static void PrefetchRow(const SQLBufferHandle& key, int stage, void* context);
    /// Reads the whole input into the buffers and the index.
    void Fill();
    void Empty();

    std::unique_ptr<SQLRowSource> child;
    SQLSortSpecList keys;
    int32_t nullsAfterData;
    std::vector<SQLValueStore> outputs;
    std::vector<int32_t> keyColumns;
    std::vector<const SQLValueStore*> keySources;
    std::vector<int32_t> otherColumns;
    std::vector<const SQLValueStore*> otherSources;
    std::unique_ptr<SQLVSBuffer> keyBuffer;
    // The index orders rows by their number in the input; these give each number's rows in the two buffers, and
    // where they stand while every row is in memory.
    std::vector<int64_t> keyRowIds;
    std::vector<int64_t> otherRowIds;
    std::vector<const SQLValueStore*> keyRowsInMemory;
    std::vector<const SQLValueStore*> otherRowsInMemory;
    std::unique_ptr<SQLVSBuffer> otherBuffer;
    SQLSortKeys comparison;
    std::unique_ptr<SQLSortedBuffer> index;
    std::unique_ptr<SQLSortedBufferIterator> cursor;
    bool fillPending = false;
};

}  // namespace tarv
