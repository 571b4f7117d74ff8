// The statement object: one SQL statement of a caller, prepared from a text, executed for a company number, read
// row by row and closed. Every operation answers 0 for success, 100 when there is no (more) data and -1 for an
// error, whose SQLSTATE, native error, text and line are then in the statement's diagnostic records: no exception
// leaves an operation (GetDiagRec reads the records). Statements, their caches and the per-session table belong to
// the one thread that runs the SQL engine; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sql/plan/parse/tree_data.h"
#include "sql/plan/resolution.h"
#include "sql/statement/descriptions.h"
#include "sql/statement/diagnostic_records.h"
#include "sql/statement/exec_tree_key.h"
#include "sql/statement/execution_settings.h"
#include "sql/statement/monitor_phase.h"
#include "sql/statement/parameter_entries.h"
#include "sql/statement/statement_state.h"

namespace tarv {

class SQLExecTree;
class SQLFetchProvider;
class SQLPreparedStatement;
class SQLRetrySpecList;
class SQLRoleConditionSource;
class SQLValueStore;
class SQLVTNode;
class SQLVTObject;
struct ColumnDescriptor;

/// The bits of a prepare mode that the statement reads itself; the parser reads the whole mode as its parse flags.
inline constexpr uint32_t kSQLModeAnsi = 0x10;

/// Where the statements' execution trees get their table leaves and the data permissions of the user's roles. The
/// program plugs both in at start-up; while either is missing, an execution that must build a tree fails with
/// "QP999" (native error 215). Neither is owned.
struct SQLStatementSources {
    SQLFetchProvider* fetches = nullptr;
    SQLRoleConditionSource* role_conditions = nullptr;
    /// Non-zero when a table may be read through an in-process driver's fetch factory.
    int32_t combo_allowed = 1;
};
void sql_set_statement_sources(const SQLStatementSources& sources);
const SQLStatementSources& sql_statement_sources();

/// What Prepare parses with: the statement text into the root of its plan, filling the tree data. The grammar
/// (SQLParseStatement) unless a test gives another.
using SQLStatementParser = std::unique_ptr<SQLVTObject> (*)(std::string_view text, uint32_t flags,
                                                            SQLVTreeData& tree_data);
void sql_set_statement_parser(SQLStatementParser parser);

class SQLStatement {
public:
    /// The fetch positions.
    enum FetchPosition : int32_t { kBeforeFirstRow = 1, kOnRow = 2, kAfterLastRow = 3 };
    /// The retry kinds: what SaveRetryValues recorded since the last Exec.
    enum RetryKind : int32_t { kRetryNormal = 1, kRetryValuesSaved = 2, kRetryAfterLastRow = 3 };
    /// The modes of ExecOrRetry.
    enum ExecMode : int32_t { kExecute = 1, kRetryExecute = 2 };

    /// Numbers the statement from the process-wide counter (the first is 1); state Allocated.
    SQLStatement();
    SQLStatement(const SQLStatement&) = delete;
    SQLStatement& operator=(const SQLStatement&) = delete;
    /// Gives the prepared statement back to the statement cache; a failure of the execution tree is swallowed.
    ~SQLStatement();

    /// Parses, validates and resolves `text` (or takes a prepared statement of the same text and mode from the
    /// statement cache) under the database-client transaction `session_id`; registers the statement under it.
    int32_t Prepare(const char* text, int32_t session_id, uint32_t mode);
    /// As Prepare, keeping the parameters and their bindings of a soft-closed statement.
    int32_t SoftPrepare(const char* text, int32_t session_id, uint32_t mode);
    /// Executes for company `compnr`; `rows` (may be null) gets the number of rows processed.
    int32_t Exec(uint32_t compnr, uint32_t* rows);
    int32_t Fetch();
    /// `skipped` (may be null) gets the number of rows skipped; 100 when fewer than `rows` were left.
    int32_t SkipRows(uint32_t rows, uint32_t* skipped);
    /// Ends an open cursor; the statement stays prepared.
    int32_t Break();
    /// Ends the statement's use of its prepared statement. Whatever fails on the way is recorded, and the prepared
    /// statement is released all the same.
    int32_t Close();
    /// Gives the prepared statement back to the cache, keeping text, parameters, bindings and the registration.
    int32_t SoftClose();

    /// Records the retry point of the open cursor of a query with a RETRY clause.
    int32_t SaveRetryValues();
    /// Executes again so that the cursor continues from the recorded retry point.
    int32_t Retry();

