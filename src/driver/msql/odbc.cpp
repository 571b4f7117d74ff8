/*
 * Turns ODBC calls into functions that take the driver's own structs and answer with an int. An
 * ODBC call usually runs inside `timed`, which returns the raw code, and `checked` then makes that
 * code 0 or hands it to `msql_error`. Handles nest: environment, connection, statement, allocated
 * in that order and freed in reverse. A prepared statement goes through `msql_alloc_hstmt`,
 * `msql_parse`, the binds, `msql_execute` and `msql_fetch`, and can be closed and executed again
 * before `msql_free_hstmt`. The server slot and the versions are one per process, and nothing here
 * locks them.
 */
#include "driver/msql/odbc.h"

#include <algorithm>
#include <optional>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/msql/connection_text.h"
#include "driver/msql/settings.h"
#include "env/log/checkpoints.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// SQL Server's own attributes of a connection and a statement.
constexpr SQLINTEGER kPreserveCursors = 1204;
constexpr SQLINTEGER kPerfLog = 1212, kPerfData = 1211;
constexpr SQLINTEGER kQueryLog = 1214, kQueryInterval = 1213, kQueryLogOn = 1215;
constexpr SQLINTEGER kUseProcForPrepare = 1202;

// In bytes; `application_name` cuts a longer name to this length.
constexpr size_t kMaxApplicationName = 128;
constexpr SQLSMALLINT kVersionCapacity = 20;
// Takes the place of the caller's size whenever `msql_odbc_bind_parameter` binds an
// SQL_TYPE_TIMESTAMP.
constexpr SQLULEN kTimestampColumnSize = 23;

/// Times the call for its statistics column, when it has one, and writes its checkpoint line.
template <class Call>
SQLRETURN timed(std::optional<StatKind> kind, const char* checkpoint_name, Call&& call) {
    // Built before the call and destroyed on return, so its lifetime spans the call. Callers that
    // pass std::nullopt add nothing to the statistics.
    std::optional<MeasuredCall> measured;
    if (kind) measured.emplace(*kind);
    // Also serves as the flag for writing: without a start time taken before the call, no
    // checkpoint line follows it.
    std::optional<chkpnt_record> start;
    if (chkpnt_init()) start = chkpnt_get_times();
    const SQLRETURN returned = call();
    if (start) chkpnt_write(*start, "msql", "%s: rc = %d", checkpoint_name, returned);
    return returned;
}

// Anything but SQL_SUCCESS goes to `msql_error`, so SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass
// through it as well as real errors. Call this before the next ODBC call on the same handle,
// because that call discards the diagnostics that belong to this one. The handle passed should be
// the one the call failed on.
int checked(SQLRETURN returned, MsqlCall call, SQLHENV henv, msql_connection* connection, SQLHSTMT hstmt) {
    return returned == SQL_SUCCESS ? 0 : msql_error(call, returned, henv, connection, hstmt);
}

// For calls on a statement handle. Relies on `statement.connection`, which `msql_alloc_hstmt`
// fills in.
int checked(SQLRETURN returned, MsqlCall call, MsqlStatement& statement) {
    return checked(returned, call, nullptr, statement.connection, statement.hstmt);
}

// Chooses only the label for the trace and for `msql_error`. It does not filter: an attribute
// without a case is still set, under the label kIllegal.
MsqlCall statement_attribute_call(SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_QUERY_TIMEOUT: return MsqlCall::kQueryTimeout;
        case SQL_ATTR_MAX_ROWS: return MsqlCall::kMaxRows;
        case SQL_ATTR_NOSCAN: return MsqlCall::kNoScan;
        case SQL_ATTR_CURSOR_TYPE:
        case kMsqlCursorOptions: return MsqlCall::kCursorType;
        case SQL_ATTR_CONCURRENCY: return MsqlCall::kConcurrency;
        case SQL_ATTR_ROWS_FETCHED_PTR: return MsqlCall::kRowsFetchedPtr;
        case SQL_ATTR_ROW_ARRAY_SIZE: return MsqlCall::kRowArraySize;
        default: return MsqlCall::kIllegal;
    }
}

