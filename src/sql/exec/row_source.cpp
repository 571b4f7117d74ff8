/*
 * Runs the common life cycle of the operators in an execution tree. The public methods add
 * tracing, state changes, the row limit and the deadline, and leave the real work to the Do hooks
 * of the derived operators. A tree is simplified, prepared, attached to a session, executed and
 * then fetched from; Break takes it back to attached and Close to prepared. The rewriting methods
 * have defaults that decline, so an operator overrides just the rewrites it supports. Helpers at
 * the end replace inputs, join conditions and manage the scopes that expressions bind to.
 */
#include "sql/exec/row_source.h"

#include <algorithm>
#include <new>
#include <string>

#include "env/time/clock.h"
#include "ipc/combo.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/session_visitors.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"
#include "util/process_state.h"

namespace tarv {

namespace {

constexpr int32_t kQueryTimeOut = 313;
constexpr int32_t kSQLTraceColumnDescriptors = 0x100;

uint32_t& operator_counter() {
    static uint32_t& counter = forgettable(*new uint32_t(0));
    return counter;
}

SQLLogger& logger() {
    return SQLLogger::Instance();
}

bool tracing_calls() {
    return logger().Traces(kSQLTraceCalls);
}

// The text of the exception in flight, for the trace.
std::string current_failure() {
    try {
        // Rethrowing lets the handlers below tell the exception's type. It needs an exception in
        // flight: called outside a catch block, this would end the process.
        throw;
    } catch (const SQLException& error) {
        return error.GetMessage();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// The numbers start at 1, follow the order of construction and tell the operators apart in the
// trace.
SQLRowSource::SQLRowSource() : number(++operator_counter()) {
    if (tracing_calls()) {
        WriteTag();
        logger() << "SQLRowSource constructor" << sql_endl;
    }
}

SQLRowSource::~SQLRowSource() {
    if (tracing_calls()) {
        WriteTag();
        logger() << "SQLRowSource destructor" << sql_endl;
    }
}

void SQLRowSource::WriteTag() const {
    if (logger().GetFlags() == 0) return;
    logger() << (ipc_is_combo_driver() ? "[s" : "[") << number << "]";
}

void SQLRowSource::WriteTrace(std::string_view text) const {
    WriteTag();
    logger() << text << sql_endl;
}

// A node is visited before its children, whereas expressions let their operands go first.
void SQLRowSource::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
    AcceptChildren(visitor);
}

// Simplify and Optimize may each answer a different root, so every step goes on with the answer of
// the one before. The caller must use the returned pointer from then on, not the node it called.
SQLRowSource* SQLRowSource::SimplifyTree() {
    SQLRowSource* tree = Simplify(nullptr);
    if (logger().Traces(kSQLTraceExecTrees)) {
        logger() << "SQL execution tree after simplification:" << sql_endl;
        tree->PrintColumnDescriptors();
    }
    SQLRowSource* result = tree->Optimize(nullptr, nullptr);
    result->OptimizeNode();
    return result;
}

void SQLRowSource::Prepare(SQLRSPrepareInfo& info) {
    Trace("SQLRowSource::Prepare()");
    try {
        DoPrepare(info);
    } catch (...) {
        Trace("SQLRowSource::Prepare() failed");
        throw;
    }
    // Reached only after DoPrepare returned, so a failed preparation leaves the earlier state.
    state = kPrepared;
}

void SQLRowSource::Attach(int32_t session) {
    // The guard keeps the text from being built while calls are not traced.
    if (tracing_calls()) WriteTrace("SQLRowSource::Attach(SessionId = " + std::to_string(session) + ")");
    try {
        SQLAttachVisitor attach(session);
        Accept(attach);
    } catch (...) {
        Trace("SQLRowSource::Attach failed (" + current_failure() + ")");
        try {
            // The attach may have stopped halfway with some nodes already attached, so the detach
            // walks the whole tree.
            SQLDetachVisitor detach;
            Accept(detach);
        } catch (...) {
            // The attach's failure is the one to report.
        }
        // The inner handler has ended here, so this rethrows the attach's exception even if the
        // detach threw one too.
        throw;
    }
    Trace("SQLRowSource::Attach succeeded");
    state = kAttached;
}

int32_t SQLRowSource::NumResultCols() {
    return DoNumResultCols();
}

ColumnDescriptor* SQLRowSource::GetColumnDescriptor(int32_t column) {
    return DoGetColumnDescriptor(column);
}

SQLValueStore* SQLRowSource::GetValueStoreAddr(int32_t column) {
    return DoGetValueStoreAddr(column);
}

void SQLRowSource::SetMaxRows(int32_t rows) {
    if (tracing_calls()) WriteTrace("SQLRowSource::SetMaxRows(" + std::to_string(rows) + ")");
    // The limit is kept on this node and passed to its own hook, while the deadline and the buffer
    // size are taken through the tree by visitors.
    maxRows = rows;
    DoSetMaxRows(rows);
}

void SQLRowSource::SetTimeOut(int64_t deadline) {
    if (tracing_calls()) WriteTrace("SQLRowSource::SetTimeOut(" + std::to_string(deadline) + ")");
    SQLSetTimeOutVisitor visitor(deadline);
    Accept(visitor);
}

void SQLRowSource::SetBufferSize(int32_t rows) {
    if (tracing_calls()) WriteTrace("SQLRowSource::SetBufferSize(" + std::to_string(rows) + ")");
    SQLRSSetBufferSizeVisitor visitor(rows);
    Accept(visitor);
}

int32_t SQLRowSource::Exec() {
    Trace("SQLRowSource::Exec()");
    try {
        DoExec();
    } catch (const SQLException& error) {
        Trace("SQLRowSource::Exec() failed " + std::to_string(error.GetNativeError()) + " '" + error.GetMessage() +
              "' " + error.GetSQLState());
        throw;
    } catch (...) {
        Trace("SQLRowSource::Exec() failed");
        throw;
    }
    Trace("SQLRowSource::Exec() succeeded");
    // Counting starts over with each execution, so the row limit applies afresh.
    rowCount = 0;
    state = kExecuted;
    return 0;
}

void SQLRowSource::CheckTimeOut() {
    // A deadline of 0 means none. It is a point in time and not a duration, and it is still met
    // when the clock equals it: with 100, a check at 100 passes and one at 101 throws.
    if (timeOut == 0 || al_now() <= timeOut) return;
    Trace("Reached TimeOut value: no row");
    throw SQLExQDMError(kQueryTimeOut);
}

// A negative limit means no limit and gives -1. With a limit of 10, 4 counted rows leave 6; a
// count beyond the limit gives 0, never a negative number that would read as unlimited.
int32_t SQLRowSource::RowsLeft() const {
    return maxRows < 0 ? -1 : std::max(maxRows - rowCount, 0);
}

int32_t SQLRowSource::Fetch() {
    // Every row of every operator comes through here: most are watched by nothing and need no more. A row whose call
    // was not traced is not either, so that the trace never shows a row without its call.
    return FetchInline();
}

int32_t SQLRowSource::WatchedFetch() {
    Trace("SQLRowSource::Fetch()");
    // The deadline comes before the limit, so a late call throws even when no row is left to give.
    // At the limit, DoFetch is not called at all.
    CheckTimeOut();
    if (RowsLeft() == 0) {
        Trace("Reached MaxRows value " + std::to_string(maxRows) + ": no row");
        return 0;
    }
    int32_t result;
    try {
        result = DoFetch();
    } catch (...) {
        Trace("SQLRowSource::Fetch() failed");
        throw;
    }
    if (tracing_calls()) WriteRow(result);
    ++rowCount;
    return result;
}

void SQLRowSource::WriteRow(int32_t result) {
    WriteTag();
    if (result == 0) {
        logger() << "No rows" << sql_endl;
        return;
    }
    logger() << "Row: " << sql_endl << sql_indent;
    const int32_t columns = NumResultCols();
    for (int32_t i = 0; i < columns; ++i) {
        logger() << i << ":";
        GetValueStoreAddr(i)->Print();
        logger() << sql_endl;
    }
    logger() << sql_unindent;
}

int32_t SQLRowSource::SkipRows(int32_t rows) {
    if (tracing_calls()) WriteTrace("SQLRowSource::SkipRows(" + std::to_string(rows) + ")");
    // The deadline is checked even when `rows` is zero or negative; such a call then answers 0
    // without reaching the node.
    CheckTimeOut();
    int32_t skipped = 0;
    if (rows > 0) {
        try {
            skipped = SkipWithin(rows);
        } catch (...) {
            Trace("SQLRowSource::SkipRows() failed");
            throw;
        }
    }
    if (tracing_calls()) WriteTrace("Skipped: " + std::to_string(skipped));
    return skipped;
}

int32_t SQLRowSource::SkipWithin(int32_t rows) {
    // Skipped rows belong to the set that the row limit bounds, however the node skips them.
    const int32_t left = RowsLeft();
    // With 6 rows left under the limit, a request for 20 is cut to 6; without a limit it stays 20.
    const int32_t wanted = left < 0 ? rows : std::min(rows, left);
    if (wanted == 0) return 0;
    const int32_t native = DoSkipRows(wanted);
    // Zero or more is the number of rows the node skipped by itself, which must be counted here. A
    // negative answer sends the request to the loop below, which fetches row by row until enough
    // are skipped or Fetch answers 0.
    if (native >= 0) {
        rowCount += native;
        return native;
    }
    int32_t skipped = 0;
    while (skipped < rows && Fetch() != 0) ++skipped;
    return skipped;
}

void SQLRowSource::Break() {
    Trace("SQLRowSource::Break()");
    DoBreak();
    // The session stays attached, so the tree can be executed again without another Attach.
    state = kAttached;
}

void SQLRowSource::Close() {
    Trace("SQLRowSource::Close()");
    try {
        SQLDetachVisitor detach;
        Accept(detach);
    } catch (...) {
        // Only traced, on purpose: Close never throws, so that it can end a tree on any path, an error path too.
        Trace("SQLRowSource::Close() failed");
    }
    // Set even after a failed detach, so a closed tree must be attached again before it is
    // executed.
    state = kPrepared;
}

void SQLRowSource::PrintColumnDescriptors() {
    SQLLogger& log = logger();
    if (log.GetFlags() == 0) return;
    WriteTag();
    if (log.Traces(kSQLTraceColumnDescriptors)) {
        log << "Column descriptors:" << sql_endl << sql_indent;
        const int32_t columns = NumResultCols();
        for (int32_t i = 0; i < columns; ++i) {
            log << i << ": ";
            GetColumnDescriptor(i)->Print();
            log << sql_endl;
        }
        log << sql_unindent;
    }
    // The tree is printed under any trace flag, while the descriptors need their own.
    Print();
}

SQLRowSource* SQLRowSource::Optimize(const SQLHints*, SQLEnclosingCondList*) {
    return this;
}

void SQLRowSource::OptimizeNode() {}

void SQLRowSource::PushHints(const SQLHints*) {}

// Declines by handing the condition back through `rest`, which then owns it; the caller must keep
// applying it above this node.
SQLRowSource* SQLRowSource::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    rest = std::move(condition);
    return this;
}

// An empty condition tells the caller that this node has none to give up. A condition passed in is
// dropped.
SQLRowSource* SQLRowSource::PullFilter(SQLSearchCondPtr& condition) {
    condition.reset();
    return this;
}

SQLRowSource* SQLRowSource::PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& condition) {
    columns.clear();
    condition.reset();
    return this;
}

int32_t SQLRowSource::PushSort(SQLSortSpecList&, int32_t&) {
    return 0;
}

// `ok` 0 tells the caller that the grouping was not taken over and must still be done above.
SQLRowSource* SQLRowSource::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t& ok) {
    ok = 0;
    return this;
}

