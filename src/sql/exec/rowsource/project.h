// The projection: result columns computed by value expressions over the rows of the child.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

class SQLSortedBuffer;
class SQLVSBuffer;
struct SQLBufferHandle;
struct SQLSortedEntry;

/// Evaluates its expressions over every row of its child and offers their values as its result columns; with
/// DISTINCT it delivers each distinct row once, keeping the rows it has delivered in a row buffer that spills to a
/// temporary file. Each execution starts with no rows seen. The projection owns its child and its expressions.
class SQLRSProject : public SQLRowSource {
public:
    SQLRSProject(std::unique_ptr<SQLRowSource> child, SQLRSSCValueExprRefPtrList projection, int32_t distinct);
    ~SQLRSProject() override;

    SQLRowSource& GetChild() { return *child; }
    const SQLRSSCValueExprRefPtrList& GetProjection() const { return projection; }
    int32_t IsDistinct() const { return distinct; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// Drops the columns that the parent does not ask for (none with DISTINCT or without a record) and asks the
    /// child for what the kept expressions read.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;

    int32_t GetRSType() override { return kRSProject; }

    /// Hands the projection to the child and leaves the tree when the child's columns are already the result.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override { child->PushHints(hints); }
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    /// Passes a sort on plain columns to the child; a sort on a computed column stays above.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    /// The projection stays: the caller reads its result columns.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return child->RowSetIsPrepared() != 0 ? 1 : 0; }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    /// The projection's child takes the join when the projection leaves the tree; otherwise the join stays above.
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override;
    /// The copy of a projection extension is a plain projection over the same complete list.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    /// Column references to the child's first `passThrough` columns, then `further`.
    SQLRSProject(std::unique_ptr<SQLRowSource> child, int32_t passThrough, SQLRSSCValueExprRefPtrList further);

    void DoPrepare(SQLRSPrepareInfo& info) override;
    int32_t DoNumResultCols() override { return static_cast<int32_t>(projection.size()); }
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override;
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;
    /// Without DISTINCT the child gets the limit too. With DISTINCT the projection keeps it alone: the child's
    /// duplicates must not use it up.
    void DoSetMaxRows(int32_t rows) override;
    void DoExec() override;
    int32_t DoFetch() override;
    /// With DISTINCT -1, so that the base skips by fetching and duplicates are not counted.
    int32_t DoSkipRows(int32_t rows) override;
    void DoBreak() override;
    void Print() override;
    void AcceptChildren(SQLVisitor& visitor) override;

    /// The lines of the dump after the caller's own.
    void PrintBody();

    std::unique_ptr<SQLRowSource> child;
    SQLRSSCValueExprRefPtrList projection;

private:
    /// The rows delivered so far, and the current row's stores, as the comparison of the index sees them.
    struct CompareData {
        SQLVSBuffer* store = nullptr;
        int32_t columns = 0;
        const std::vector<SQLValueStore*>* current = nullptr;
        int64_t lastAdded = -1;  // the stored copy of the current row, while it is inserted
    };

    static int CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* data);
    /// Whether the current row was delivered before; remembers it when not.
    bool SeenBefore();
    void ForgetRows();

    int32_t distinct;
    std::vector<SQLValueStore*> resultStores;
    std::vector<ColumnDescriptor> descriptorCopies;
    std::unique_ptr<SQLVSBuffer> rowStore;
    std::unique_ptr<SQLSortedBuffer> rowIndex;
    CompareData compareData;
};

/// A projection whose first n result columns are the child's first n columns unchanged, followed by further
/// expressions.
class SQLRSProjectExtension : public SQLRSProject {
public:
    SQLRSProjectExtension(std::unique_ptr<SQLRowSource> child, int32_t passThrough,
                          SQLRSSCValueExprRefPtrList expressions);

    int32_t GetPassThrough() const { return passThrough; }
    /// Keeps every column; when the parent asks for none of the extension columns, the extension deletes itself
    /// and answers its child, the leaf whose columns it passed through. Without a record it stays.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSProjectExtension; }

protected:
    void Print() override;

private:
    int32_t passThrough;
};

}  // namespace tarv