// The counterpart for connection attributes, again only a label. The catalog and the log
// attributes have no case and take the default.
MsqlCall connection_attribute_call(SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_AUTOCOMMIT: return MsqlCall::kAutocommit;
        case SQL_ATTR_TXN_ISOLATION: return MsqlCall::kTxnIsolation;
        case kUseProcForPrepare: return MsqlCall::kUseProcForPrepare;
        case kPreserveCursors: return MsqlCall::kPreserveCursors;
        default: return MsqlCall::kIllegal;
    }
}

// Identifies the process to the server through the connection text. The cut is made at the end, so
// the program name survives longest: a name of 130 bytes loses its last two, the closing bracket
// among them.
std::string application_name() {
    std::string name = formatted("%s <%s>", log_get_progname().c_str(), log_get_pset().c_str());
    if (name.size() > kMaxApplicationName) name.resize(kMaxApplicationName);
    return name;
}

// For attributes whose value is a string: the length goes along in bytes, without the terminator.
// Numeric attributes go through `msql_set_connect_attr` instead.
int set_connect_text(msql_connection& connection, SQLINTEGER attribute, const std::string& text) {
    const SQLRETURN returned = timed(std::nullopt, "SQLSetConnectAttr", [&] {
        return SQLSetConnectAttr(connection.hdbc, attribute, const_cast<char*>(text.c_str()),
                                 static_cast<SQLINTEGER>(text.size()));
    });
    return checked(returned, connection_attribute_call(attribute), nullptr, &connection, nullptr);
}

/// A failure from the catalog on: reported, and the connection given up again.
int give_up(msql_connection& connection, const char* title, const std::string& text) {
    msql_mesg_begin(title);
    // Passed as an argument rather than as the format, so a percent sign in a database name is
    // printed as it stands.
    dbs_mesg_printf("%s", text.c_str());
    msql_mesg_end();
    // Must stand before the disconnect, whose own failure would otherwise replace the `dbs_errno`
    // that the caller is to see. The connection handle stays allocated; `msql_free_hdbc` is still
    // due.
    const KeepErrno keep;
    msql_odbc_disconnect(connection);
    return -1;
}

// Two independent logs, either switched on by its own setting or both by `odbc_prof_all`. The
// process id in the file name keeps processes apart: root /r and process 42 give
// /r/log/odbcP42.log. Any failure disconnects through `give_up`, so after -1 the connection must
// not be used.
int start_driver_logs(msql_connection& connection) {
    const MsqlSettings& settings = msql_settings();
    const std::string root = al_get_qrv();
    const int32_t pid = platform::process_id();
    if (settings.odbc_prof_all == 1 || settings.odbc_perf_stat == 1) {
        if (set_connect_text(connection, kPerfLog, formatted("%s/log/odbcP%d.log", root.c_str(), pid)) < 0)
            return give_up(connection, "Error", "\nWhile setting ODBC performance statistics log.");
        // Started only after its file name is set.
        if (msql_set_connect_attr(connection, kPerfData, 1) < 0)
            return give_up(connection, "Error", "\nWhile starting ODBC performance statistics log.");
    }
    if (settings.odbc_prof_all == 1 || settings.odbc_long_queries == 1) {
        if (set_connect_text(connection, kQueryLog, formatted("%s/log/odbcQ%d.log", root.c_str(), pid)) < 0)
            return give_up(connection, "Error", "\nWhile setting ODBC long-running queries log.");
        if (msql_set_connect_attr(connection, kQueryInterval, static_cast<SQLULEN>(settings.odbc_query_timeout)) < 0)
            return give_up(connection, "Error", "\nWhile setting timeout value for long-running queries.");
        // Comes last, when the file and the interval are already in place.
        if (msql_set_connect_attr(connection, kQueryLogOn, 1) < 0)
            return give_up(connection, "Error", "\nWhile starting ODBC long-running queries log.");
    }
    return 0;
}

