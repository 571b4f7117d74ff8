/*
 * Opens and closes DB2 environments and connections, ends transactions and refreshes table
 * statistics. One environment must be allocated before db2_connect, which allocates a connection
 * handle, logs on and has set_up check the server and apply the session settings; a failure on the
 * way undoes the connection. The CLI calls are followed by a replayable trace line when tracing is
 * on, and a bad return code becomes a negative result with dbs_errno set. Server version and code
 * page are detected once and shared by later connections. db2_check_failure remembers when DB2
 * itself rolled back, and db2_end_tran then refuses to commit.
 */
#include "driver/db2/calls/connection.h"

#include <algorithm>
#include <utility>

#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/db2/calls/attributes.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/calls/statement.h"
#include "driver/db2/calls/trace.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

constexpr int32_t kNoThreadsNoFork = 3;
constexpr int32_t kFirstUnicodeVersion = 8027;
constexpr int32_t kUtf8CodePage = 1208;

std::string traced(const db2_connection& connection) {
    return db2_trace_var(kConnectionVariable, connection.handle);
}

int check(db2_connection& connection, db2_cli_call call, SQLRETURN returned,
          std::source_location where = std::source_location::current()) {
    return db2_check(connection, {SQL_HANDLE_DBC, connection.handle}, call, returned, where);
}

int check_environment(SQLHANDLE environment, db2_cli_call call, SQLRETURN returned,
                      std::source_location where = std::source_location::current()) {
    // Only a plain SQL_SUCCESS passes without a look at the diagnostics; db2_error judges the
    // other return codes.
    return returned == SQL_SUCCESS ? 0 : db2_error(call, returned, {SQL_HANDLE_ENV, environment}, where);
}

int db2_set_env_attr(SQLHANDLE environment, const CliAttribute& attribute, int32_t value) {
    dbs_log_trace("\n... SQLSetEnvAttr(%s,%d) ", attribute.name, value);
    const SQLRETURN returned = db2_cli.SQLSetEnvAttr(environment, attribute.number, as_attribute_value(value), 0);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLSetEnvAttr( %s, %s, (SQLPOINTER)%d, 0 )",
                       db2_trace_var(kEnvironmentVariable, environment).c_str(), attribute.name, value);
    }
    if (check_environment(environment, attribute.call, returned) < 0) return -1;
    dbs_log_trace(" Done. ");
    return 0;
}

int db2_set_connect_attr(db2_connection& connection, const CliAttribute& attribute, int32_t value) {
    dbs_log_trace("\n... SQLSetConnectAttr(%s,%d) ", attribute.name, value);
    const SQLRETURN returned =
        db2_cli.SQLSetConnectAttr(connection.handle, attribute.number, as_attribute_value(value), 0);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLSetConnectAttr( %s, %s, (SQLPOINTER)%d, 0 )", traced(connection).c_str(),
                       attribute.name, value);
    }
    if (check(connection, attribute.call, returned) < 0) return -1;
    dbs_log_trace(" Done. ");
    return 0;
}

std::optional<std::string> db2_get_connect_attr(db2_connection& connection, const CliAttribute& attribute) {
    constexpr SQLINTEGER kCapacity = 256;
    char text[kCapacity] = {};
    SQLINTEGER length = 0;
    dbs_log_trace("\n... SQLGetConnectAttr(%s) ", attribute.name);
    const SQLRETURN returned = db2_cli.SQLGetConnectAttr(connection.handle, attribute.number, text, kCapacity, &length);
    if (db2_trace_on()) {
        const std::string data = db2_trace_new_var(kDataVariable, text);
        const std::string size = db2_trace_new_var(kLengthVariable, &length);
        db2_trace_printf("char %s[%d];", data.c_str(), kCapacity);
        db2_trace_printf("SQLINTEGER %s;", size.c_str());
        db2_trace_call(returned, "SQLGetConnectAttr( %s, %s, (SQLPOINTER)%s, %d, &%s )", traced(connection).c_str(),
                       attribute.name, data.c_str(), kCapacity, size.c_str());
    }
    if (check(connection, db2_cli_call::kGetConnectAttribute, returned) < 0) return std::nullopt;
    dbs_log_trace(" Done. ");
    // The length decides where the text ends, since db2_alloc_henv switches off NUL termination of
    // output strings. A longer value is cut, but its full length may be reported: 300 is clamped
    // to the 256 bytes that the buffer has.
    return std::string(text, std::clamp(length, 0, kCapacity));
}

