// The union operator.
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

class SQLVSBuffer;

/// UNION and UNION ALL: the left input's rows, then the right input's, or, once a sort has been pushed into it, the
/// two sorted inputs merged into one sorted stream. Every delivered row is copied into the union's own value stores,
/// converted to the union column's type. Without ALL a row equal to one delivered before in this execution (column by
/// column, NULL equal to NULL) is dropped, whichever input it comes from; the union then keeps its row limit itself,
/// so that dropped rows use none of it.
class SQLRSUnion : public SQLRowSource {
public:
    SQLRSUnion(std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right, int32_t all);
    ~SQLRSUnion() override;

    SQLRowSource& GetLeft() { return *left; }
    SQLRowSource& GetRight() { return *right; }
    int32_t GetAll() const { return all; }
    int32_t GetMerge() const { return merge; }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;

    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override;
    /// Nothing is pushed: the whole condition comes back.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    /// Always taken: the inputs sort themselves or get a sort of their own, and the union merges them.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Not taken: the list becomes references to the union's own columns.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override;
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// Optimises the union first, and asks the row source that takes its place, if any.
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;

    /// Hands the parent's record to both inputs, the first before the second; a union without ALL asks them for
    /// every column, since every column decides which rows are distinct.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSUnion; }
    /// A union of the inputs' copies; a pushed sort is not carried over.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    enum InputState : int32_t { kNoRow = 0, kRow = 1, kExhausted = 2 };

    void BuildDescriptors();
    void MatchFirstInput(const std::vector<int32_t>& first, const std::vector<int32_t>& second, int32_t columns);
    /// The next row of the inputs into the union's value stores; false at the end.
    bool NextRow();
    /// True when the left input's current row comes first.
    bool LeftFirst();
    void CopyRow(const std::vector<SQLValueStore*>& sources);
    /// The values of a row of the duplicate index: the delivered row buffered there, or the current row.
    const SQLValueStore* RowOf(const SQLBufferHandle& handle);
    static int CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context);
    void ForgetDeliveredRows();

    std::unique_ptr<SQLRowSource> left;
    std::unique_ptr<SQLRowSource> right;
    int32_t all;
    std::vector<ColumnDescriptor> descriptors;
    bool descriptorsBuilt = false;
    std::unique_ptr<SQLVSBuffer> delivered_rows;
    std::unique_ptr<SQLSortedBuffer> duplicate_index;
    InputState left_state = kNoRow;
    InputState right_state = kNoRow;
    std::vector<SQLValueStore> value_stores;
    std::vector<SQLValueStore*> left_stores;
    std::vector<SQLValueStore*> right_stores;
    std::optional<SQLSortSpecList> sort_specs;
    int32_t merge = 0;
    int32_t nulls_after = 0;
    int32_t prepared = 0;
};

/// The type of a union column whose inputs have these types, where a union can unite them: one type, INTEGER with
/// REAL (REAL), plain with multi-language text (multi-language); none for any other pair.
std::optional<int32_t> sql_union_type(int32_t left, int32_t right);
/// Whether the array depths of the inputs meet for a union column of `type`: the same depth, or, for multi-language
/// text, inputs that are each multi-language or plain text of one element.
bool sql_union_depths_meet(int32_t type, const ColumnDescriptor& left, const ColumnDescriptor& right);

}  // namespace tarv