SQLRowSource* SQLRowSource::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    // The projection stays above this node and reads its result columns.
    distinct = 0;
    // The caller's list is replaced by one reference per result column: for a node with three
    // columns, references to columns 0, 1 and 2 in that order.
    projection.clear();
    const int32_t columns = NumResultCols();
    for (int32_t i = 0; i < columns; ++i) {
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, i, *GetColumnDescriptor(i)));
    }
    return this;
}

int32_t SQLRowSource::RowSetIsPrepared() {
    return 0;
}

SQLRowSource* SQLRowSource::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*,
                                        int32_t& combined) {
    combined = 0;
    return this;
}

// This and the next two have no neutral answer to give, so asking a node that does not override
// them raises an exception.
SQLRowSource* SQLRowSource::CreateLeftOuterJoin(int32_t, SQLRowSource*&, SQLSearchCondPtr&, int32_t&) {
    sql_unexpected_message("CreateLeftOuterJoin(SQLRSFetch*)");
}

SQLRowSource* SQLRowSource::CreateJoin(int32_t, SQLRowSource*&, SQLSearchCondPtr&, int32_t&) {
    sql_unexpected_message("CreateJoin(SQLRowSource*)");
}

SQLRowSource* SQLRowSource::CreateConstLeftOuterJoin(SQLSearchCondPtr&) {
    sql_unexpected_message("CreateConstLeftOuterJoin()");
}

