// The base of every row-source operator.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/base/logger.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/exec_tree.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/tree_lists.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLHints;
class SQLRSSimplifyInfo;

/// The kinds that `SQLRowSource::GetRSType` answers.
enum SQLRSType : int32_t {
    kRSPrepare = 0,
    kRSSort = 1,
    kRSProject = 2,
    kRSProjectExtension = 3,
    kRSGroup = 4,
    kRSFilter = 5,
    kRSNullify = 6,
    kRSJoin = 7,
    kRSCompnrJoin = 8,
    kRSCloner = 9,
    kRSCompnrTable = 10,
    kRSUnion = 11,
    kRSConstLeftOuterJoin = 12,
    kRSQDBFetch = 14,
    kRSNatFetch = 15,
    kRSNetFetch = 16,
    kRSHints = 17,
    kRSClearUnref = 18,
};

/// A node of a query's row-source tree: a leaf that reads rows, or an operator over the rows of its children.
///
/// The public operations that the statement layer and the parent operators call are fixed: each traces the call
/// (trace flag 4) and hands it to the protected operation of the same name with `Do` in front, which every class
/// answers. An operator owns its children and its expressions; it reaches its children only through their public
/// operations, so every node keeps its own state, row count and row limit. Trees are never shared: `DoClone`
/// copies one.
///
/// The row limit and the time-out are the base's: `Fetch` answers 0 once `SetMaxRows` rows have been fetched since
/// the last `Exec`, and `Fetch` and `SkipRows` throw "QP999" (313) once the deadline of `SetTimeOut` has passed on
/// the clock of `al_now`.
///
/// The optimiser's questions and messages answer here as a node that takes no part in optimising would; the
/// operators that take part replace them. A message that an operator must never receive stops the process through
/// `sql_internal_error`.
class SQLRowSource : public SQLExecTree {
public:
    enum State : int32_t { kCreated = 1, kPrepared = 2, kAttached = 3, kExecuted = 4 };

    SQLRowSource();
    ~SQLRowSource() override;

    /// The visitor's row-source visit of this node, then `AcceptChildren`. Afterwards the visitor's row-source
    /// stack holds one entry more than before: this node.
    void Accept(SQLVisitor& visitor) final;
    /// Simplifies, then optimises the tree below this root; the caller replaces its tree by the answer.
    SQLRowSource* SimplifyTree() final;
    void Prepare(SQLRSPrepareInfo& info) final;
    /// Attaches every node to the session; on a failure the whole tree is detached again and the exception goes on.
    void Attach(int32_t session) final;
    int32_t NumResultCols() final;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) final;
    SQLValueStore* GetValueStoreAddr(int32_t column) final;
    void SetMaxRows(int32_t rows) final;
    /// Every node of the tree gets the deadline; every fetch leaf passes it to its statement.
    void SetTimeOut(int64_t deadline) final;
    /// Every fetch leaf of the tree gets the size; a fetch leaf answers for itself.
    void SetBufferSize(int32_t rows) override;
    int32_t Exec() final;
    int32_t Fetch() final;
    /// As Fetch, inline, for an operator that reads every row of its child in a loop of its own.
    int32_t FetchInline() {
        if (timeOut != 0 || maxRows >= 0 || SQLLogger::Instance().Traces(kSQLTraceCalls)) [[unlikely]]
            return WatchedFetch();
        const int32_t result = DoFetch();
        ++rowCount;
        return result;
    }
    /// Skips up to `rows` rows and answers how many. Skipped rows count towards the row limit, whether the node
    /// skips them itself or by fetching.
    int32_t SkipRows(int32_t rows) final;
    void Break() final;
    /// Detaches the tree; a failure of the detach walk is traced and swallowed.
    void Close() final;
    /// The node's tag, its column descriptors with trace flag 0x100, then its `Print`.
    void PrintColumnDescriptors() final;

    /// Appends the column references of the node's expressions and of its sub-tree that `level` and `mode`
    /// select (mode 0 the outer references, mode 1 the local ones).
    virtual void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) = 0;
    /// 1 when the node certainly yields no row once the columns of `ranges` are NULL.
    virtual int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) = 0;
    /// Replaces the local column references at `level` that name one of `columns` by references to the parameter
    /// at the same position of `parameters`.
    virtual void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) = 0;

    // The optimiser. Each operation that answers a row source answers the node that takes this one's place; the
    // caller stores it over its pointer. A node that takes itself out has detached what it hands back and deleted
    // itself.
    /// The simplification pass: `info` says which of the node's columns the parent needs (null: all, and no report
    /// is wanted); the node drops what it can, asks its children for what it needs and reports its renumbering in
    /// `info`.
    virtual SQLRowSource* Simplify(SQLRSSimplifyInfo* info) = 0;
    virtual SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing);
    virtual void OptimizeNode();
    virtual void PushHints(const SQLHints* hints);
    /// What the node cannot take over comes back in `rest`.
    virtual SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest);
    virtual SQLRowSource* PullFilter(SQLSearchCondPtr& condition);
    virtual SQLRowSource* PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition);
    /// 1 when the node took the sort over; the list then belongs to it.
    virtual int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder);
    /// `ok` 1 when the node took the grouping over; both lists then belong to it.
    virtual SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok);
    /// The node rewrites `projection` into the list of its own result columns.
    virtual SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct);
    /// 1 when the node's whole row set is complete before its first row is delivered.
    virtual int32_t RowSetIsPrepared();
    virtual SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag,
                                      SQLEnclosingCondList* enclosing, int32_t& combined);
    /// `ok` 1 when a join was built; it has then taken `other` and `condition`.
    virtual SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                              int32_t& ok);
    virtual SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok);
    virtual SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition);
    /// Null when the two cannot be combined.
    virtual SQLRowSource* CombineUnion(SQLRowSource* other, int32_t all);
    virtual SQLRowSource* CombineUnionWith(SQLRowSource* other, int32_t all);

    virtual int32_t GetRSType() = 0;
    /// A deep copy of the sub-tree; `context` goes unchanged to every copy below.
    virtual std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) = 0;

    State GetState() const { return state; }
    void SetState(State to) { state = to; }
    int32_t GetMaxRows() const { return maxRows; }
    int64_t GetTimeOut() const { return timeOut; }
    void SetTimeOutValue(int64_t deadline) { timeOut = deadline; }
    int32_t GetRowCount() const { return rowCount; }
    uint32_t GetNumber() const { return number; }

    /// Writes the node's tag, "[" (or "[s" in a driver library), its number and "]", to the SQL trace.
    void WriteTag() const;

