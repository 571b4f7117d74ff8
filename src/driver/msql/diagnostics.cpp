/*
 * Turns the outcome of an ODBC call into dbs_errno, a return value and log text. msql_error reads
 * the first diagnostic record, has it judged by native number and then by SQLSTATE, and from that
 * verdict decides whether to stay quiet, log all records or add a suggestion. All log text goes
 * through one pending message, tracked by a flag that the begin and end functions share; some
 * paths leave it open, so callers finish with msql_mesg_end or msql_fail. Failed statements and
 * warnings go to the dump file when it can be opened, and otherwise into the pending message.
 */
#include "driver/msql/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/log_file.h"
#include "driver/msql/odbc.h"
#include "driver/msql/settings.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int kMessageCapacity = 512;
// Limits the whole warning text, heading included, not just the driver's message.
constexpr size_t kWarningLength = 1024;

// The position is the number of the MsqlCall, so entries may not be moved or removed. Some, such
// as 17 for SQLFetchScroll, have no enumerator and only keep the later ones in place.
constexpr const char* kCallDescriptions[] = {
    "Illegal CLI Call",
    "SQLAllocHandle(SQL_HANDLE_ENV)",
    "SQLFreeHandle(SQL_HANDLE_ENV)",
    "SQLAllocHandle(SQL_HANDLE_DBC)",
    "SQLFreeHandle(SQL_HANDLE_DBC)",
    "SQLConnect",
    "SQLDisconnect",
    "SQLAllocHandle(SQL_HANDLE_STMT)",
    "SQLFreeHandle(SQL_HANDLE_STMT)",
    "SQLEndTran(COMMIT)",
    "SQLEndTran(ROLLBACK)",
    "SQLPrepare",
    "SQLBindParameter",
    "SQLBindColumn",
    "SQLExecute",
    "SQLExecDirect",
    "SQLFetch",
    "SQLFetchScroll",
    "SQLSetStmtAttr(PARAM_SIZE_SET)",
    "SQLSetEnvAttr(ATTR_OUTPUT_NTS)",
    "SQLSetEnvAttr(SQL_MINMEMORY_USAGE)",
    "SQLSetEnvAttr(MAXCONN)",
    "SQLSetConnectAttr(AUTOCOMMIT)",
    "SQLSetConnectAttr(TXN_ISOLATION)",
    "SQLSetConnectAttr(USE_PROC_FOR_PREPARE)",
    "SQLSetConnectAttr(SQL_MSQLEXPLAIN)",
    "SQLSetConnectAttr(PARAMOPT_ATOMIC)",
    "SQLSetStmtAttr(ROWSET_SIZE)",
    "SQLSetStmtAttr(NODESCRIBE)",
    "SQLSetStmtAttr(NOSCAN)",
    "SQLSetStmtAttr(MAX_ROWS)",
    "SQLSetStmtAttr(CURSOR_HOLD)",
    "SQLSetStmtAttr(STMTTXN_ISOLATION)",
    "SQLSetStmtAttr(CONCURRENCY)",
    "SQLSetStmtAttr(CURSOR_TYPE)",
    "SQLSetStmtAttr(QUERY_TIMEOUT)",
    "SQLFreeStmt(SQL_RESET_PARAMS)",
    "SQLFreeStmt(SQL_UNBIND)",
    "SQLFreeStmt(SQL_CLOSE)",
    "SQLFreeHandle(SQL_HANDLE_STMT)",
    "SQLSetColAttributes",
    "SQLRowCount",
    "SQLSetStmtAttr(ROWS_FETCHED_PTR)",
    "SQLSetStmtAttr(PRESERVE_CURSORS)",
    "SQLGetData()",
};

/// The native numbers that decide before the SQLSTATE.
struct NativeRule {
    int32_t native;
    int32_t error;
    // True has the diagnostic records logged and, for some errors, a suggestion added; false
    // leaves it to the caller to speak of the error.
    bool report;
};

