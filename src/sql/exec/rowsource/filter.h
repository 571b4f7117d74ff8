// The filter: the rows of the child for which a search condition is TRUE.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/row_source.h"

namespace tarv {

/// Passes on the child's rows for which its condition is TRUE and drops those for which it is FALSE or UNKNOWN.
/// Its result columns are the child's. It owns both; either may be null while the optimiser takes it apart.
class SQLRSFilter : public SQLRowSource {
public:
    SQLRSFilter(std::unique_ptr<SQLRowSource> child, SQLSearchCondPtr condition);
    ~SQLRSFilter() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLRSSCSearchCond& GetCondition() const { return *condition; }
    /// Hands the condition over: the filter has none until SetCondition gives it one again.
    SQLSearchCondPtr TakeCondition() { return std::move(condition); }
    void SetCondition(SQLSearchCondPtr replacement) { condition = std::move(replacement); }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    /// 1 when the condition cannot be TRUE with those columns NULL; else the child's answer.
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// Asks the child for every column that the condition reads, in every language, and hands it the parent's
    /// record.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSFilter; }

    /// Optimises the child under its condition, then hands the condition down; the filter leaves the tree when the
    /// child took all of it.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override { child->PushHints(hints); }
    /// Takes every condition: what the child leaves is ANDed to its own.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    /// Hands over its condition and leaves the tree.
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    /// Lets the grouping below it when the condition reads grouping columns only.
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Asks the child for the projection and the columns that the condition reads.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return child->RowSetIsPrepared() != 0 ? 1 : 0; }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// A join is built through the filter only when the child takes the whole condition.
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override;
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    void DoPrepare(SQLRSPrepareInfo& info) override;
    int32_t DoNumResultCols() override;
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override;
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;
    /// The child does not get the limit: it cannot tell which of its rows pass.
    void DoSetMaxRows(int32_t) override {}
    void DoExec() override;
    int32_t DoFetch() override;
    /// -1: the base skips by fetching, so that only rows that pass are counted.
    int32_t DoSkipRows(int32_t) override { return -1; }
    /// The child's Break, then the condition's Reset, so that the next execution starts fresh.
    void DoBreak() override;
    void Print() override;
    void AcceptChildren(SQLVisitor& visitor) override;

private:
    /// The child's answer in its place.
    void Replace(SQLRowSource* answer);
    /// Pushes the condition into the child; true when the child took all of it.
    bool HandDown();

    std::unique_ptr<SQLRowSource> child;
    SQLSearchCondPtr condition;
    /// Whether the condition is the same for the whole execution, which Prepare works out.
    bool fixed = false;
    /// Whether this execution decides a fixed condition once: not while the calls are traced, whose trace tells of
    /// every row that the condition rejects.
    bool decide_once = false;
    enum Verdict : int32_t { kUndecided, kPassesAll, kRejectsAll };
    Verdict verdict = kUndecided;  // of a fixed condition, in this execution
};

}  // namespace tarv