protected:
    virtual void DoPrepare(SQLRSPrepareInfo& info) = 0;
    virtual int32_t DoNumResultCols() = 0;
    virtual ColumnDescriptor* DoGetColumnDescriptor(int32_t column) = 0;
    virtual SQLValueStore* DoGetValueStoreAddr(int32_t column) = 0;
    virtual void DoSetMaxRows(int32_t rows) = 0;
    virtual void DoExec() = 0;
    /// The next row into the result value stores; non-zero when a row is there, 0 at the end.
    virtual int32_t DoFetch() = 0;
    /// Skips up to `rows` rows without delivering them and answers how many; a negative answer asks the base to
    /// skip by fetching. The base asks for no more rows than the row limit leaves and counts what was skipped.
    virtual int32_t DoSkipRows(int32_t rows) = 0;
    /// Ends the execution early and resets what the execution left behind.
    virtual void DoBreak() = 0;
    /// The node's own dump; the caller has written its tag.
    virtual void Print() = 0;
    /// Accepts the visitor on the children and expressions, then calls the visitor's operation for the class,
    /// and leaves this node on top of the visitor's row-source stack in place of its children's entries.
    virtual void AcceptChildren(SQLVisitor& visitor) = 0;

    /// Writes the tag and `text` as one line of the call trace (flag 4).
    void Trace(std::string_view text) const {
        if (SQLLogger::Instance().Traces(kSQLTraceCalls)) WriteTrace(text);
    }

private:
    void CheckTimeOut();
    /// A fetch under the call trace, a time-out or a row limit.
    [[gnu::noinline]] int32_t WatchedFetch();
    /// The rows that the limit still allows, -1 without a limit.
    int32_t RowsLeft() const;
    int32_t SkipWithin(int32_t rows);
    void WriteTrace(std::string_view text) const;
    /// The row that a fetch gave, or none, in the call trace.
    void WriteRow(int32_t result);

    State state = kCreated;
    int32_t maxRows = -1;
    int64_t timeOut = 0;
    int32_t rowCount = 0;
    uint32_t number;
};

/// Stores the answer of an optimiser message sent to `input` in its place; the old input has detached it then.
void sql_replace_input(std::unique_ptr<SQLRowSource>& input, SQLRowSource* answer);
/// None for no conjunct, the conjunct for one, their AND for more.
SQLSearchCondPtr sql_conjunction(pSQLRSSCSearchCondList conjuncts);

/// The answer to an optimiser message that the class never receives from a tree that the engine built itself:
/// "Unexpected message " with the class name, "::" and the message name. A driver's agent optimises trees rebuilt
/// from a client's token string, which may pair any operators, so the statement fails with the text
/// (SQLExInvalidExecTree) and the process goes on.
[[noreturn]] void sql_unexpected_message(std::string_view owner, std::string_view message);
/// The same with the whole text after "Unexpected message ".
[[noreturn]] void sql_unexpected_message(std::string_view text);

/// Declares, in an operator derived from `SQLRowSource`, the execution operations that it answers.
#define SQL_ROW_SOURCE_OPERATIONS                                     \
    void DoPrepare(SQLRSPrepareInfo& info) override;                  \
    int32_t DoNumResultCols() override;                               \
    ColumnDescriptor* DoGetColumnDescriptor(int32_t column) override; \
    SQLValueStore* DoGetValueStoreAddr(int32_t column) override;      \
    void DoSetMaxRows(int32_t rows) override;                         \
    void DoExec() override;                                           \
    int32_t DoFetch() override;                                       \
    int32_t DoSkipRows(int32_t rows) override;                        \
    void DoBreak() override;                                          \
    void Print() override;                                            \
    void AcceptChildren(SQLVisitor& visitor) override

/// Pushes a level of `info` with the result value stores of `source`, for the expressions that read its rows,
/// and pops it again at the end of the scope.
class SQLRSPrepareLevel {
public:
    SQLRSPrepareLevel(SQLRSPrepareInfo& info, SQLRowSource& source);
    SQLRSPrepareLevel(const SQLRSPrepareLevel&) = delete;
    SQLRSPrepareLevel& operator=(const SQLRSPrepareLevel&) = delete;
    ~SQLRSPrepareLevel();

private:
    SQLRSPrepareInfo& info;
};

}  // namespace tarv