// The first match wins, so a number should appear once. Outcomes that a caller may well expect,
// such as a duplicate key or a missing table, are not reported. A deadlock and a lock timeout both
// become E_QDM_LOCKED, but only the deadlock is logged.
constexpr NativeRule kNativeRules[] = {
    {2, E_QDM_DATABASE_OFF, true},
    {53, E_QDM_DATABASE_OFF, true},
    {4002, E_QDM_DATABASE_OFF, true},
    {17809, E_QDM_DATABASE_OFF, true},
    {18456, E_QDM_DATABASE_OFF, true},
    {21, E_QDM_TRANSACTION_ABORTED, true},
    {601, E_QDM_TRANSACTION_ABORTED, true},
    {701, E_QDM_TRANSACTION_ABORTED, true},
    {207, E_QDM_DD_CORRUPT, true},
    {233, E_QDM_DD_CORRUPT, true},
    {515, E_QDM_DD_CORRUPT, true},
    {2705, E_QDM_DD_CORRUPT, true},
    {4924, E_QDM_DD_CORRUPT, true},
    {208, E_QDM_NO_TABLE, false},
    {1088, E_QDM_NO_TABLE, false},
    {3701, E_QDM_NO_TABLE, false},
    {4902, E_QDM_NO_TABLE, false},
    {8175, E_QDM_NO_TABLE, false},
    {15009, E_QDM_NO_TABLE, false},
    {506, E_QDM_ESCAPE_CHARACTER, false},
    {1010, E_QDM_ESCAPE_CHARACTER, false},
    {512, E_QDM_CARDINALITY, false},
    {536, E_QDM_SUBSTRING, false},
    {537, E_QDM_SUBSTRING, false},
    {kMsqlDeadlockVictim, E_QDM_LOCKED, true},
    {kMsqlLockTimeout, E_QDM_LOCKED, false},
    {1505, E_QDM_DUPLICATE, false},
    {2601, E_QDM_DUPLICATE, false},
    {2627, E_QDM_DUPLICATE, false},
    {1779, E_QDM_KEY_EXISTS, false},
    {1913, E_QDM_KEY_EXISTS, false},
    {2714, E_QDM_TABLE_EXIST, false},
    {3702, E_QDM_TABLE_LOCKED, false},
    {3703, kMsqlMissingObject, false},
    {3728, kMsqlMissingObject, false},
    {8115, E_QDM_NUMERIC_RANGE, false},
    {8134, E_QDM_DIVISION_BY_ZERO, false},
};

constexpr int32_t kMsqlNoProcedure = 2812, kMsqlNoLogin = 15574, kMsqlNoLoginError = 16574,
                  kMsqlNoProcedureError = 3812;
constexpr int32_t kMsqlInformational = 16937;

// The return code is not looked at here: a listed number decides even when the call returned
// SQL_SUCCESS_WITH_INFO.
std::optional<DiagnosticVerdict> by_native(int32_t native, MsqlCall call) {
    for (const NativeRule& rule : kNativeRules) {
        if (rule.native == native) return DiagnosticVerdict{rule.error, rule.report, false, false};
    }
    switch (native) {
        case kMsqlNoProcedure:
            // While connecting, a missing procedure is reported; during any other call the error
            // is set quietly, and msql_error returns before it logs anything.
            return call == MsqlCall::kConnect ? DiagnosticVerdict{kMsqlNoProcedureError, true}
                                              : DiagnosticVerdict{kMsqlNoProcedureError, false, false, true};
        case kMsqlNoLogin: return DiagnosticVerdict{kMsqlNoLoginError, false, false, true};
        case kMsqlInformational: return DiagnosticVerdict{0, false, true};
        default: return std::nullopt;
    }
}

DiagnosticVerdict by_state(int32_t native, std::string_view state, SQLRETURN returned, MsqlCall call) {
    // The order matters: truncation (01004) is a warning even when log_warnings is off, and 01000
    // is passed over without a word. After the check for SQL_SUCCESS_WITH_INFO, the states below
    // are only reached for other return codes.
    if (state == "01004") return {0, false, true};
    if (state == "01000") return {};
    if (returned == SQL_SUCCESS_WITH_INFO) return {0, false, msql_settings().log_warnings != 0};
    if (state == "HYT00") return {E_QDM_QUERY_TIMEOUT};
    if (state == "S1T00") return {E_QDM_TRANSACTION_ABORTED, true};
    if (state == "08003") return {E_QDM_DATABASE_OFF};
    if (state == "IM002") return {E_QDM_DATABASE_OFF, true};
    // The same broken link means that the server was not reached while connecting, but that a
    // working connection was lost during any other call.
    if (state == "08S01") return {call == MsqlCall::kConnect ? E_QDM_DATABASE_OFF : E_QDM_CONNECTION_LOST, true};
    if (state == "24000" || state == "S1000" || state == "S1010") return {E_QDM_TRANSACTION_ABORTED, true};
    // An unlisted error keeps its native number above the base: native 8152 becomes
    // kNativeErrorBase + 8152. The absolute value keeps a negative number from falling below the
    // base, where the driver's own errors lie.
    return {state.empty() ? 0 : kNativeErrorBase + std::abs(native), true};
}

