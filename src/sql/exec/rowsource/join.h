// The two-way join of row sources, run as nested loops.
#pragma once

#include <memory>
#include <vector>

#include "sql/base/value_types.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/row_source.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

class SQLParameter;
class SQLVSBuffer;

/// Joins two row sources: the output row is the left child's columns (0 to L-1) followed by the right child's
/// (L to L+R-1). Inner and left joins re-execute the right child once per left row, right joins the left child
/// once per right row, with the driving row's values in the outer-reference parameters; an outer join that finds
/// nothing for a driving row yields it once with the other side NULL. A full join reads the right child once per
/// execution into a row buffer (spilling to a temporary file past `tarv_sql_cacherows` rows) and scans it for
/// every left row; the right rows that matched none come last, with the left side NULL.
class SQLRSJoin : public SQLRowSource {
public:
    /// Takes ownership of the children and of `condition`, which may be null: every pair of rows then matches.
    SQLRSJoin(int32_t join_type, std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right,
              SQLSearchCondPtr condition);
    ~SQLRSJoin() override;

    int32_t GetJoinType() const { return join_type_; }
    SQLRowSource& Left() const { return *left_; }
    SQLRowSource& Right() const { return *right_; }
    SQLRSSCSearchCond* Condition() const { return condition_.get(); }

    /// Feeds `parameter`, before each execution of the inner child, with the value of joined column `column` of
    /// the driving child. The join owns the parameter.
    void AddOuterReference(int32_t column, std::unique_ptr<SQLParameter> parameter);
    /// The same with a parameter that stays its owner's.
    void AddOuterReference(int32_t column, SQLParameter& parameter);
    /// Whether the join feeds parameters of its inner child from each driving row.
    bool HasOuterReferences() const { return !parameters_.empty(); }

    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// Combines the join into one node of the database when both inputs lie there; otherwise moves its condition
    /// into the inner input, with the driving row's columns as parameters.
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) override;
    void OptimizeNode() override;
    void PushHints(const SQLHints* hints) override;
    /// Hands each conjunct to the input whose columns it reads; one that an outer join must see stays above.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    SQLRowSource* PullFilter(SQLSearchCondPtr& condition) override;
    SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) override;
    /// A sort on the driving input's columns goes to it; a full join keeps no sort below it (its unmatched right
    /// rows come after the sorted ones) and answers 0.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Hands each input the part of the projection that reads only its columns, keeping the columns that the
    /// condition and the parameters read.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    int32_t RowSetIsPrepared() override { return 0; }
    /// `flag` is the number of tables of the combined node.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// The join stays in the engine: its inputs are optimised apart, and it answers a parent that combines joins
    /// that it is not combined.
    void SkipCombining() { combining_ = false; }

    /// Splits the parent's record between the inputs at the left input's column count, after adding the columns
    /// that the condition reads and those that feed the other input's parameters; reports the joined mapping.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    int32_t GetRSType() override { return kRSJoin; }
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

protected:
    void DoPrepare(SQLPrepareContext& context) override;
    int32_t DoNumResultCols() override;
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override;
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;
    void DoSetMaxRows(int32_t rows) override;
    void DoExec() override;
    int32_t DoFetch() override;
    int32_t DoSkipRows(int32_t) override { return -1; }
    void DoBreak() override;
    void Print() override;
    void AcceptChildren(SQLVisitor& visitor) override;

private:
    void OptimizeJoin(const SQLHints* hints);
    /// The combination for a database that joins no filtered branches; the join has deleted itself.
    /// `combined` 0 when the right input refused the join, which then stays in the engine.
    SQLRowSource* CombineWithoutFilters(int32_t& combined);
    /// A parameter for driving column `column`, typed from `descriptor`, fed by the join.
    void AddParameterFor(int32_t column, const ColumnDescriptor& descriptor);
    /// Hands `condition` to the input, and keeps a filter over it with what the input leaves.
    static void PushInto(std::unique_ptr<SQLRowSource>& input, SQLSearchCondPtr condition);
    /// Traces the refusal and both inputs under the optimiser's trace flags.
    void TraceRefusal(const char* reason) const;

    enum FetchState : int32_t { kNoMoreRows = 0, kNeedDrivingRow = 1, kNoRowYet = 2, kProducedRow = 3 };

    bool IsOuter() const { return join_type_ == kJoinLeftOuter || join_type_ == kJoinRightOuter; }
    SQLRowSource& Driving() const { return join_type_ == kJoinRightOuter ? *right_ : *left_; }
    SQLRowSource& Inner() const { return join_type_ == kJoinRightOuter ? *left_ : *right_; }
    int32_t LeftCount() const { return left_->NumResultCols(); }
    int32_t RightCount() const { return right_->NumResultCols(); }
    // Typed as the joined column describes it: NULL, or an ARRAY of its depth.
    void MakeExtension(int32_t column, SQLValueStore* source);
    void NullifyExtensions(size_t first, size_t count);
    bool ConditionHolds();
    int32_t NestedLoopFetch();
    int32_t FullJoinFetch();

    int32_t join_type_;
    bool combining_ = true;
    std::unique_ptr<SQLRowSource> left_;
    std::unique_ptr<SQLRowSource> right_;
    SQLSearchCondPtr condition_;
    bool fixed_ = false;  // the condition is the same for every pair of an execution
    enum FixedVerdict : int32_t { kUndecided, kHolds, kFails };
    FixedVerdict fixed_verdict_ = kUndecided;
    bool decide_once_ = false;  // not while the calls are traced: then every pair is tried, as the trace tells
    std::unique_ptr<std::vector<ColumnDescriptor>> descriptors_;
    std::vector<SQLValueStore> extensions_;
    std::vector<SQLValueStore*> extension_sources_;
    int32_t fetch_state_ = kNoMoreRows;
    std::vector<SQLParameter*> parameters_;
    std::vector<std::unique_ptr<SQLParameter>> owned_parameters_;
    std::vector<int32_t> outer_reference_columns_;
    std::vector<SQLValueStore*> parameter_sources_;
    std::unique_ptr<SQLVSBuffer> row_buffer_;
    std::vector<SQLValueStore*> buffer_values_;
    SQLValueStore status_;
    ColumnDescriptor status_descriptor_;
};

}  // namespace tarv