// Closing, unbinding and resetting parameters leave the handle allocated; `msql_free_hstmt` is
// what releases it.
int free_statement(MsqlStatement& statement, SQLUSMALLINT option, MsqlCall call) {
    const SQLRETURN returned = timed(std::nullopt, "SQLFreeStmt", [&] { return SQLFreeStmt(statement.hstmt, option); });
    return checked(returned, call, statement);
}

}  // namespace

// Returns the owning pointer by reference, so that a caller can fill or empty the slot. The static
// is created on the first call, which spares it any dependence on the initialization order of
// other files.
std::unique_ptr<msql_server_data>& msql_server_slot() {
    static std::unique_ptr<msql_server_data> server;
    return server;
}

// Dereferences the slot without a test, so it may be called only while a server is attached.
msql_server_data& msql_server() {
    return *msql_server_slot();
}

// One set for the whole process, whichever connection filled it.
MsqlVersions& msql_versions() {
    static MsqlVersions versions;
    return versions;
}

int msql_alloc_henv(SQLHENV& henv) {
    SQLRETURN returned = timed(std::nullopt, "SQLAllocHandle(SQL_HANDLE_ENV)",
                               [&] { return SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv); });
    // Errors are read from the environment handle itself, as no other handle exists yet.
    if (returned != SQL_SUCCESS && checked(returned, MsqlCall::kAllocEnv, henv, nullptr, nullptr) < 0) {
        msql_mesg_begin();
        dbs_mesg_printf("\nCannot allocate an ODBC Environment handle");
        return msql_fail();
    }
    // ODBC requires the version to be declared before a connection can be allocated on the
    // environment. The number travels in the pointer argument itself and is not an address.
    returned = SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
    if (checked(returned, MsqlCall::kAllocEnv, henv, nullptr, nullptr) < 0) {
        msql_mesg_begin();
        dbs_mesg_printf("\nCannot get an ODBC Environment handle");
        return msql_fail();
    }
    dbs_log_trace("\nmsql_alloc_henv id %d Done.", static_cast<int>(reinterpret_cast<intptr_t>(henv)));
    return 0;
}

// ODBC refuses this while connections are still allocated on the environment, so free them first.
// The handle is a copy: the caller's variable keeps the old value and must be cleared there. A
// null handle counts as success.
int msql_free_henv(SQLHENV henv) {
    if (!henv) return 0;
    const SQLRETURN returned =
        timed(std::nullopt, "SQLFreeHandle(SQL_HANDLE_ENV)", [&] { return SQLFreeHandle(SQL_HANDLE_ENV, henv); });
    return checked(returned, MsqlCall::kFreeEnv, henv, nullptr, nullptr);
}

// When this fails there is no connection handle to ask, so the diagnostics come from the
// environment.
int msql_alloc_hdbc(SQLHENV henv, msql_connection& connection) {
    const SQLRETURN returned =
        timed(std::nullopt, "SQLAllocHandle", [&] { return SQLAllocHandle(SQL_HANDLE_DBC, henv, &connection.hdbc); });
    return checked(returned, MsqlCall::kAllocDbc, henv, nullptr, nullptr);
}

// The connection must be disconnected first, or ODBC refuses to free it.
int msql_free_hdbc(msql_connection& connection) {
    if (!connection.hdbc) return 0;
    const SQLRETURN returned = timed(std::nullopt, "SQLFreeHandle(SQL_HANDLE_DBC) ",
                                     [&] { return SQLFreeHandle(SQL_HANDLE_DBC, connection.hdbc); });
    if (checked(returned, MsqlCall::kFreeDbc, nullptr, &connection, nullptr) < 0) return -1;
    // Makes a second call a harmless success.
    connection.hdbc = nullptr;
    return 0;
}

