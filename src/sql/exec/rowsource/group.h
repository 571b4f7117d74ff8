// The grouping operator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/exec/rowsource/sorted_buffer.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLGroupKeyTable;
class SQLVSBuffer;

/// GROUP BY with COUNT(*), COUNT, SUM, AVG, MIN and MAX. At the first fetch after an execution it reads its child
/// to the end, keeping one row of key values and one row of running set-function values per group in value-store
/// buffers and an index of the groups in key order; then it delivers one row per group in that order (ascending,
/// NULL last, or as an absorbed sort says). It needs no sorted input. Without group columns there is exactly one
/// group, also for an empty input. Every non-NULL argument is counted, summed or compared; a sum of whole numbers
/// that leaves the range of its type is SQLSTATE "22003", as the database answers.
class SQLRSGroup : public SQLRowSource {
public:
    SQLRSGroup(std::unique_ptr<SQLRowSource> child, SQLRSGroupColList groupCols, SQLRSGroupSpecList groupSpecs);
    ~SQLRSGroup() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLRSGroupColList& GetGroupCols() const { return groupCols; }
    const SQLRSGroupSpecList& GetGroupSpecs() const { return groupSpecs; }
    /// The sort that the optimiser has handed over, which orders the groups, and where NULL keys go.
    void AbsorbSort(SQLSortSpecList specifications, int32_t nullsAfter);
    const std::optional<SQLSortSpecList>& GetSortSpecs() const { return sortSpecs; }

    /// The child's columns and the set functions' arguments.
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// Without group columns a row always comes, whatever the child does.
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;

    /// Optimises the child and hands it the grouping, with every grouping column among the outputs; leaves the tree
    /// when the child takes it, to the child or to a projection of its outputs over it.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override;
    /// Conjuncts on plain group columns go below the grouping; the rest comes back.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    /// Takes a sort on group columns by ordering its groups so.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Keeps only the outputs that `projection` needs, in its order, and asks the child for what they read.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t RowSetIsPrepared() override { return 1; }

    /// Drops the specifications that the parent does not ask for (none without a record) and asks the child for
    /// the grouping columns and what the kept specifications read.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSGroup; }
    /// Over a copy of the child, with copies of the arguments; an absorbed sort is not carried over.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    /// Appends an output for each grouping column that no output is.
    void AddGroupColumnsAsOutputs();

    /// One running value: a set function over an argument, or COUNT(*). AVG runs as a SUM and a COUNT.
    struct Accumulator {
        SQLRSGroupSpec::Kind kind;
        SQLRSGroupSpec::SetFunction function;
        SQLRSSCValueExpr* argument;  // null for COUNT(*)
        SQLValueStore* value;        // where the argument's value stands after Evaluate
        bool evaluates = false;      // the argument computes its value, and the accumulator before does not share it
    };

    void BuildDescriptors();
    static int CompareKeys(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context);
    const SQLValueStore& KeyValue(const SQLBufferHandle& handle, const SQLValueStore* stored, size_t column) const;
    /// Reads the whole input into the groups.
    void Fill();
    /// Reads the input into the groups found by hashing, and puts them in order at its end; true, with the groups
    /// in the ordered index, when it stopped at a row whose key cannot be hashed and which is not yet folded in.
    bool FillHashed();
    /// Puts the groups found by hashing into the ordered index, which finds every key from then on.
    void StopHashing();
    /// Inserts a group into the ordered index, where `place` says or where it belongs.
    void Index(const SQLSortedEntry& entry, const SQLSortedBuffer::Place* place = nullptr);
    void Accumulate(SQLValueStore* accumulators);
    void ProduceRow();
    void Empty();

    std::unique_ptr<SQLRowSource> child;
    SQLRSGroupColList groupCols;
    std::vector<SQLValueExprPtr> ownedExprs;
    SQLRSGroupSpecList groupSpecs;
    std::optional<SQLSortSpecList> sortSpecs;
    int32_t nullsAfterData = 1;
    std::vector<SQLValueStore> outputValues;
    std::vector<ColumnDescriptor> outputDescriptors;
    bool descriptorsBuilt = false;
    bool firstFetch = false;
    std::unique_ptr<SQLVSBuffer> keyBuffer;
    std::vector<int> keyOrder;       // per group column: 1 ascending, -1 descending, fixed at preparation
    std::vector<int32_t> outputKey;  // per output column: the group column it shows, or -1
    std::vector<SQLValueStore*> keyValues;
    std::vector<Accumulator> accumulators;
    std::unique_ptr<SQLVSBuffer> accumulatorBuffer;
    std::vector<SQLValueStore> startValues;
    std::vector<SQLValueStore> workingAccumulators;
    std::unique_ptr<SQLSortedBuffer> groups;
    std::unique_ptr<SQLGroupKeyTable> keyTable;  // where every key column holds whole numbers
    std::vector<SQLValueStore*> hashedRunning;   // per hashed group, its accumulators while the buffer keeps all rows
    std::unique_ptr<SQLSortedBufferIterator> cursor;
};

}  // namespace tarv
