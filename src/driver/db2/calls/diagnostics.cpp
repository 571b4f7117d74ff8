/*
 * Maps the return value of a call-level function, and the diagnostic records behind it, to a
 * `dbs_errno` value and a result of 0 or -1. `db2_error` drives it: it clears the shared
 * `last_error`, lets `judge` fill that state and choose a verdict, stores the number, and only
 * then reports or logs. The helpers communicate through `last_error` rather than arguments, so the
 * records must be read before the code is judged. What was read stays available through
 * `db2_last_error` until the next `db2_error` overwrites it.
 */
#include "driver/db2/calls/diagnostics.h"

#include <algorithm>
#include <cstdio>

#include "driver/common/log.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/calls/trace.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

// The negative codes are errors that `judge_sqlcode` singles out. The positive one is a warning,
// used only to keep it out of the warning log.
enum SqlCode : int32_t {
    kArrayInsertFailed = -1339,
    kAgentUnavailable = -1224,
    kNotStarted = -1032,
    kFileSystemFull = -968,
    kLockTimeout = -913,
    kRolledBack = -911,
    kSeveralRows = -811,
    kDuplicateKey = -803,
    kArithmeticOverflow = -802,
    kDivisionByZero = -801,
    kImplicitActionFailed = -727,
    kDuplicateColumn = -612,
    kDuplicatesPreventIndex = -603,
    kNameExists = -601,
    kNullRefused = -407,
    kTableSpaceFull = -289,
    kColumnOutOfContext = -206,
    kUnknownColumn = -205,
    kUnknownName = -204,
    kBadSubstring = -138,
    kBadEscape = -130,
    kWholeTableChanged = 513,
};

// Indexed by the numeric value of `db2_cli_call`, so the entries must stand in the order of that
// enum. The assertion below compares only the counts: two swapped entries would still compile and
// give wrong names in messages.
constexpr const char* kCallDescriptions[] = {
    "Illegal CLI Call",
    "SQLAllocHandle(SQL_HANDLE_ENV)",
    "SQLFreeHandle(SQL_HANDLE_ENV)",
    "SQLAllocHandle(SQL_HANDLE_DBC)",
    "SQLFreeHandle(SQL_HANDLE_DBC)",
    "SQLConnect",
    "SQLDisconnect",
    "SQLAllocHandle(SQL_HANDLE_STMT)",
    "SQLFreeStmt",
    "SQLEndTran(COMMIT)",
    "SQLEndTran(ROLLBACK)",
    "SQLPrepare",
    "SQLBindParameter",
    "SQLBindCol",
    "SQLExecute",
    "SQLExecDirect",
    "SQLFetchScroll",
    "SQLFetchScroll",
    "SQLSetEnvAttr(ATTR_OUTPUT_NTS)",
    "SQLSetEnvAttr(MINMEMORY_USAGE)",
    "SQLSetConnectAttr(AUTOCOMMIT)",
    "SQLSetConnectAttr(TXN_ISOLATION)",
    "SQLSetConnectAttr(DB2EXPLAIN)",
    "SQLSetConnectAttr(PARAMOPT_ATOMIC)",
    "SQLSetStmtAttr(ROWSET_SIZE)",
    "SQLSetStmtAttr(NOSCAN)",
    "SQLSetStmtAttr(MAX_ROWS)",
    "SQLSetStmtAttr(CURSOR_HOLD)",
    "SQLSetStmtAttr(STMTTXN_ISOLATION)",
    "SQLFreeStmt(SQL_RESET_PARAMS)",
    "SQLFreeStmt(SQL_UNBIND)",
    "SQLFreeStmt(SQL_CLOSE)",
    "SQLSetStmtAttr(QUERY_TIMEOUT)",
    "SQLRowCount",
    "SQLGetConnectAttr",
    "SQLGetStmtAttr",
    "SQLGetLength",
    "SQLGetSubString",
    "SQLPutData",
    "SQLParamData",
};
static_assert(std::size(kCallDescriptions) == static_cast<size_t>(db2_cli_call::kParamData) + 1);

// One state for the whole process, with no lock here. `db2_last_error` hands out a reference to
// it, so a caller that needs the values after another failing call must copy them first.
db2_error_state last_error;

// An `error` of 0 means that the call counts as successful. `reported` decides only whether a
// message is composed; a quiet error still sets `dbs_errno` and makes `db2_error` return -1.
struct Verdict {
    int32_t error = 0;
    bool reported = false;
};

Verdict quiet(int32_t error) {
    return {error, false};
}

Verdict reported(int32_t error) {
    return {error, true};
}

// Searches the text of all the records read, so it also finds a state or message number that an
// earlier record gave and that `sqlstate` no longer holds.
bool text_has(std::string_view words) {
    return last_error.text.find(words) != std::string::npos;
}

// Relies on the statement attributes being neighbours in the enum. `kSetQueryTimeout` stands
// outside this range and is not matched.
bool db2_is_stmt_attr_call(db2_cli_call call) {
    return call >= db2_cli_call::kSetRowsetSize && call <= db2_cli_call::kSetStatementIsolation;
}