// Null means that the two inputs were not combined.
SQLRowSource* SQLRowSource::CombineUnion(SQLRowSource*, int32_t) {
    return nullptr;
}

SQLRowSource* SQLRowSource::CombineUnionWith(SQLRowSource*, int32_t) {
    return nullptr;
}

// The old pointer is released and not deleted, because the answer may hold the old node as its own
// child. The same node as answer must leave early, or it would be needlessly taken out and put
// back.
void sql_replace_input(std::unique_ptr<SQLRowSource>& input, SQLRowSource* answer) {
    if (answer == input.get()) return;
    (void)input.release();
    input.reset(answer);
}

// No conjuncts give null, meaning no condition; a single one is passed on unwrapped; two or more
// are put under one AND.
SQLSearchCondPtr sql_conjunction(pSQLRSSCSearchCondList conjuncts) {
    if (conjuncts.empty()) return nullptr;
    if (conjuncts.size() == 1) return std::move(conjuncts.front());
    return std::make_unique<SQLRSSCAnd>(std::move(conjuncts));
}

void sql_unexpected_message(std::string_view owner, std::string_view message) {
    std::string text(owner);
    text += "::";
    text += message;
    sql_unexpected_message(text);
}

// Never returns normally. The methods above that end in this call without a return statement rely
// on that.
void sql_unexpected_message(std::string_view text) {
    std::string message = "Unexpected message ";
    message += text;
    SQLLogger& log = logger();
    if (log.GetFlags() != 0) log << message << sql_endl;
    throw SQLExInvalidExecTree(std::move(message));
}

// Opens a scope in which expressions bind to the columns of `source`, with the store of column i
// at position i. The expressions must be bound while this object lives.
SQLRSPrepareLevel::SQLRSPrepareLevel(SQLRSPrepareInfo& info, SQLRowSource& source) : info(info) {
    const int32_t columns = source.NumResultCols();
    SQLPrepareContext::Stack::Buffer stores;
    stores.reserve(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) stores.push_back(source.GetValueStoreAddr(i));
    info.GetStack().PushBuffer(std::move(stores));
    info.GetStack().PushRowSource(&source);
}

// Undoes the two pushes in reverse order, also when binding an expression throws. Levels must
// therefore end in the opposite order of their making, or a scope of another level would be
// popped.
SQLRSPrepareLevel::~SQLRSPrepareLevel() {
    info.GetStack().PopRowSource();
    info.GetStack().Pop();
}

}  // namespace tarv