// Builds the text, logs on, selects the catalog, then starts the logs. Up to the logon a failure
// has nothing to undo; from the catalog on it goes through `give_up`, which disconnects.
int msql_odbc_connect(msql_connection& connection, const std::string& database, const DatabaseAccount& account) {
    const MsqlSettings& settings = msql_settings();
    const std::string application = application_name();
    const ConnectionLogin login{settings.dsn, settings.serverhost, account.name, account.password, application};
    const std::optional<std::string> text = msql_connection_text(login);
    if (!text) {
        dbs_errno = E_QDM_CONFIG;
        msql_mesg_begin();
        dbs_mesg_printf("\nThe connection text for login '%s' holds a NUL or is longer than %zu characters.",
                        account.name.c_str(), kMaxConnectionText);
        return msql_fail();
    }
    // The real text holds the password, so only the masked form may reach the trace.
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nConnecting with '%s'", msql_masked_connection_text(login).c_str());
    // Zero-filled and offered one byte short, so the last byte stays a terminator.
    SQLCHAR out[256] = {};
    SQLSMALLINT out_length = 0;
    const SQLRETURN returned = timed(StatKind::kLogon, "SQLDriverConnect", [&] {
        return SQLDriverConnect(connection.hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text->c_str())),
                                SQL_NTS, out, sizeof out - 1, &out_length, SQL_DRIVER_NOPROMPT);
    });
    // SQL Server commonly answers a good logon with SQL_SUCCESS_WITH_INFO, so the test is on the
    // result of `checked` and not on the raw code.
    if (checked(returned, MsqlCall::kConnect, nullptr, &connection, nullptr) < 0) return -1;

    if (set_connect_text(connection, SQL_ATTR_CURRENT_CATALOG, database) < 0)
        return give_up(connection, "Error", formatted("\nDatabase '%s' does not exist.", database.c_str()));
    return start_driver_logs(connection);
}

// In manual-commit mode ODBC refuses to disconnect while a transaction is open, so `msql_end_tran`
// has to come first. Neither `hdbc` nor `state` is changed here.
int msql_odbc_disconnect(msql_connection& connection) {
    const SQLRETURN returned =
        timed(StatKind::kLogoff, "SQLDisconnect", [&] { return SQLDisconnect(connection.hdbc); });
    return checked(returned, MsqlCall::kDisconnect, nullptr, &connection, nullptr);
}

// The number itself is passed in the pointer argument, and SQL_IS_UINTEGER says so.
int msql_set_connect_attr(msql_connection& connection, SQLINTEGER attribute, SQLULEN value) {
    const SQLRETURN returned = timed(std::nullopt, "SQLSetConnectAttr", [&] {
        return SQLSetConnectAttr(connection.hdbc, attribute, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER);
    });
    return checked(returned, connection_attribute_call(attribute), nullptr, &connection, nullptr);
}

int32_t msql_lock_timeout_milliseconds(int32_t seconds) {
    // Multiplies in 64 bits before the limit is applied: 30 gives 30000, and 3000000 gives
    // 3000000000, which is held at 2147483647. Zero stays 0, and any negative number becomes -1.
    return seconds < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(int64_t{seconds} * 1000, INT32_MAX));
}