// Writes the look-up to the trace as source text, with the values it gave as expectations. The
// code and state come from `last_error`, so the record must be stored there first. The handle type
// indexes both arrays, so only an environment, connection or statement handle may be passed.
void trace_record(CliHandle source, int record, const char* message) {
    constexpr const char* kTypes[] = {"SQL_HANDLE_ENV", "SQL_HANDLE_DBC", "SQL_HANDLE_STMT"};
    constexpr TraceVariable kKinds[] = {kEnvironmentVariable, kConnectionVariable, kStatementVariable};
    const int type = source.type - SQL_HANDLE_ENV;
    db2_trace_printf("SQLGetDiagRec( %s, %s, %d, sql_state, &sql_code, sql_mess, sizeof(sql_mess), &sql_mess_len );",
                     kTypes[type], db2_trace_var(kKinds[type], source.handle).c_str(), record);
    db2_trace_printf("M_EXPECT_EQUALS(%d,sql_code,STR,\"\");", last_error.sqlcode);
    db2_trace_printf("M_EXPECT_EQUALS(string(%s),string((char*)sql_state),STR,\"\");",
                     db2_trace_string_literal(last_error.sqlstate).c_str());
    db2_trace_printf("// %s", db2_trace_string_literal(message).c_str());
}

// Records are numbered from 1, and the loop ends at the first look-up that does not return
// SQL_SUCCESS. The text accumulates while the code and state are overwritten, so the last record
// decides the verdict.
void read_diagnostics(CliHandle source) {
    char sqlstate[6] = {};
    char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLINTEGER sqlcode = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1; db2_cli.SQLGetDiagRec(source.type, source.handle, record, sqlstate, &sqlcode, message,
                                                       sizeof message, &length) == SQL_SUCCESS;
         ++record) {
        last_error.text += message;
        if (!last_error.text.ends_with('\n')) last_error.text += '\n';
        last_error.sqlcode = sqlcode;
        last_error.sqlstate = sqlstate;
        // Accumulated rather than assigned: when -911 is followed by a record with another code,
        // the rollback must still be remembered.
        last_error.rolled_back |= sqlcode == kRolledBack;
        if (db2_trace_on()) trace_record(source, record, message);
        dbs_log_trace("\nDB2 diagnostic msg: record:%d, state:%s, sqlcode:%d, msg:%s\n", record, sqlstate, sqlcode,
                      message);
    }
}

// Takes the name from between the first two double quotes of the text: `x "S.T" y` splits into
// three pieces and gives `S.T`. Without a closing quote there are too few pieces and the logged
// name is empty.
void log_missing_table() {
    constexpr size_t kMaxNameLength = 55;
    const std::vector<std::string_view> pieces = split(last_error.text, '"');
    const std::string name(pieces.size() > 2 ? pieces[1].substr(0, kMaxNameLength) : "");
    log_mesg("db2_error():TABLE_NOT_FOUND", kLogInfo, "Table %s doesn't exist.", name.c_str());
}

Verdict judge_sqlcode(db2_cli_call call) {
    const int32_t sqlcode = last_error.sqlcode;
    // Subtracting a negative code adds its size to the base, so -1339 becomes the base plus 1339.
    const Verdict native = reported(kNativeErrorBase - sqlcode);
    switch (sqlcode) {
        case kArrayInsertFailed:
            dbs_log_trace("\nDUPL Error with Array Ins ");
            // The code says only that an array insert failed. The cause is in the text, where
            // 23505 is the state of a unique key violation.
            return text_has("23505") ? reported(E_QDM_DUPLICATE) : native;
        case kAgentUnavailable:
        // The same codes mean a database that cannot be reached while connecting, but a lost
        // connection during any other call.
        case kNotStarted: return reported(call == db2_cli_call::kConnect ? E_QDM_DATABASE_OFF : E_QDM_CONNECTION_LOST);
        case kFileSystemFull:
        case kTableSpaceFull: return reported(E_QDM_DATABASE_FULL);
        // Both give the same number; only -911 also sets `rolled_back`, which is how a caller can
        // tell that the transaction is gone.
        case kLockTimeout:
        case kRolledBack: return quiet(E_QDM_LOCKED);
        case kSeveralRows: return quiet(E_QDM_CARDINALITY);
        case kDuplicateKey: dbs_log_trace("\nDUPL Error with single row "); return quiet(E_QDM_DUPLICATE);
        case kDivisionByZero: return quiet(E_QDM_DIVISION_BY_ZERO);
        // As the engine's own arithmetic: a wrapped result would be a wrong answer, and the engine gives "22003".
        case kArithmeticOverflow: return quiet(E_QDM_NUMERIC_RANGE);
        case kImplicitActionFailed: return text_has("42704") ? quiet(E_QDM_NO_TABLE) : native;
        case kDuplicateColumn:
        case kNullRefused:
        case kColumnOutOfContext:
        case kUnknownColumn: return reported(E_QDM_DD_CORRUPT);
        case kDuplicatesPreventIndex: return quiet(E_QDM_DUPLICATE);
        case kNameExists: return quiet(E_QDM_TABLE_EXIST);
        case kUnknownName: log_missing_table(); return quiet(E_QDM_NO_TABLE);
        case kBadSubstring: return quiet(E_QDM_SUBSTRING);
        case kBadEscape:
            if (last_error.sqlstate == "22019") return quiet(E_QDM_ESCAPE_CHARACTER);
            return quiet(last_error.sqlstate == "22025" ? E_QDM_ESCAPE_SEQUENCE : E_QDM_ILLEGAL_STATE);
        default: break;
    }
    const bool needs_handle = call == db2_cli_call::kAllocStatement || db2_is_stmt_attr_call(call);
    // Tested before the sign of the code, because a message found here must count as an error even
    // when the code is not negative.
    if (needs_handle && text_has("CLI0129E")) return quiet(E_QDM_NOT_OPEN);
    // No error as far as the code tells; `judge` still turns this into a failure unless the call
    // returned SQL_SUCCESS_WITH_INFO.
    if (sqlcode >= 0) return {};
    return last_error.sqlstate == "22005" ? reported(E_QDM_DD_CORRUPT) : native;
}