int db2_alloc_hdbc(SQLHANDLE environment, db2_connection& connection) {
    const SQLRETURN returned = db2_cli.SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection.handle);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kConnectionVariable, connection.handle);
        db2_trace_printf("SQLHDBC %s;", name.c_str());
        db2_trace_call(returned, "SQLAllocHandle( SQL_HANDLE_DBC, %s, &%s )",
                       db2_trace_var(kEnvironmentVariable, environment).c_str(), name.c_str());
    }
    // Without a connection handle there is nothing to ask for diagnostics, so the error is read
    // from the environment.
    return connection.handle ? check(connection, db2_cli_call::kAllocConnection, returned)
                             : check_environment(environment, db2_cli_call::kAllocConnection, returned);
}

int db2_cli_free_connection(db2_connection& connection) {
    if (!connection.handle) return 0;
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_DBC, connection.handle);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_DBC, %s )",
                       db2_trace_free_var(kConnectionVariable, connection.handle).c_str());
    }
    // Checked before the reset, as the diagnostics of a failed free hang on the handle. The reset
    // happens either way and also clears the transaction flags, so the object can be connected
    // again.
    const int result = check(connection, db2_cli_call::kFreeConnection, returned);
    connection = {};
    return result;
}

int db2_sql_connect(db2_connection& connection, const std::string& database, const DatabaseAccount& account) {
    const MeasuredCall measured(StatKind::kLogon);
    const SQLRETURN returned = db2_cli.SQLConnect(connection.handle, database.c_str(), SQL_NTS, account.name.c_str(),
                                                  SQL_NTS, account.password.c_str(), SQL_NTS);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLConnect( %s, %s )", traced(connection).c_str(),
                       db2_trace_logon(database, account).c_str());
    }
    return check(connection, db2_cli_call::kConnect, returned);
}

int db2_sql_disconnect(db2_connection& connection) {
    const MeasuredCall measured(StatKind::kLogoff);
    const SQLRETURN returned = db2_cli.SQLDisconnect(connection.handle);
    if (db2_trace_on()) db2_trace_call(returned, "SQLDisconnect( %s )", traced(connection).c_str());
    return check(connection, db2_cli_call::kDisconnect, returned);
}

/// From a signature such as "SQL08027"; 0 for any other, and -1 when the server does not answer.
int32_t db2_backend_version(db2_connection& connection) {
    constexpr std::string_view kProduct = "SQL";
    const std::optional<std::string> signature = db2_get_connect_attr(connection, kServerSignature);
    if (!signature) return -1;
    if (!signature->starts_with(kProduct)) return 0;
    // Takes the run of digits after the product prefix: "SQL08027" gives "08027" and so 8027.
    // Digits that do not parse give 0, the same as an unknown product.
    const auto digits = signature->begin() + kProduct.size();
    return parse_integer<int32_t>({digits, std::find_if_not(digits, signature->end(), is_digit)}).value_or(0);
}

int refuse_configuration(const std::string& reason) {
    dbs_errno = E_QDM_CONFIG;
    dbs_mesg_begin("Configuration");
    dbs_mesg_printf("%s", reason.c_str());
    return dbs_mesg_end();
}

