/*
 * Runs statements on a DB2 connection, from allocating the handle through attributes, prepare,
 * bind, execute and fetch to freeing it. Each library call is traced when tracing is on, and its
 * return code goes through `db2_check`, whose negative result stops the step. `db2_statement`
 * carries the shared state: the handle, the array sizes last sent, and the counters that the
 * library fills through their addresses. `db2_alloc_hstmt` comes first, and buffers are bound
 * before the execute or fetch that uses them. The destructor frees a handle that is still held.
 */
#include "driver/db2/calls/statement.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/db2/calls/diagnostics.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/trace.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

// `value` is either an integer carried in the pointer or a real address. `text` is its spelling
// for the trace, such as "1" or an ampersand with a variable name, since a raw address would mean
// nothing when the trace is replayed.
int set_attribute(db2_statement& statement, const CliAttribute& attribute, SQLPOINTER value, const std::string& text) {
    dbs_log_trace("\n...SQLSetStmtAttr(%s,%p)", attribute.name, value);
    const SQLRETURN returned = db2_cli.SQLSetStmtAttr(statement.handle, attribute.number, value, 0);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLSetStmtAttr( %s, %s, (SQLPOINTER)%s, 0 )", db2_trace_var(statement).c_str(),
                       attribute.name, text.c_str());
    }
    if (db2_check(statement, attribute.call, returned) < 0) return -1;
    dbs_log_trace(" Done. ");
    return 0;
}

// The library keeps the address of `counter` and writes to it during later calls. The counters are
// members of the statement, so the statement must stay at the same address while its handle is in
// use.
int set_counter(db2_statement& statement, const CliAttribute& attribute, SQLUINTEGER& counter) {
    const std::string name = db2_trace_on() ? db2_trace_new_var(kDataVariable, &counter) : "";
    db2_trace_printf("int %s;", name.c_str());
    return set_attribute(statement, attribute, &counter, '&' + name);
}

int free_statement(db2_statement& statement, SQLUSMALLINT option) {
    const SQLRETURN returned = db2_cli.SQLFreeStmt(statement.handle, option);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeStmt( %s, (SQLUSMALLINT)%d )", db2_trace_var(statement).c_str(), option);
    }
    // Any option other than SQL_CLOSE and SQL_UNBIND is reported as a parameter reset, so a
    // further option would need a case of its own.
    const db2_cli_call reset = option == SQL_UNBIND ? db2_cli_call::kUnbind : db2_cli_call::kResetParameters;
    return db2_check(statement, option == SQL_CLOSE ? db2_cli_call::kClose : reset, returned);
}

/// Declares the buffer's variables, and gives the last three arguments of a bind call.
std::string trace_buffer(const CliBuffer& buffer) {
    const std::string data = db2_trace_new_var(kDataVariable, buffer.data);
    db2_trace_printf("char %s[%d];", data.c_str(), buffer.size);
    if (!buffer.indicator) return formatted("&%s, %d, NULL", data.c_str(), buffer.size);
    const std::string indicator = db2_trace_new_var(kLengthVariable, buffer.indicator);
    db2_trace_printf("SQLINTEGER %s;", indicator.c_str());
    return formatted("&%s, %d, &%s", data.c_str(), buffer.size, indicator.c_str());
}

// Turns a lock error into a query timeout when the caller gave a timeout, and leaves other errors
// alone. The callers here do not pass the timeout to the library; it affects only the log and this
// mapping. It must run after `db2_check`, which has to have set `dbs_errno`.
int with_timeout(int result, int32_t timeout) {
    return result < 0 && timeout > 0 && dbs_errno == E_QDM_LOCKED ? dbs_fail(E_QDM_QUERY_TIMEOUT) : result;
}