// SET LOCK_TIMEOUT applies to the whole session, so the setting outlives the short-lived statement
// that sends it.
int msql_set_lock_timeout(msql_connection& connection) {
    const int32_t milliseconds = msql_lock_timeout_milliseconds(msql_settings().lock_timeout);
    const char* words = milliseconds == -1  ? "(=wait without timeout)"
                        : milliseconds == 0 ? "(=no wait)"
                                            : "milliseconds";
    dbs_log_trace("\nSetting lock timeout to %d %s", milliseconds, words);
    const std::string sql = formatted("SET LOCK_TIMEOUT %d", milliseconds);
    MsqlStatement statement;
    int result = msql_alloc_hstmt(connection, statement);
    if (result == 0) {
        result = msql_exec_direct(statement, sql);
        const KeepErrno keep;
        if (msql_free_hstmt(statement) < 0 && result == 0) result = -1;
    }
    if (result == 0) {
        dbs_log_trace("\nSet LOCK_TIMEOUT successful.");
        return 0;
    }
    // Only errors numbered from `kNativeErrorBase` up are reported here with their SQL text; the
    // rest just return -1.
    if (dbs_errno >= kNativeErrorBase) {
        msql_log_fatal_sql(sql);
        msql_mesg_begin();
        dbs_mesg_printf("\nSetting lock timeout for the session.");
    }
    return -1;
}

// Needs a connection that is logged on. It asks without looking at `read`, so skipping a repeated
// query is up to the caller.
int msql_read_server_versions(msql_connection& connection) {
    MsqlVersions& versions = msql_versions();
    struct Question {
        SQLUSMALLINT info;
        std::string* text;
    };
    for (const Question question :
         {Question{SQL_DBMS_VER, &versions.server}, Question{SQL_DRIVER_ODBC_VER, &versions.odbc},
          Question{SQL_DRIVER_VER, &versions.driver}}) {
        // Fresh and zeroed for each question. ODBC counts the terminator in the capacity of 20, so
        // at most 19 characters of a version are kept.
        char answer[kVersionCapacity + 1] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN returned = SQLGetInfo(connection.hdbc, question.info, answer, kVersionCapacity, &length);
        if (returned != SQL_SUCCESS && checked(returned, MsqlCall::kConnect, nullptr, &connection, nullptr) < 0)
            return -1;
        *question.text = answer;
    }
    // Set only after all three answers; a failure halfway leaves the earlier texts filled in but
    // this still false.
    versions.read = true;
    return 0;
}

// Ends the transaction of one connection. A null connection is a success without any ODBC call.
int msql_end_tran(MsqlTransactionEnd end, SQLHENV henv, msql_connection* connection) {
    const bool commit = end == MsqlTransactionEnd::kCommit;
    const char* word = commit ? "COMMIT" : "ROLLBACK";
    if (!connection) {
        dbs_log_trace(" %s conn is NULL ", word);
        return 0;
    }
    dbs_log_trace(" %s conn id %d ", word, static_cast<int>(reinterpret_cast<intptr_t>(connection->hdbc)));
    std::optional<chkpnt_record> start;
    if (chkpnt_init()) start = chkpnt_get_times();
    const SQLSMALLINT completion = commit ? SQL_COMMIT : SQL_ROLLBACK;
    // Without a connection handle the call goes to the environment, where ODBC ends the
    // transactions of all its connections.
    const SQLRETURN returned = connection->hdbc ? SQLEndTran(SQL_HANDLE_DBC, connection->hdbc, completion)
                                                : SQLEndTran(SQL_HANDLE_ENV, henv, completion);
    if (start) chkpnt_write(*start, "msql", "SQLEndTran( %s ): rc = %d", word, returned);
    // A warning ends here too, with the transaction's mark left for the next abort.
    if (returned != SQL_SUCCESS)
        return msql_error(commit ? MsqlCall::kCommit : MsqlCall::kRollback, returned, henv, connection, nullptr);
    dbs_log_trace("done ");
    // Clears one bit and keeps the rest: a group connection with work, 1 + 4 = 5, goes back to 1
    // and still counts as open. `rolled_back` is left alone.
    connection->state &= ~kMsqlUncommitted;
    return 0;
}