/// One diagnostic record of a handle.
struct Record {
    // Five characters and the terminator. The zeroed buffers make an unread record show an empty
    // state and message.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[kMessageCapacity + 1] = {};

    std::string_view sqlstate() const { return reinterpret_cast<const char*>(state); }
    const char* message() const { return reinterpret_cast<const char*>(text); }
};

struct DiagnosticSource {
    SQLSMALLINT type;
    SQLHANDLE handle;

    bool read(SQLSMALLINT number, Record& record) const {
        SQLSMALLINT length = 0;
        const SQLRETURN returned =
            SQLGetDiagRec(type, handle, number, record.state, &record.native, record.text, sizeof record.text, &length);
        // A message longer than the buffer is cut by the driver manager and returns
        // SQL_SUCCESS_WITH_INFO, which still counts as read.
        return SQL_SUCCEEDED(returned);
    }
};

// ODBC keeps diagnostics on the handle that the call used, so the statement goes before the
// connection, and the environment is left for calls that have neither.
DiagnosticSource source_of(SQLHENV environment, const msql_connection* connection, SQLHSTMT statement) {
    if (statement) return {SQL_HANDLE_STMT, statement};
    if (connection && connection->hdbc) return {SQL_HANDLE_DBC, connection->hdbc};
    return {SQL_HANDLE_ENV, environment};
}

void report_records(const DiagnosticSource& source, Record& first, SQLRETURN returned, MsqlCall call) {
    Record record = first;
    for (SQLSMALLINT number = 1;; ++number) {
        // Record 1 was already read by the caller and is used as it is; reading starts at 2 and
        // ends at the first number without a record.
        if (number > 1 && !source.read(number, record)) break;
        // If a message is already pending, this opens no new one: the first record joins that text
        // and is written together with it.
        msql_mesg_begin("MSQL Messages");
        dbs_mesg_printf("Error sqlcode %d (sqlstate: %.5s, Return code: %d, diagRecNum: %d) during %s.",
                        static_cast<int>(record.native), record.sqlstate().data(), returned, number,
                        msql_call_description(call));
        dbs_mesg_printf("\n%s", record.message());
        msql_mesg_end();
    }
}

void log_warnings(const DiagnosticSource& source, Record& first, SQLRETURN returned, MsqlCall call) {
    Record record = first;
    for (SQLSMALLINT number = 1;; ++number) {
        if (number > 1 && !source.read(number, record)) break;
        std::string text =
            formatted("Warning sqlcode %d (sqlstate: %.5s, Return code: %d, diagRecNum: %d) during %s:\n%s",
                      static_cast<int>(record.native), record.sqlstate().data(), returned, number,
                      msql_call_description(call), record.message());
        // The cut is made after formatting, so a long message loses its end while the number,
        // state and call at the front survive.
        if (text.size() > kWarningLength) text.resize(kWarningLength);
        msql_log_warning(text);
    }
}

void suggest(int32_t error) {
    const MsqlSettings& settings = msql_settings();
    if (error == E_QDM_DD_CORRUPT) {
        // This line stays pending for the caller to flush, whereas the suggestions below are each
        // written at once.
        msql_mesg_begin();
        dbs_mesg_printf("\nDD incompatible with table.");
        return;
    }
    if (error != E_QDM_DATABASE_OFF) return;
    const auto say = [](const std::string& text) {
        msql_mesg_begin("Suggestion");
        dbs_mesg_printf("%s", text.c_str());
        msql_mesg_end();
    };
    if (!settings.dsn.empty()) say(formatted("\nCheck %s='%s'.", "MSQL_DSN", settings.dsn.c_str()));
    // With the default host and no DSN two suggestions appear, one for each variable; with a DSN
    // set, its value is shown for checking instead of the hint that it is missing.
    if (settings.serverhost == "(local)") {
        if (settings.dsn.empty()) say(formatted("\nEnvironment variable '%s' not set.", "MSQL_DSN"));
        say(formatted("\nEnvironment variable '%s' may not be set.", "MSQL_SERVERHOST"));
    } else {
        say(formatted("\nCheck %s=%s.", "MSQL_SERVERHOST", settings.serverhost.c_str()));
    }
}