int allocate(db2_statement& statement) {
    const MeasuredCall measured(StatKind::kOpen);
    db2_connection& connection = statement.connection;
    const SQLRETURN returned = db2_cli.SQLAllocHandle(SQL_HANDLE_STMT, connection.handle, &statement.handle);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kStatementVariable, statement.handle);
        db2_trace_printf("SQLHSTMT %s;", name.c_str());
        db2_trace_printf("rc = SQLAllocHandle( SQL_HANDLE_STMT, %s, &%s );",
                         db2_trace_var(kConnectionVariable, connection.handle).c_str(), name.c_str());
    }
    // The connection is asked for diagnostics, as there is no usable statement handle when the
    // allocation fails.
    return db2_check(connection, {SQL_HANDLE_DBC, connection.handle}, db2_cli_call::kAllocStatement, returned);
}

}  // namespace

db2_statement::~db2_statement() {
    // Keeps `dbs_errno` from being changed by the free when a statement goes out of scope on an
    // error path. The result of the free is dropped, so a caller that needs it calls
    // `db2_free_hstmt` itself.
    const KeepErrno keep;
    db2_free_hstmt(*this);
}

std::string db2_trace_var(const db2_statement& statement) {
    return db2_trace_var(kStatementVariable, statement.handle);
}

int db2_alloc_hstmt(db2_statement& statement, CursorHold hold) {
    // If an attribute fails after the allocation, the handle stays in `statement`, and its
    // destructor frees it.
    if (allocate(statement) < 0 || db2_set_stmt_attr(statement, kNoScan, 1) < 0) return -1;
    if (db2_set_stmt_attr(statement, kCursorHold, hold == CursorHold::kOn) < 0) return -1;
    dbs_log_trace("\nDB2 Allocate Statement handle id %llx SUCCESSFUL for Connection id %llx",
                  db2_handle_id(statement.handle), db2_handle_id(statement.connection.handle));
    return 0;
}

int db2_free_hstmt(db2_statement& statement) {
    // Makes a second free harmless. Without a connection the library call is skipped too, because
    // disconnecting has already dropped the connection's statements and the handle no longer
    // refers to one.
    if (!statement.handle || !statement.connection.is_connected()) return 0;
    const MeasuredCall measured(StatKind::kClose);
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_STMT, statement.handle);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_STMT, %s )",
                       db2_trace_free_var(kStatementVariable, statement.handle).c_str());
    }
    const int result = db2_check(statement, db2_cli_call::kFreeStatement, returned);
    // Cleared even when the free failed, so the destructor does not try again;
    // `db2_cli_free_statement` keeps its handle in that case. This must follow `db2_check`, which
    // is given the statement to report on.
    statement.handle = nullptr;
    if (result == 0) dbs_log_trace("\nStatement handle Freed ");
    return result;
}

int db2_set_stmt_attr(db2_statement& statement, const CliAttribute& attribute, int32_t value) {
    return set_attribute(statement, attribute, as_attribute_value(value), std::to_string(value));
}

// Makes no call when `locks` is false and `max_rows` is 0 or less. The statement then keeps the
// isolation and row limit it has, including those set by an earlier call.
int db2_set_stmt_isolation(db2_statement& statement, bool locks, int32_t max_rows) {
    if (locks) {
        if (db2_set_stmt_attr(statement, kStatementIsolation, SQL_TXN_REPEATABLE_READ) < 0) return -1;
        dbs_log_trace(" <%s> ", db2_isolation_name(SQL_TXN_REPEATABLE_READ));
    }
    return max_rows > 0 ? db2_set_stmt_attr(statement, kMaxRows, max_rows) : 0;
}

int db2_free_stmt(db2_statement& statement, SQLUSMALLINT option) {
    if (free_statement(statement, option) < 0) return -1;
    dbs_log_trace("\nStmt handle opt Reset ");
    return 0;
}

int db2_close_stmt(db2_statement& statement) {
    const MeasuredCall measured(StatKind::kBreak);
    if (free_statement(statement, SQL_CLOSE) < 0) return -1;
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nStatement handle Closed ");
    return 0;
}