int msql_alloc_hstmt(msql_connection& connection, MsqlStatement& statement) {
    // Set first, because every later call on the statement reports its errors through this
    // pointer.
    statement.connection = &connection;
    SQLRETURN returned = timed(StatKind::kOpen, "SQLAllocHandle(SQL_HANDLE_STMT)",
                               [&] { return SQLAllocHandle(SQL_HANDLE_STMT, connection.hdbc, &statement.hstmt); });
    // Asks the connection for the diagnostics, since a failed allocation yields no usable
    // statement handle.
    if (checked(returned, MsqlCall::kAllocStmt, nullptr, &connection, statement.hstmt) < 0) return -1;
    dbs_log_trace("\nAllocate Statement handle: %#lx SUCCESSFUL for Connection id %d ",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(statement.hstmt)),
                  static_cast<int>(reinterpret_cast<intptr_t>(connection.hdbc)));
    // Leaves the driver scanning the SQL text for ODBC escape sequences.
    return msql_set_stmt_attr(statement, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_OFF));
}

// Freeing also closes an open cursor and drops the prepared text and bindings. A null handle is a
// success, so cleanup code may call this twice.
int msql_free_hstmt(MsqlStatement& statement) {
    if (!statement.hstmt) return 0;
    dbs_log_trace("\nmsql_free_hstmt: %#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(statement.hstmt)));
    const SQLRETURN returned = timed(StatKind::kClose, "SQLFreeHandle(SQL_HANDLE_STMT)",
                                     [&] { return SQLFreeHandle(SQL_HANDLE_STMT, statement.hstmt); });
    if (checked(returned, MsqlCall::kFreeStmt, statement) < 0) return -1;
    // Reached only on success; after a failure the handle is kept.
    statement.hstmt = nullptr;
    return 0;
}

// Drops the cursor and its unread rows but keeps the prepared text and the bindings, so the
// statement can be executed again. Closing without an open cursor is not an error with SQL_CLOSE.
int msql_close_hstmt(MsqlStatement& statement) {
    const auto handle = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(statement.hstmt));
    dbs_log_trace("\nClose hstmt: %#lx", handle);
    if (free_statement(statement, SQL_CLOSE, MsqlCall::kClose) < 0) return -1;
    dbs_log_trace("\nClosed hstmt: %#lx", handle);
    return 0;
}

