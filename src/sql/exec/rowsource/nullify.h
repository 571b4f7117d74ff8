// The nullify step: the rows of the child, with some columns NULL where a condition does not hold.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// Passes on every row of its child; in each row for which its condition is not TRUE the listed columns are NULL.
/// It is what an outer join leaves above a combined node when a filter of the NULL-extended side cannot stay
/// inside it: a row that fails the filter keeps its row, with that side NULL. Its columns and their descriptors are
/// the child's. It runs only here: it has no token string and cannot be copied.
class SQLRSNullify : public SQLRowSource {
public:
    SQLRSNullify(std::unique_ptr<SQLRowSource> child, SQLColumnIdList columns, SQLSearchCondPtr condition);
    ~SQLRSNullify() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLColumnIdList& GetColumnIds() const { return columnIds; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override { child->PushHints(hints); }
    /// A conjunct that no nullified row can satisfy makes the step needless: it leaves the tree and the child gets
    /// that conjunct with its condition. Otherwise conjuncts on other columns go to the child.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    /// Hands over its columns and condition and leaves the tree.
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return child->RowSetIsPrepared() != 0 ? 1 : 0; }
    /// 0: a nullify step is never part of a combined node.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    int32_t GetRSType() override { return kRSNullify; }
    /// "QP000" 215: a tree that holds a nullify step cannot be copied.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    void DoPrepare(SQLRSPrepareInfo& info) override;
    int32_t DoNumResultCols() override { return child->NumResultCols(); }
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;
    void DoSetMaxRows(int32_t rows) override { child->SetMaxRows(rows); }
    void DoExec() override;
    int32_t DoFetch() override;
    /// Skipped rows are not evaluated.
    int32_t DoSkipRows(int32_t rows) override { return child->SkipRows(rows); }
    void DoBreak() override;
    void Print() override;
    void AcceptChildren(SQLVisitor& visitor) override;

private:
    /// The nullified columns as ranges of consecutive numbers.
    SQLColumnRanges Ranges() const;
    bool Lists(int32_t column) const;
    /// Gives up child and condition, deletes itself and answers the child.
    SQLRowSource* Leave();

    std::unique_ptr<SQLRowSource> child;
    SQLColumnIdList columnIds;
    SQLSearchCondPtr condition;
    std::vector<SQLValueStore> nullStores;
    std::vector<int32_t> arrayLengths;
    std::vector<SQLValueStore*> outputStores;
    std::vector<SQLValueStore*> listedChildStores;
    bool firstRow = false;
};

}  // namespace tarv
