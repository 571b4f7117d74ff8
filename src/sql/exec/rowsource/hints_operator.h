// The operator that carries a plan node's statement hints to the optimiser.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/hints.h"
#include "sql/exec/row_source.h"

namespace tarv {

/// Wraps the row source of a plan node that has hints, with a copy of them. While the tree runs it is transparent:
/// every execution call goes to the child, whose result columns are its own.
class SQLRSHints : public SQLRowSource {
public:
    SQLRSHints(std::unique_ptr<SQLRowSource> child, const SQLHints& hints);
    ~SQLRSHints() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLHints& GetHints() const { return hints; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// The parent's record goes to the child unchanged: its columns are this operator's.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSHints; }

    /// Optimises the child under the hints, gives it its own hints and leaves the tree.
    SQLRowSource* Optimize(const SQLHints* from_above, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override;
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return child->RowSetIsPrepared() != 0 ? 1 : 0; }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    /// `DoFetch` answers 1 for any row of the child.
    SQL_ROW_SOURCE_OPERATIONS;

private:
    SQLHints hints;
    std::unique_ptr<SQLRowSource> child;
};

}  // namespace tarv