// Meant for SQL_UNBIND and SQL_RESET_PARAMS. ODBC keeps the addresses of bound buffers, so release
// them this way before the buffers are freed or moved while the statement lives on.
int msql_reset_hstmt(MsqlStatement& statement, SQLUSMALLINT option) {
    dbs_log_trace("\nReset hstmt: %#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(statement.hstmt)));
    const MsqlCall call = option == SQL_UNBIND         ? MsqlCall::kUnbind
                          : option == SQL_RESET_PARAMS ? MsqlCall::kResetParams
                                                       : MsqlCall::kIllegal;
    return free_statement(statement, option, call);
}

// Depending on the attribute, `value` is either a number cast to a pointer or a real address. ODBC
// stores an address and writes to it later, so its target must outlive that use.
int msql_set_stmt_attr(MsqlStatement& statement, SQLINTEGER attribute, SQLPOINTER value) {
    const MsqlCall call = statement_attribute_call(attribute);
    dbs_log_trace("... %s ", msql_call_description(call));
    const SQLRETURN returned =
        timed(std::nullopt, "SQLSetStmtAttr", [&] { return SQLSetStmtAttr(statement.hstmt, attribute, value, 0); });
    if (checked(returned, call, statement) < 0) return -1;
    dbs_log_trace(" Done. ");
    return 0;
}

// Sets how many parameter rows one execution sends, and where ODBC reports the rows it has
// processed. `processed` is written during execution and must stay valid until then; null detaches
// an earlier counter.
int msql_set_paramset_size(MsqlStatement& statement, SQLULEN rows, SQLULEN* processed) {
    SQLRETURN returned = timed(std::nullopt, "SQLSetStmtAttr(SQL_ATTR_PARAMSET_SIZE)", [&] {
        return SQLSetStmtAttr(statement.hstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    });
    if (checked(returned, MsqlCall::kParamSetSize, statement) < 0) return -1;
    dbs_log_trace("\nParamSetSize set to %d ", static_cast<int>(rows));
    returned = timed(std::nullopt, "SQLSetStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR)", [&] {
        return SQLSetStmtAttr(statement.hstmt, SQL_ATTR_PARAMS_PROCESSED_PTR, processed, SQL_IS_POINTER);
    });
    if (checked(returned, MsqlCall::kParamSetSize, statement) < 0) return -1;
    // Reads the counter before any execution has written it, so the caller must have initialized
    // it.
    dbs_log_trace("\nParamProcessedPtr set to %d ", static_cast<int>(processed ? *processed : 0));
    return 0;
}

// Replaces whatever the handle had prepared; an open cursor must be closed first. SQL_NTS makes
// the text end at its first NUL.
int msql_parse(MsqlStatement& statement, const std::string& sql) {
    dbs_log_trace("\nmsql_parse, hstmt: %#lx, sql: %s",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(statement.hstmt)), sql.c_str());
    const SQLRETURN returned = timed(StatKind::kParse, "SQLPrepare", [&] {
        return SQLPrepare(statement.hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    });
    return checked(returned, MsqlCall::kPrepare, statement);
}

// Runs the text without preparing it and does not report a row count; use `msql_execute` where
// that is needed.
int msql_exec_direct(MsqlStatement& statement, const std::string& sql) {
    dbs_log_flagged(kDbsLogSql, "\nSQL> %s", sql.c_str());
    const SQLRETURN returned = timed(std::nullopt, "SQLExecDirect", [&] {
        return SQLExecDirect(statement.hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    });
    return checked(returned, MsqlCall::kExecDirect, statement);
}

int msql_exec_statement(msql_connection& connection, const std::string& sql) {
    MsqlStatement statement;
    if (msql_alloc_hstmt(connection, statement) < 0) return -1;
    // Once the SQL has succeeded, the result is that of the free, so a failed free is reported
    // too.
    if (msql_exec_direct(statement, sql) == 0) return msql_free_hstmt(statement);
    const KeepErrno keep;
    msql_free_hstmt(statement);
    return -1;
}

int msql_execute(MsqlStatement& statement, int32_t& rows) {
    rows = 0;
    const SQLRETURN returned = timed(StatKind::kExecute, "SQLExecute", [&] { return SQLExecute(statement.hstmt); });
    // A result other than 0 that left `dbs_errno` at 0 still counts as executed, and its row count
    // is read.
    if (checked(returned, MsqlCall::kExecute, statement) == 0 || dbs_errno == 0) {
        SQLLEN count = 0;
        if (checked(SQLRowCount(statement.hstmt, &count), MsqlCall::kRowCount, statement) < 0) return -1;
        // ODBC gives -1 when the count is unknown, which becomes 0; a count beyond 32 bits is held
        // at 2147483647.
        rows = static_cast<int32_t>(std::clamp<SQLLEN>(count, 0, INT32_MAX));
        return 0;
    }
    // These two outcomes close the cursor so that the statement can be executed again, while
    // KeepErrno preserves the code the caller has to test. After other errors the statement is
    // left as it is.
    if (dbs_errno == E_QDM_END_OF_FILE || dbs_errno == E_QDM_CARDINALITY) {
        const KeepErrno keep;
        msql_close_hstmt(statement);
    }
    return -1;
}

// Fills the buffers bound by `msql_odbc_bind_col`. The end of the data arrives as SQL_NO_DATA,
// which is not SQL_SUCCESS, so `msql_error` decides what the caller gets for it.
int msql_fetch(MsqlStatement& statement) {
    const SQLRETURN returned = timed(StatKind::kFetch, "SQLFetch", [&] { return SQLFetch(statement.hstmt); });
    const int result = checked(returned, MsqlCall::kFetch, statement);
    dbs_log_trace(result == 0 ? "\nMulti Fetch done " : "\nMulti Fetch Failed ");
    return result;
}

// Stores addresses only: ODBC reads the data and the indicator at execution, so both must still be
// in place then. New values in the same buffers need no new bind. Parameters are numbered from 1.
int msql_odbc_bind_parameter(MsqlStatement& statement, SQLUSMALLINT number, SQLSMALLINT sql_type, SQLULEN size,
                             const MsqlBuffer& buffer) {
    const SQLULEN column_size = sql_type == SQL_TYPE_TIMESTAMP ? kTimestampColumnSize : size;
    const SQLRETURN returned = timed(StatKind::kBind, "SQLBindParameter", [&] {
        return SQLBindParameter(statement.hstmt, number, SQL_PARAM_INPUT, buffer.c_type, sql_type, column_size, 0,
                                buffer.data, buffer.size, buffer.indicator);
    });
    return checked(returned, MsqlCall::kBindParameter, statement);
}

// The buffers are written by each later fetch and must live until they are unbound. With a row
// array, `size` is the length of one element, and the data and indicators need one element for
// every row.
int msql_odbc_bind_col(MsqlStatement& statement, SQLUSMALLINT column, const MsqlBuffer& buffer) {
    dbs_log_trace("c_type %d, db_size %d, data_addr %p out_len %p ", buffer.c_type, static_cast<int>(buffer.size),
                  buffer.data, static_cast<void*>(buffer.indicator));
    const SQLRETURN returned = timed(StatKind::kDefine, "SQLBindCol", [&] {
        return SQLBindCol(statement.hstmt, column, buffer.c_type, buffer.data, buffer.size, buffer.indicator);
    });
    return checked(returned, MsqlCall::kBindColumn, statement);
}

// Reads a long value in pieces, after a fetch has positioned the row. Repeated calls continue
// where the last stopped: with a buffer of 4096, a value of 10000 bytes comes as 4096, 4096 and
// 1808. When the length is known, the indicator holds what was left before the call: 10000, 5904,
// 1808.
int msql_get_data(MsqlStatement& statement, const MsqlBuffer& buffer) {
    dbs_log_trace("c_type %d, data_size %d, data_addr %p out_len %p ", SQL_C_BINARY, static_cast<int>(buffer.size),
                  buffer.data, static_cast<void*>(buffer.indicator));
    const SQLRETURN returned = timed(StatKind::kDefine, "SQLGetData", [&] {
        return SQLGetData(statement.hstmt, 1, SQL_C_BINARY, buffer.data, buffer.size, buffer.indicator);
    });
    // Truncation is the normal answer for every piece but the last, so it bypasses `msql_error`.
    return returned == SQL_SUCCESS_WITH_INFO ? 0 : checked(returned, MsqlCall::kGetData, statement);
}

int msql_set_fetch_attrs(MsqlStatement& statement, SQLULEN* rows_fetched, int32_t rows, bool array_requested) {
    // With arrays on, 50 rows give a size of 50 and 1 gives 1; with arrays off the size is 1. The
    // lower bound also keeps a negative count out of the unsigned cast.
    const bool arrays = (msql_settings().has(MSQL_ARRAY_FETCH) || array_requested) && rows >= 2;
    const SQLULEN size = arrays ? static_cast<SQLULEN>(rows) : 1;
    // A null value is the number 0 for the time-out, meaning no limit. For the processed counter
    // it is a null address, which detaches one left by `msql_set_paramset_size`. `rows_fetched`
    // must remain valid for all fetches that follow.
    if (msql_set_stmt_attr(statement, SQL_ATTR_QUERY_TIMEOUT, nullptr) < 0 ||
        msql_set_stmt_attr(statement, SQL_ATTR_ROWS_FETCHED_PTR, rows_fetched) < 0 ||
        msql_set_stmt_attr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr) < 0) {
        return -1;
    }
    // Set even when it is 1: a reused statement would otherwise keep its larger array and write
    // past buffers made for one row.
    return msql_set_stmt_attr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(size));
}

}  // namespace tarv::driver