int check_version(db2_connection& connection) {
    int32_t& version = db2_settings().version;
    // A negative setting asks for detection. The answer is stored in the settings, so later
    // connections do not ask again; if the server did not answer, the value stays -1 and the next
    // connection tries once more.
    if (version < 0) {
        version = db2_backend_version(connection);
        dbs_log_trace("\nDetected DB2 version of backend: %d", version);
    } else {
        dbs_log_trace("\nUser defined DB2 version of backend: %d", version);
    }
    // The minimum matters only in Unicode mode, and an unknown version, 0 or -1, is let through.
    // For example, 8026 is refused in Unicode mode and 8027 is accepted.
    if (version <= 0 || version >= kFirstUnicodeVersion || !TSSis_utft()) return 0;
    return refuse_configuration(
        formatted("TssMode Unicode requires DB2 version %d. Current version is %d.\n", kFirstUnicodeVersion, version));
}

int check_code_page(db2_connection& connection) {
    constexpr int kSize = sizeof(int32_t);
    int32_t& database_code_page = db2_database_code_page();
    // Below 1 means not known yet. If the query leaves it so, the check passes and the next
    // connection asks again.
    if (database_code_page < 1) {
        db2_cli.SQLGetInfo(connection.handle, SQL_DATABASE_CODEPAGE, &database_code_page, kSize, nullptr);
    }
    if (db2_trace_on()) {
        db2_trace_printf("SQLGetInfo( %s, SQL_DATABASE_CODEPAGE, (SQLPOINTER)&%s, %d, NULL );",
                         traced(connection).c_str(), db2_trace_var(kDataVariable, &database_code_page).c_str(), kSize);
    }
    dbs_log_trace("\nDetected DB2 database codepage: %d", database_code_page);
    int32_t& is_unicode = db2_settings().rdbms_is_unicode;
    // A UTF-8 database turns the setting on by itself. With another code page, a setting that is
    // already nonzero still lets the logon pass.
    if (database_code_page == kUtf8CodePage) is_unicode = 1;
    // A server that gives no version number is not held to the code page either.
    if (database_code_page < 1 || is_unicode != 0 || !TSSis_utft() || db2_settings().version == 0) return 0;
    return refuse_configuration(
        formatted("TssMode Unicode requires database code page 1208. Current code page is: %d\n", database_code_page));
}

int db2_set_optimization(db2_connection& connection) {
    // Sent as a statement, so the connection must already be logged on.
    return db2_exec_immediate(connection, formatted("SET CURRENT QUERY OPTIMIZATION = %d", db2_settings().opt_level));
}

/// A refusal of the version or of the code page still lets the other check and the settings run, and says all that
/// is wrong at once; it fails the logon only at the end, with its own error.
int set_up(db2_connection& connection) {
    // Both results are kept instead of returning at once, so both messages can appear.
    const bool version_refused = check_version(connection) < 0;
    const bool code_page_refused = check_code_page(connection) < 0;
    dbs_log_trace("\nConnection established ");
    // With autocommit on, DB2 would commit after each statement, and db2_end_tran could no longer
    // roll several of them back together.
    if (db2_set_connect_attr(connection, kAutocommit, 0) < 0) return -1;
    // Reads at this level do not wait for other transactions' row changes, and may see changes
    // that are not committed.
    if (db2_set_connect_attr(connection, kIsolation, SQL_TXN_READ_UNCOMMITTED) < 0) return -1;
    if (db2_settings().explain && db2_set_connect_attr(connection, kExplain, 1) < 0) return -1;
    if (db2_set_optimization(connection) < 0) return -1;
    if (!version_refused && !code_page_refused) return 0;
    dbs_errno = E_QDM_CONFIG;
    return -1;
}

int end_transaction(db2_connection& connection, TransactionEnd end) {
    const bool commits = end == TransactionEnd::kCommit;
    const SQLSMALLINT completion = commits ? SQL_COMMIT : SQL_ROLLBACK;
    dbs_log_trace(" %s conn %p conn id %llx", commits ? "COMMIT" : "ROLLBACK", static_cast<void*>(&connection),
                  db2_handle_id(connection.handle));
    const SQLRETURN returned = db2_cli.SQLEndTran(SQL_HANDLE_DBC, connection.handle, completion);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLEndTran( SQL_HANDLE_DBC, %s, %d )", traced(connection).c_str(), completion);
    }
    // The flags are cleared only after DB2 has confirmed the end, so a failed commit or rollback
    // still shows a connection with work and locks.
    if (check(connection, commits ? db2_cli_call::kCommit : db2_cli_call::kRollback, returned) < 0) return -1;
    connection.has_work = connection.holds_drop_lock = false;
    dbs_log_trace(" done ");
    return 0;
}

