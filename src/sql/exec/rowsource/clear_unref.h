// The operator that fills the NULL columns of unreferenced rows for programs that know no NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// Passes on every row of its child, but replaces the NULLs of the columns that its operations name by the empty
/// value of the column's type: text of spaces ("Clear"), text of the unref marker ("Unref"), or either, as the
/// reference's own key columns are empty or not ("ClearUnref"). Every other column is the child's own store.
class SQLRSClearUnref : public SQLRowSource {
public:
    enum Mode : int32_t { kClear = 0, kUnref = 1, kClearUnref = 2 };

    /// One group of columns filled alike.
    struct SQLRSClearUnrefOp {
        std::vector<int32_t> columns;
        int32_t mode = kClear;
        /// The referencing key, over the child's row; present (possibly empty) in mode kClearUnref only.
        std::unique_ptr<pSQLRSSCValueExprList> foreign_key;
        /// Where each key expression leaves its value; filled at prepare.
        std::vector<SQLValueStore*> key_values;
    };
    using SQLRSClearUnrefOpList = std::vector<SQLRSClearUnrefOp>;

    /// Takes the child and the operations; `fill` is the unref marker.
    SQLRSClearUnref(std::unique_ptr<SQLRowSource> child, SQLRSClearUnrefOpList operations, char fill);
    ~SQLRSClearUnref() override;

    const SQLRSClearUnrefOpList& GetOperations() const { return operations; }
    char GetFillCharacter() const { return fill; }
    SQLRowSource& GetChild() { return *child; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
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
    int32_t GetRSType() override { return kRSClearUnref; }
    /// The operator is never copied: "QP000" (215).
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    void Apply(const SQLRSClearUnrefOp& operation);
    /// The child's row, with every operation applied to it.
    [[gnu::noinline]] int32_t FetchAndApply();
    char FillOf(const SQLRSClearUnrefOp& operation) const;
    void Fill(SQLValueStore& target, const SQLValueStore& source, const ColumnDescriptor& column, char character);

    std::unique_ptr<SQLRowSource> child;
    SQLRSClearUnrefOpList operations;
    char fill;
    int32_t column_count;
    std::vector<ColumnDescriptor> descriptors;
    std::vector<SQLValueStore> own_values;
    std::vector<SQLValueStore*> child_values;
    std::vector<SQLValueStore*> output_values;
};

}  // namespace tarv