int db2_prepare(db2_statement& statement, const std::string& sql) {
    const MeasuredCall measured(StatKind::kParse);
    const SQLRETURN returned = db2_cli.SQLPrepare(statement.handle, sql.c_str(), SQL_NTS);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLPrepare( %s, (SQLCHAR*)%s, SQL_NTS )", db2_trace_var(statement).c_str(),
                       db2_trace_string_literal(sql).c_str());
    }
    if (db2_check(statement, db2_cli_call::kPrepare, returned) < 0) return -1;
    dbs_log_trace("\nDB2 Prepare SUCCESSFUL Stmt id %llx", db2_handle_id(statement.handle));
    return 0;
}

// The library stores the addresses of the data and the indicator and reads them at execution, so
// both must stay valid until then. The buffer size serves as column size and buffer length alike,
// and the decimal digits are 0.
int db2_bind_parameter(db2_statement& statement, int number, SQLSMALLINT sql_type, const CliBuffer& buffer) {
    const MeasuredCall measured(StatKind::kBind);
    const SQLRETURN returned =
        db2_cli.SQLBindParameter(statement.handle, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, buffer.c_type,
                                 sql_type, buffer.size, 0, buffer.data, buffer.size, buffer.indicator);
    if (db2_trace_on()) {
        // `trace_buffer` runs while the arguments are built, so its declarations reach the trace
        // before the call that uses them.
        db2_trace_call(returned, "SQLBindParameter( %s, %d, SQL_PARAM_INPUT, %s, %s, %d, 0, %s )",
                       db2_trace_var(statement).c_str(), number, db2_trace_c_type_name(buffer.c_type).c_str(),
                       db2_trace_sql_type_name(sql_type).c_str(), buffer.size, trace_buffer(buffer).c_str());
    }
    const int result = db2_check(statement, db2_cli_call::kBindParameter, returned);
    dbs_log_trace(" Ret %d Done...<<", result);
    return result;
}

// The library writes to these addresses at each later fetch, so the buffer must live until the
// column is unbound or the statement is freed.
int db2_bind_col(db2_statement& statement, int number, const CliBuffer& buffer) {
    const MeasuredCall measured(StatKind::kDefine);
    const SQLRETURN returned = db2_cli.SQLBindCol(statement.handle, static_cast<SQLUSMALLINT>(number), buffer.c_type,
                                                  buffer.data, buffer.size, buffer.indicator);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLBindCol( %s, %d, %s, %s )", db2_trace_var(statement).c_str(), number,
                       db2_trace_c_type_name(buffer.c_type).c_str(), trace_buffer(buffer).c_str());
    }
    return db2_check(statement, db2_cli_call::kBindColumn, returned);
}

int db2_set_parameter_rows(db2_statement& statement, int32_t rows) {
    // Saves a library call when the size is unchanged. The first call with 100 sends the size and
    // registers the counter, a second with 100 does nothing, and one with 40 sends only the size.
    if (rows == statement.parameter_rows) return 0;
    if (db2_set_stmt_attr(statement, kParameterSetSize, rows) < 0) return -1;
    if (statement.parameter_rows == 0 && set_counter(statement, kParametersProcessed, statement.rows_processed) < 0) {
        return -1;
    }
    // Stored only after the calls have passed, so a failed attempt is repeated next time. A stored
    // 0 means that the counter is not registered yet.
    statement.parameter_rows = rows;
    return 0;
}

int db2_execute(db2_statement& statement, int32_t timeout) {
    const MeasuredCall measured(StatKind::kExecute);
    if (timeout > 0 && dbs_logging(kDbsLogDebug)) dbs_log_trace("\ndb2_execute (timeout %d)", timeout);
    const SQLRETURN returned = db2_cli.SQLExecute(statement.handle);
    if (db2_trace_on()) db2_trace_call(returned, "SQLExecute( %s )", db2_trace_var(statement).c_str());
    const int result = db2_check(statement, db2_cli_call::kExecute, returned);
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nDB2 Execute Ret %s", result == 0 ? "SUCCESSFUL " : "-1");
    return with_timeout(result, timeout);
}