int refuse_commit(db2_connection& connection) {
    // Ends what was done since DB2's own rollback, because committing it would store only the tail
    // of the transaction. The rolled_back flag stays set, so further commits are refused until the
    // caller asks for a rollback through db2_end_tran.
    if (end_transaction(connection, TransactionEnd::kRollback) < 0) return -1;
    dbs_errno = E_QDM_TRANSACTION_ABORTED;
    dbs_mesg_begin();
    dbs_mesg_printf("\nCannot commit: DB2 has rolled the transaction back after a deadlock or a time-out.");
    return dbs_mesg_end();
}

}  // namespace

int32_t& db2_database_code_page() {
    // Starts at -1, unknown. Callers get a reference because check_code_page fills it in, and
    // because its address names its variable in the trace.
    static int32_t code_page = -1;
    return code_page;
}

db2_server& db2_get_server() {
    static db2_server instance;
    return instance;
}

int db2_check_failure(db2_connection& connection, CliHandle source, db2_cli_call call, SQLRETURN returned,
                      std::source_location where) {
    const int result = db2_error(call, returned, source, where);
    // Or-ed in, so that a later error of another kind does not hide that the transaction is
    // already gone.
    connection.rolled_back |= db2_last_error().rolled_back;
    return result;
}

int db2_alloc_henv(SQLHANDLE& environment) {
    dbs_log_trace("\n>>db2_alloc_henv ");
    // Set without a handle, as this attribute belongs to the whole process and must be in place
    // before the first environment is allocated.
    db2_set_env_attr(nullptr, kProcessControl, kNoThreadsNoFork);
    const SQLRETURN returned = db2_cli.SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kEnvironmentVariable, environment);
        db2_trace_printf("SQLHENV %s;", name.c_str());
        db2_trace_call(returned, "SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &%s )", name.c_str());
    }
    if (check_environment(environment, db2_cli_call::kAllocEnvironment, returned) < 0) {
        dbs_mesg_begin();
        dbs_mesg_printf("\nCannot allocate a DB2 Environment handle.");
        if (db2_settings().instance.empty()) {
            dbs_mesg_printf("\nThe required DB2INSTANCE environment variable was not set.");
        }
        dbs_mesg_end();
        return dbs_fail(E_QDM_DATABASE_OFF);
    }
    // From here on, output strings come without a closing NUL, so code that reads them must use
    // the returned length.
    if (db2_set_env_attr(environment, kOutputNts, 0) < 0) {
        dbs_mesg_begin();
        dbs_mesg_printf("\nCannot set all required settings on the DB2 Environment handle");
        return dbs_mesg_end();
    }
    dbs_log_trace("\ndb2_alloc_henv id %lld Done.", static_cast<long long>(db2_handle_id(environment)));
    return 0;
}

int db2_alloc_henv(db2_server& server) {
    return db2_alloc_henv(server.environment);
}

int db2_free_henv(db2_server& server) {
    // Cleared before the free, so a repeated call returns 0 and does not touch the old handle.
    const SQLHANDLE environment = std::exchange(server.environment, nullptr);
    if (!environment) return 0;
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_ENV, environment);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_ENV, %s )",
                       db2_trace_free_var(kEnvironmentVariable, environment).c_str());
    }
    return check_environment(environment, db2_cli_call::kFreeEnvironment, returned);
}

