// The left outer join of a single outer row whose values are fixed for one execution.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// Delivers the rows of its child (the inner side) that meet the join condition, in the child's order; when an
/// execution finds none, exactly one row whose every column is NULL. The outer row's values reach the condition as
/// parameters that the operator above sets before each execution. Every column is reported nullable.
class SQLRSConstLeftOuterJoin : public SQLRowSource {
public:
    /// Takes both; the condition may be null (every row of the child matches).
    SQLRSConstLeftOuterJoin(std::unique_ptr<SQLRowSource> child, SQLSearchCondPtr condition);
    ~SQLRSConstLeftOuterJoin() override;

    SQLRowSource& GetChild() { return *child; }
    /// Null once the optimiser has handed the condition to the child.
    SQLRSSCSearchCond* GetJoinCondition() const { return join_condition.get(); }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 0; }
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// Not combined into a database statement: the child is optimised and takes the condition as a filter, and
    /// this operator stays as the null-extending step.
    /// Asks the child for every column that the condition reads, in every language, and hands it the parent's
    /// record.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override { child->PushHints(hints); }
    /// Refuses every filter: the whole condition comes back.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// The child takes the projection, extended by the columns that the condition reads; the condition is
    /// renumbered to the child's new columns.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    /// For a join that a combined child could not take: its `Optimize` does not try to combine it again.
    void SkipCombining() { combining = false; }
    /// The combined child takes the outer join into its statement; `tables` counts the join's row of NULLs as a
    /// table of its own.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    int32_t GetRSType() override { return kRSConstLeftOuterJoin; }
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    enum FetchState : int32_t { kOver = 0, kExecuted = 1, kDelivered = 2 };

    std::unique_ptr<SQLRowSource> child;
    SQLSearchCondPtr join_condition;
    bool combining = true;
    std::unique_ptr<std::vector<ColumnDescriptor>> descriptors;
    std::vector<SQLValueStore> row_stores;
    std::vector<SQLValueStore*> child_stores;
    int32_t column_count = 0;
    int32_t fetch_state = kOver;
};

}  // namespace tarv