    // Binding; parameter numbers count from 0.
    int32_t BindNull(int32_t number);
    int32_t BindInteger(int32_t number, int32_t value);
    int32_t BindReal(int32_t number, double value);
    /// A day number, 1 being 1 January 0001.
    int32_t BindDate(int32_t number, int32_t day_number);
    /// Seconds since 1970, UTC; at least 0.
    int32_t BindTimestamp(int32_t number, int64_t seconds);
    /// Exactly `length` bytes, whatever they hold.
    int32_t BindString(int32_t number, const char* bytes, uint32_t length);
    int32_t BindRaw(int32_t number, const char* bytes, uint32_t length);

    // Description. The pointers handed out belong to the statement, its prepared statement or its execution tree.
    int32_t NumParameters(int32_t* count);
    int32_t GetParameterName(int32_t number, const char** name, int32_t* type);
    /// 0 query, 1 UPDATE, 2 DELETE.
    int32_t GetStatementType(int32_t* type);
    int32_t NumResultCols(int32_t* count);
    int32_t GetColumnDescriptor(int32_t column, const ColumnDescriptor** descriptor);
    int32_t GetResultColParameterName(int32_t column, const char** name, int32_t* derived);
    int32_t GetSelectStarTables(const SQLSelectStarTables** tables);
    /// Valid until the next Exec, Retry or Close.
    int32_t GetValueStoreAddr(int32_t column, SQLValueStore** store);

    /// Only for a prepared query; the size reaches the execution tree at each execution.
    int32_t SetBufferSize(int32_t buffer_size);
    /// 0 switches the transaction's time-out off for this statement; more is seconds.
    int32_t SetTimeOut(int32_t time_out);

    /// Record `record_number` of the last operation, counted from 1; 100 past the last. Every output may be null.
    int16_t GetDiagRec(int16_t record_number, char* sql_state, int32_t* native_error, char* message_text,
                       int16_t buffer_length, int16_t* text_length, int32_t* line_number) const;

    /// Reported with every table and column that the name resolution of the next prepares resolves.
    void SetWhereUsedHook(SQLWhereUsedHook hook) { where_used_hook_ = std::move(hook); }

    /// The statement id of the traces.
    uint32_t GetStatementNumber() const { return number_; }
    /// The number of the statement that created the prepared statement in use; 0 without one.
    int32_t GetQueryId() const;
    SQLStatementState GetState() const { return state_; }
    int32_t GetSessionId() const { return session_id_; }
    /// 0 for a statement without a RETRY clause, else the kind of its clause.
    int32_t GetRetrySetting() const { return retry_setting_; }
    /// The text last prepared; empty before the first prepare and after a failed re-prepare.
    const std::string& GetStatementText() const { return text_; }

    /// Soft-closes the statements that were broken off longer than the soft-close delay ago; run by every Exec.
    static void Sweep();
    /// Logs the statement cache's efficiency and destroys the cache; once, at the SQL clean-up.
    static void LogCacheEfficiency();

private:
    /// The last-use times besides the time of a Break.
    static constexpr int64_t kPreparedNotBroken = -2;
    static constexpr int64_t kNoSoftClosePending = -1;

    SQLStatementCall Call() { return {number_, state_, records_}; }
    /// The records cleared and `work` run within the monitor's `phase`. Whatever `work` lets pass, memory running
    /// out while a record's text is made among it, becomes the record of `operation`.
    template <class Work>
    int32_t Monitored(QueryPhase phase, const char* operation, Work work) {
        SQLMonitorPhase timed(number_, phase);
        records_.Clear();
        return Caught(operation, work);
    }
    template <class Work>
    int32_t Caught(const char* operation, Work work) {
        try {
            return work();
        } catch (...) {
            sql_add_exception_record(records_, operation);
            return -1;
        }
    }
    /// Executed with an open cursor; else false after adding the record of `operation`.
    bool OnOpenCursor(const char* operation);
    /// A fetch under the trace or the query monitor, or one that is not on a row of an open cursor.
    [[gnu::noinline]] int32_t WatchedFetch();
    const SQLVTreeData& TreeData() const;
    bool IsQuery() const;