// True from the first begin until msql_mesg_end. It keeps nested calls from opening a second
// message over an unfinished one.
bool text_is_pending = false;

struct DumpFile {
    // Tells "not looked up yet" from "looked up and empty"; an empty path with this set means that
    // there is no dump file to use.
    bool named = false;
    std::string path;
};

/// Read once from the environment, and again only when the process is pointed at another environment.
DumpFile& dump_file() {
    static DumpFile& instance = forgettable(*new DumpFile);
    if (!instance.named) {
        instance.path = al_getenv("MSQL_DUMP_MESG").value_or("");
        instance.named = true;
    }
    return instance;
}

/// Opens the dump file for one record; the first failure is reported and the file given up.
bool open_dump_file(LogFile& file) {
    DumpFile& dump = dump_file();
    if (dump.path.empty()) return false;
    if (file.open(dump.path)) return true;
    // Saved first, because the message calls that follow may change errno.
    const int error = errno;
    msql_mesg_begin("Open File Error");
    dbs_mesg_printf("\nError %d during open file '%s'.", error, dump.path.c_str());
    msql_mesg_end();
    msql_mesg_begin();
    dbs_mesg_printf("\nCould not dump Messages/Sql Statement.");
    msql_mesg_end();
    // The path is emptied but stays marked as looked up, so later calls return early without
    // another attempt or another report.
    dump.path.clear();
    return false;
}

// False means that nothing was written, and the caller then has to put the text elsewhere.
bool append_block(const char* head, const std::string& body, const char* tail) {
    LogFile file;
    if (!open_dump_file(file)) return false;
    file.write(formatted("%s\nUser\t: %s (pid %d)\nDate\t: %s", head, kProductWord, platform::process_id(),
                         log_time_text().c_str()) +
               body + tail);
    return true;
}

}  // namespace

const char* msql_call_description(MsqlCall call) {
    const auto index = static_cast<size_t>(call);
    return index < std::size(kCallDescriptions) ? kCallDescriptions[index] : kCallDescriptions[0];
}

DiagnosticVerdict msql_map_diagnostic(int32_t native, std::string_view sqlstate, SQLRETURN returned, MsqlCall call) {
    const std::optional<DiagnosticVerdict> by_number = by_native(native, call);
    const DiagnosticVerdict verdict = by_number ? *by_number : by_state(native, sqlstate, returned, call);
    // Only SQL_ERROR is corrected. A record of state 01000 with native number 0 judged as error 0
    // becomes E_QDM_DATABASE_OFF while connecting and plain kNativeErrorBase during any other
    // call.
    if (returned != SQL_ERROR || verdict.error != 0) return verdict;
    // A failed call is never a success, whatever its record says: the driver manager, for one, tells of a driver
    // that it cannot load with a state of class 01.
    return {call == MsqlCall::kConnect ? E_QDM_DATABASE_OFF : kNativeErrorBase + std::abs(native), true};
}

