// The operator of "as prepared set": the child's whole row set is read before its first row is delivered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLVSBuffer;

/// Delivers exactly the child's rows in the child's order, but reads them all into a row buffer (which spills to a
/// temporary file) at the first fetch or skip after an execution, and serves every row from there.
class SQLRSPrepare : public SQLRowSource {
public:
    explicit SQLRSPrepare(std::unique_ptr<SQLRowSource> child);
    ~SQLRSPrepare() override;

    SQLRowSource& GetChild() { return *child; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// The parent's record goes to the child unchanged: its columns are this operator's.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSPrepare; }

    /// Leaves the tree when the optimised child delivers a prepared row set by itself.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override { child->OptimizeNode(); }
    void PushHints(const SQLHints* hints) override { child->PushHints(hints); }
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override;
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    /// `DoSkipRows`: before the set is read, the child skips; afterwards the buffered rows are passed over.
    SQL_ROW_SOURCE_OPERATIONS;

private:
    /// Buffers the child's rows up to the end of its set.
    void ReadSet();
    /// Moves to the first row after an execution, else to the next; false when there is none.
    bool Advance();
    void Empty();

    std::unique_ptr<SQLRowSource> child;
    std::vector<SQLValueStore> rowStores;
    int32_t firstFetch = 0;
    int32_t setComplete = 0;
    int32_t columnCount = 0;
    std::unique_ptr<SQLVSBuffer> buffer;
    std::vector<SQLValueStore*> childStores;
    std::vector<int64_t> rowIds;
    size_t cursor = 0;
};

}  // namespace tarv