// Takes no measurement and maps no timeout, unlike `db2_execute`.
int db2_exec_direct(db2_statement& statement, const std::string& sql) {
    const SQLRETURN returned = db2_cli.SQLExecDirect(statement.handle, sql.c_str(), SQL_NTS);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLExecDirect( %s, (SQLCHAR*)%s, SQL_NTS )", db2_trace_var(statement).c_str(),
                       db2_trace_string_literal(sql).c_str());
    }
    return db2_check(statement, db2_cli_call::kExecDirect, returned);
}

int db2_fetch_watched(db2_statement& statement, int32_t rows, int32_t timeout) {
    const MeasuredCall measured(StatKind::kFetch);
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\ndb2_fetch, fetch_size(%d)", rows);
    // The row array size is cached as in `db2_set_parameter_rows`: the counter is registered with
    // the first size, and later changes send only the size.
    if (rows != statement.row_array_size) {
        if (db2_set_stmt_attr(statement, kRowArraySize, rows) < 0) return -1;
        if (statement.row_array_size == 0 && set_counter(statement, kRowsFetched, statement.rows_fetched) < 0)
            return -1;
        statement.row_array_size = rows;
    }
    if (timeout > 0 && dbs_logging(kDbsLogDebug)) dbs_log_trace("\ndb2_fetch( timeout %d )", timeout);
    return db2_fetch_ended(statement, db2_cli.SQLFetchScroll(statement.handle, SQL_FETCH_NEXT, 0), timeout);
}

// Takes the return code instead of making the call, so the trace, the check and the timeout
// mapping stay in one place for a caller that makes its own SQLFetchScroll.
int db2_fetch_ended(db2_statement& statement, SQLRETURN returned, int32_t timeout) {
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFetchScroll( %s, SQL_FETCH_NEXT, 0)", db2_trace_var(statement).c_str());
    }
    if (db2_check(statement, db2_cli_call::kFetch, returned) < 0) {
        dbs_log_trace("\nFetch Failed ");
        return with_timeout(-1, timeout);
    }
    // The count arrives through the address registered by `set_counter`. The result 0 does not say
    // how many rows came, so callers have to read `rows_fetched`.
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\n%u row(s) fetched SUCCESSFULLY...", statement.rows_fetched);
    return 0;
}

// The library writes straight into `count`, and the number belongs to the statement's last
// execution, so this has to be called before the handle runs anything else.
int db2_row_count(db2_statement& statement, int32_t& count) {
    const SQLRETURN returned = db2_cli.SQLRowCount(statement.handle, &count);
    if (db2_trace_on()) db2_trace_call(returned, "SQLRowCount( %s, &rpc )", db2_trace_var(statement).c_str());
    if (db2_check(statement, db2_cli_call::kRowCount, returned) < 0) return -1;
    dbs_log_trace("\nDB2 Row Count (%d) SUCCESSFUL Stmt id %llx", count, db2_handle_id(statement.handle));
    return 0;
}

int db2_exec_immediate(db2_connection& connection, const std::string& sql) {
    dbs_log_flagged(kDbsLogSql, "\nSQL> %s\n", sql.c_str());
    // Owned by this function, so the early returns below free the handle through the destructor
    // without changing `dbs_errno`. No transaction is ended here, unlike in `db2_cli_exec_direct`.
    db2_statement statement(connection);
    if (db2_alloc_hstmt(statement, CursorHold::kOff) < 0) return -1;
    dbs_log_trace("\ndb2_exec_immediate (timeout %d)", 0);
    const int result = db2_exec_direct(statement, sql);
    dbs_log_trace("\nDB2 Execute Immediate Ret %s", result == 0 ? "SUCCESSFUL " : "-1");
    if (result < 0) return -1;
    // A statement that ran but cannot be freed keeps the error that was there before the free.
    const int32_t before = dbs_errno;
    // Freed explicitly because a failure here makes the call fail, which the destructor could not
    // report. The destructor then finds a null handle and does nothing.
    return db2_free_hstmt(statement) < 0 ? dbs_fail(before) : 0;
}

}  // namespace tarv::driver