int msql_error(MsqlCall call, SQLRETURN returned, SQLHENV environment, msql_connection* connection,
               SQLHSTMT statement) {
    dbs_errno = 0;
    // The end of a result set is no failure of the call, so it is answered before any diagnostics
    // are read.
    if (returned == SQL_NO_DATA) return dbs_fail(E_QDM_END_OF_FILE);
    // No diagnostics can be read from an invalid handle, so this becomes an internal error that
    // names the call.
    if (returned == SQL_INVALID_HANDLE) {
        return dbs_internal_error(Condition::kIllegal, {msql_call_description(call), int64_t{returned}});
    }
    const DiagnosticSource source = source_of(environment, connection, statement);
    Record record;
    const bool has_record = source.read(1, record);
    if (has_record && dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nMSQL diagnostic msg: record:%d, state:%s, sqlcode:%d, msg:%s\n", 1, record.sqlstate().data(),
                      static_cast<int>(record.native), record.message());
    }
    DiagnosticVerdict verdict;
    if (has_record) {
        verdict = msql_map_diagnostic(record.native, record.sqlstate(), returned, call);
    } else if (returned != SQL_SUCCESS_WITH_INFO) {
        // A failure that tells nothing of itself is still a failure.
        verdict = {kNativeErrorBase, true};
    }
    // SQL Server has already rolled back the whole transaction of a deadlock victim; the mark lets
    // the owner of the connection know that its earlier changes are gone.
    if (record.native == kMsqlDeadlockVictim && connection) connection->rolled_back = true;
    dbs_errno = verdict.error;
    // dbs_errno is already set at this point, so a quiet verdict skips the output but not the
    // error.
    if (verdict.quiet) return -1;
    if (msql_settings().has(MSQL_PRINT_ERROR)) {
        std::fprintf(stderr, "sql_code %d sqlstate %.5s Error Text <%s> call_desc <%s> dbs_errno %d\n",
                     static_cast<int>(record.native), record.sqlstate().data(), record.message(),
                     msql_call_description(call), dbs_errno);
    }
    // Errors above the base are logged whatever the verdict says, since nothing else explains
    // them. Without a record there is nothing to print, even if the verdict asks for a report.
    const bool reported = has_record && (dbs_errno >= kNativeErrorBase || verdict.report ||
                                         (verdict.warning && returned == SQL_SUCCESS_WITH_INFO));
    if (reported) report_records(source, record, returned, call);
    // Only the driver's own error numbers have suggestions, and they follow the records that they
    // refer to.
    if (dbs_errno != 0 && dbs_errno < kNativeErrorBase && verdict.report) suggest(dbs_errno);
    if (has_record && verdict.warning && !reported) log_warnings(source, record, returned, call);
    return dbs_errno != 0 ? -1 : 0;
}

void msql_mesg_begin(std::string_view title) {
    // The flag is set before the message opens. When one is open already the title is dropped and
    // later text joins the open message.
    if (!std::exchange(text_is_pending, true)) dbs_mesg_open(title);
}

void msql_mesg_begin_flags(std::string_view title, uint32_t log_flags) {
    if (!std::exchange(text_is_pending, true)) dbs_mesg_open_flags(title, log_flags);
}

int msql_mesg_end() {
    // The flag is cleared before the flush, so a second call finds nothing pending and returns 0.
    return std::exchange(text_is_pending, false) ? dbs_mesg_flush() : 0;
}

int msql_fail() {
    // The result is ignored on purpose: a caller can return this function's value as its failure
    // whether or not a message was open.
    msql_mesg_end();
    return -1;
}

void msql_log_fatal_sql(std::string_view sql) {
    // When the file cannot be opened, the attempt itself writes out the pending message, so the
    // text added below starts a new one.
    if (append_block("\n------ Log Fatal SQL Statement -----", std::string("\nSQL\t: ").append(sql),
                     "\n------ End of Log Message -----")) {
        msql_mesg_begin();
        dbs_mesg_printf("\nSee fatal SQL statement in '%s'.", dump_file().path.c_str());
        return;
    }
    msql_mesg_begin("MSQL fatal SQL statement");
    dbs_mesg_printf("Log fatal SQL statement: %.*s", static_cast<int>(sql.size()), sql.data());
}

void msql_log_warning(std::string_view text) {
    if (append_block("\n------ Warning Message -----", std::string("\nMSQL Warning\t: ").append(text),
                     "\n------ End of Warning Message -----")) {
        return;
    }
    // The message is not ended here, so several warnings in a row collect in one until
    // msql_mesg_end.
    msql_mesg_begin_flags("MSQL Warning message", kMsqlWarningLog);
    dbs_mesg_printf("MSQL Warning: %.*s", static_cast<int>(text.size()), text.data());
}

bool msql_dump_mesg() {
    LogFile file;
    // The file is really opened for the answer, so a false result on a named path also reports the
    // failure and gives the path up.
    return open_dump_file(file);
}

}  // namespace tarv::driver