int db2_connect(db2_connection& connection, const DatabaseAccount& account, const std::string& session) {
    // Makes the call repeatable: an open connection is kept as it is, and `account` is not
    // compared with the one it was opened for.
    if (connection.is_connected()) return 0;
    const db2_server& server = db2_get_server();
    const std::string& database = server.accounts.group.name;
    if (db2_alloc_hdbc(server.environment, connection) < 0 || db2_sql_connect(connection, database, account) < 0) {
        // The cleanup makes calls of its own, and the caller must still see why the logon failed.
        // Freeing also covers the case where the handle was allocated but the logon was refused.
        const KeepErrno keep;
        dbs_mesg_begin();
        dbs_mesg_printf("\nCannot open new DB2 connection for session %s", session.c_str());
        dbs_mesg_end();
        db2_cli_free_connection(connection);
        return -1;
    }
    if (db2_trace_on()) {
        // Declares the code page variable in the trace. It has to come before set_up, whose
        // check_code_page writes a trace line that refers to it.
        db2_trace_printf("SQLINTEGER %s=-1;", db2_trace_new_var(kDataVariable, &db2_database_code_page()).c_str());
    }
    dbs_log_trace("\nDB2 LOGON to database <%s> user <%s> Connection SUCCESSFUL id %llx", database.c_str(),
                  account.name.c_str(), db2_handle_id(connection.handle));
    if (set_up(connection) == 0) return 0;
    // The logon itself worked, so this takes a full disconnect and not just freeing the handle,
    // and it must leave the error from set_up in place.
    const KeepErrno keep;
    db2_disconnect(connection, session);
    return -1;
}

int db2_disconnect(db2_connection& connection, const std::string& session) {
    if (!connection.is_connected()) return 0;
    const int disconnected = db2_sql_disconnect(connection);
    // The handle is freed even if the disconnect failed, so the object ends up empty in both
    // cases. One message covers a failure of either call.
    if (db2_cli_free_connection(connection) == 0 && disconnected == 0) {
        dbs_log_trace("\nDB2 LOGOFF Connection %s", "SUCCESFUL");
        return 0;
    }
    dbs_mesg_begin();
    dbs_mesg_printf("\nError closing DB2 connection for session %s", session.c_str());
    return dbs_mesg_end();
}

int db2_end_tran(db2_connection& connection, TransactionEnd end) {
    if (end == TransactionEnd::kCommit && connection.rolled_back) return refuse_commit(connection);
    if (end_transaction(connection, end) < 0) return -1;
    // Reached after a successful rollback, or a commit with nothing lost, so the next transaction
    // starts with a clear flag.
    connection.rolled_back = false;
    return 0;
}

int db2_update_statistics(db2_connection& connection, const std::string& table) {
    constexpr unsigned char kTableAndIndexes = 'B', kShareChanges = 'C';
    sqlca outcome{};
    // The statistics call takes no connection argument and works on the current one, so this
    // connection is made current first.
    db2_cli.SQLSetConnection(connection.handle);
    db2_cli.sqlustat_api(table.c_str(), 0, nullptr, kTableAndIndexes, kShareChanges, &outcome);
    // Negative codes are errors; positive ones are warnings and count as done.
    if (outcome.sqlcode >= 0) {
        dbs_log_trace("\nUpdate Statistics on table %s Done...", table.c_str());
        return 0;
    }
    char text[SQL_MAX_MESSAGE_LENGTH] = {};
    db2_cli.sqlaintp_api(text, sizeof text, 0, "db2sql.mo", &outcome);
    // The code is negative here, so subtracting adds its size to the base: -911 gives
    // kNativeErrorBase + 911. The result lies above the base, which is how db2_exec_ddl recognizes
    // a native error.
    dbs_errno = kNativeErrorBase - outcome.sqlcode;
    dbs_mesg_begin("DB2 Update Statistics");
    dbs_mesg_printf("\nDB2 Error sqlcode %d occurred during %s for table %s", outcome.sqlcode, "Update Statistics",
                    table.c_str());
    dbs_mesg_printf("\n%s\nError QDM-%d returned.", text, dbs_errno);
    return dbs_mesg_end();
}

}  // namespace tarv::driver