// The end of the data and an invalid handle are settled by the return value alone, without reading
// records. In both cases the code in `last_error` stays 0.
Verdict judge(db2_cli_call call, SQLRETURN returned, CliHandle source) {
    if (returned == SQL_NO_DATA) return quiet(E_QDM_END_OF_FILE);
    if (returned == SQL_INVALID_HANDLE) {
        last_error.text = "Invalid environment handle\n";
        return reported(E_QDM_TRANSACTION_ABORTED);
    }
    read_diagnostics(source);
    const Verdict verdict = judge_sqlcode(call);
    // A call that failed has failed, even when it does not say why.
    return verdict.error == 0 && returned != SQL_SUCCESS_WITH_INFO ? reported(kNativeErrorBase) : verdict;
}

// Prints `dbs_errno`, so the caller must have set it from the verdict beforehand.
void report(db2_cli_call call, SQLRETURN returned, std::source_location where) {
    const std::string head = formatted("\nDB2 Error sqlcode %d (SQLSTATE=%.5s, Returned code=%d) occurred during %s",
                                       last_error.sqlcode, last_error.sqlstate.c_str(), returned, db2_call_desc(call));
    dbs_mesg_begin();
    dbs_mesg_printf("%s (%s:%u).", head.c_str(), where.file_name(), where.line());
    dbs_mesg_printf("\n%s", last_error.text.c_str());
    dbs_mesg_printf("\nError QDM-%d returned.", dbs_errno);
    dbs_log_trace("%s. \n%s \nError QDM-%d returned.", head.c_str(), last_error.text.c_str(), dbs_errno);
    if (dbs_errno == E_QDM_DATABASE_OFF)
        dbs_mesg_printf("\nCheck %s=%s.", "DB2INSTANCE", db2_settings().instance.c_str());
    if (dbs_errno == E_QDM_DD_CORRUPT) dbs_mesg_printf("\nDD incompatible with table.");
    dbs_mesg_end();
}

}  // namespace

const char* db2_call_desc(db2_cli_call call) {
    return kCallDescriptions[static_cast<size_t>(call)];
}

const char* db2_isolation_name(int32_t isolation) {
    switch (isolation) {
        case SQL_TXN_READ_COMMITTED: return "SQL_TXN_READ_COMMITTED";
        case SQL_TXN_REPEATABLE_READ: return "SQL_TXN_REPEATABLE_READ";
        default: return "Invalid Isolation type";
    }
}

int db2_error(db2_cli_call call, SQLRETURN returned, CliHandle source, std::source_location where) {
    dbs_log_trace("\n>> - CLI function %s returned value %d ", db2_call_desc(call), returned);
    // Cleared first because the text and the rollback flag only accumulate; otherwise those of an
    // earlier call would influence this verdict.
    last_error = {};
    const Verdict verdict = judge(call, returned, source);
    dbs_errno = verdict.error;
    if (db2_settings().print_errors) {
        std::fprintf(stderr, "sql_code %d sqlstate %.5s Error Text <%s> call_desc <%s> dbs_errno %d\n",
                     last_error.sqlcode, last_error.sqlstate.c_str(), last_error.text.c_str(), db2_call_desc(call),
                     dbs_errno);
    }
    if (verdict.reported) report(call, returned, where);
    if (verdict.error != 0) return -1;
    // Reached only when the call counts as successful. A positive code is then a warning worth
    // logging, except 513, which is passed over: the result is 0 either way.
    if (last_error.sqlcode > 0 && last_error.sqlcode != kWholeTableChanged) db2_log_warning(last_error.text);
    return 0;
}

const db2_error_state& db2_last_error() {
    return last_error;
}

}  // namespace tarv::driver
