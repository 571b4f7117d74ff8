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
    int32_t GetRSType() override { return kRSFilter; }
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
    std::unique_ptr<SQLRowSource> child;
    SQLSearchCondPtr condition;
};

}  // namespace tarv