    /// Prepare's and SoftPrepare's work on their own copy of the text.
    int32_t CopiedAndPrepared(const char* text, int32_t session_id, uint32_t mode, bool hard);
    int32_t doPrepare(std::string_view text, int32_t session_id, uint32_t mode, bool hard);
    void PrepareWork(std::string_view text, int32_t session_id, uint32_t mode, bool hard);
    /// Takes a prepared statement of the text and mode from the cache; makes the cache at the first prepare. The
    /// cache's copy of a text found there goes to `taken`. The text's hash, when the cache was looked into.
    std::optional<uint32_t> TakeFromCache(std::string_view text, uint32_t mode, bool hard, std::string& taken);
    /// Parses into a new prepared statement, which replaces the held one when it succeeds.
    void Parse(std::string_view text, uint32_t mode, bool hard);
    void TraceResolvedPlan(const SQLVTNode& plan) const;
    void AdoptTreeData(bool keep_parameters);

    int32_t ExecWork(uint32_t compnr, uint32_t* rows);
    /// The soft prepare of the kept text; a failure loses the text.
    int32_t PrepareAgain();
    /// False after adding the "HYS00" record.
    bool CompanyNumbersValid(uint32_t compnr);
    void SupplyOwnParameters(uint32_t compnr);
    int32_t ExecOrRetry(ExecMode mode, uint32_t* rows);
    int32_t ExecOrRetryOnce(ExecMode mode, uint32_t* rows, bool may_rebuild);
    SQLExecTreeKey MakeExecTreeKey(ExecMode mode) const;
    /// Builds the execution tree for `key`; a result other than 0 is that of a failed re-prepare.
    int32_t BuildExecTree(ExecMode mode, SQLExecTreeKey& key);
    /// The set size and the buffer size of a query; false after adding the "QP050" record.
    bool ApplyRowLimits();
    int64_t Deadline() const;
    void AfterExecution();

    void SaveRetryPoint();
    /// Gives every retry specification's parameter its saved value, through the parameter's type check.
    void AssignRetryValues();
    int32_t RetryWork();

    void LogCache(const char* text) const;
    /// Breaks an open cursor, closes an attached tree and hands the tree to the prepared statement's cache. A
    /// failure is recorded for `operation`, and the tree is then destroyed instead of cached; false after one.
    bool ShelveExecTree(const char* operation);
    /// Gives the prepared statement to the statement cache, or destroys it while the cache is disabled. The cache
    /// takes the statement's text itself when `text_goes`.
    void ReturnPreparedStatement(bool text_goes);
    /// Close's, the destructor's and a new prepare's release; false when something failed on the way.
    bool ReleaseInFull(const char* operation);
    /// The part of a soft close and a full release that hands the tree and the prepared statement back.
    bool GiveBack(const char* operation, bool text_goes);
    bool SoftCloseWork(const char* operation);
    /// The soft-close policy after a Break; false when the soft close failed.
    bool AfterBreak();
    void Unregister();

    uint32_t number_;
    FetchPosition fetch_position_ = kBeforeFirstRow;
    SQLStatementState state_ = SQLStatementState::kAllocated;
    int64_t last_use_time_ = kNoSoftClosePending;
    std::string text_;
    /// False once a failed re-prepare of a soft-closed statement lost the text.
    bool has_text_ = false;
    /// The statement cache's hash of the text, kept from its lookup for the text's return; empty when the text
    /// changed since.
    std::optional<uint32_t> text_hash_;
    std::unique_ptr<SQLPreparedStatement> prepared_;
    bool cursor_open_ = false;
    int32_t session_id_ = 0;
    bool registered_ = false;
    uint32_t mode_ = 0;
    pSQLDiagRecList records_;
    SQLParameterEntries parameters_;
    SQLStatementDescription description_;
    SQLParameter* company_parameter_ = nullptr;
    SQLParameter* language_parameter_ = nullptr;
    const std::vector<SQLParameter*>* compnr_parameters_ = nullptr;
    std::optional<SQLExecTreeKey> current_key_;
    SQLExecutionSettings settings_;
    std::unique_ptr<SQLExecTree> tree_;
    bool attached_ = false;
    SQLWhereUsedHook where_used_hook_;
    RetryKind retry_kind_ = kRetryNormal;
    SQLRetrySpecList* retry_specs_ = nullptr;
    int32_t retry_setting_ = 0;
    SQLVTNode* retry_filter_ = nullptr;
    /// The company of the last Exec, which a re-prepare after a dropped plan supplies again.
    uint32_t last_compnr_ = 0;
};

/// Takes the next number of the counter that numbers the statements, and the queries of the classic query processor,
/// as a new statement would.
uint32_t sql_statement_number_next();

/// 1 while statements are registered under the session, else 0.
int32_t sql_session_statements_first(int32_t session_id);
/// Closes every statement registered under the session, one after another, and forgets the session.
void sql_session_statements_close(int32_t session_id);

}  // namespace tarv
