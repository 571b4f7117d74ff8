/*
 * Makes single CLI calls on raw handles and turns each return code into 0 or an error result. Each
 * function calls the library through `db2_cli`, traces the call when tracing is on, and passes the
 * code to `checked` with the handle to ask for diagnostics. No state is kept here, so the caller
 * carries the handles: a connection is allocated from an environment and connected, statements are
 * allocated, run and freed, then the connection is disconnected and freed, and the environment
 * goes last.
 */
#include "driver/db2/calls/maintenance.h"

#include "driver/db2/calls/attributes.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/trace.h"

namespace tarv::driver {
namespace {

using namespace cli;

// Only SQL_SUCCESS ends here; any other code, SQL_SUCCESS_WITH_INFO included, goes to `db2_error`,
// whose result tells a warning from a failure. The default of `where` is evaluated at the call, so
// it names the function that called `checked`.
int checked(db2_cli_call call, SQLRETURN returned, CliHandle source,
            std::source_location where = std::source_location::current()) {
    return returned == SQL_SUCCESS ? 0 : db2_error(call, returned, source, where);
}

// The integer travels in the pointer argument itself, not through an address, and the trace spells
// it the same way.
int set_statement_attribute(SQLHANDLE statement, const CliAttribute& attribute, int32_t value) {
    const SQLRETURN returned = db2_cli.SQLSetStmtAttr(statement, attribute.number, as_attribute_value(value), 0);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLSetStmtAttr( %s, %s, (SQLPOINTER)%d, 0 )",
                       db2_trace_var(kStatementVariable, statement).c_str(), attribute.name, value);
    }
    return checked(attribute.call, returned, {SQL_HANDLE_STMT, statement});
}

}  // namespace

int db2_cli_free_env(SQLHANDLE environment) {
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_ENV, environment);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_ENV, %s )",
                       db2_trace_free_var(kEnvironmentVariable, environment).c_str());
    }
    return checked(db2_cli_call::kFreeEnvironment, returned, {SQL_HANDLE_ENV, environment});
}

int db2_cli_alloc_connection(SQLHANDLE environment, SQLHANDLE& connection) {
    const SQLRETURN returned = db2_cli.SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kConnectionVariable, connection);
        db2_trace_printf("SQLHDBC %s;", name.c_str());
        db2_trace_call(returned, "SQLAllocHandle( SQL_HANDLE_DBC, %s, &%s )",
                       db2_trace_var(kEnvironmentVariable, environment).c_str(), name.c_str());
    }
    // A failed allocation leaves a null handle, which has no diagnostics to give, so the
    // environment it was requested from is asked instead.
    return connection ? checked(db2_cli_call::kAllocConnection, returned, {SQL_HANDLE_DBC, connection})
                      : checked(db2_cli_call::kAllocConnection, returned, {SQL_HANDLE_ENV, environment});
}

int db2_cli_connect(SQLHANDLE connection, const std::string& database, const DatabaseAccount& account) {
    const SQLRETURN returned = db2_cli.SQLConnect(connection, database.c_str(), SQL_NTS, account.name.c_str(), SQL_NTS,
                                                  account.password.c_str(), SQL_NTS);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLConnect( %s, %s )", db2_trace_var(kConnectionVariable, connection).c_str(),
                       db2_trace_logon(database, account).c_str());
    }
    return checked(db2_cli_call::kConnect, returned, {SQL_HANDLE_DBC, connection});
}

// The library refuses to disconnect while a transaction is open, so work has to be ended first.
// Disconnecting also drops the statements of the connection, so they must be freed before this
// call and not after it.
int db2_cli_disconnect(SQLHANDLE connection) {
    const SQLRETURN returned = db2_cli.SQLDisconnect(connection);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLDisconnect( %s )", db2_trace_var(kConnectionVariable, connection).c_str());
    }
    return checked(db2_cli_call::kDisconnect, returned, {SQL_HANDLE_DBC, connection});
}

// The connection must be disconnected by now; freeing a connected handle is a sequence error.
int db2_cli_free_connection(SQLHANDLE connection) {
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_DBC, connection);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_DBC, %s )",
                       db2_trace_free_var(kConnectionVariable, connection).c_str());
    }
    return checked(db2_cli_call::kFreeConnection, returned, {SQL_HANDLE_DBC, connection});
}

int db2_cli_alloc_statement(SQLHANDLE connection, SQLHANDLE& statement) {
    const SQLRETURN returned = db2_cli.SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kStatementVariable, statement);
        db2_trace_printf("SQLHSTMT %s;", name.c_str());
        db2_trace_call(returned, "SQLAllocHandle( SQL_HANDLE_STMT, %s, &%s )",
                       db2_trace_var(kConnectionVariable, connection).c_str(), name.c_str());
    }
    // Diagnostics come from the connection, since a failed call yields no statement to ask. If one
    // of the attributes below fails instead, the result is -1 although `statement` holds an
    // allocated handle, which is still the caller's to free.
    if (checked(db2_cli_call::kAllocStatement, returned, {SQL_HANDLE_DBC, connection}) < 0) return -1;
    if (set_statement_attribute(statement, kNoScan, 1) < 0) return -1;
    return set_statement_attribute(statement, kCursorHold, 0);
}

int db2_cli_exec_direct(SQLHANDLE connection, SQLHANDLE statement, const std::string& sql) {
    const SQLRETURN returned = db2_cli.SQLExecDirect(statement, sql.c_str(), SQL_NTS);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLExecDirect( %s, %s, SQL_NTS )",
                       db2_trace_var(kStatementVariable, statement).c_str(), db2_trace_string_literal(sql).c_str());
    }
    // The diagnostics are read before the transaction ends, while the statement is still as its
    // own call left it. A warning gives 0 here and so leads to a commit.
    const int result = checked(db2_cli_call::kExecDirect, returned, {SQL_HANDLE_STMT, statement});
    const bool commits = result == 0;
    const SQLSMALLINT completion = commits ? SQL_COMMIT : SQL_ROLLBACK;
    // This acts on the connection, so it ends all work open on it, not only that of this
    // statement.
    const SQLRETURN ended = db2_cli.SQLEndTran(SQL_HANDLE_DBC, connection, completion);
    if (db2_trace_on()) {
        db2_trace_call(ended, "SQLEndTran( SQL_HANDLE_DBC, %s, %d )",
                       db2_trace_var(kConnectionVariable, connection).c_str(), completion);
    }
    // The statement's error wins: the outcome of the rollback is traced but not checked, so it
    // cannot replace that error. After a statement that ran, a failed commit does make the whole
    // call fail.
    if (result < 0) return result;
    return checked(commits ? db2_cli_call::kCommit : db2_cli_call::kRollback, ended, {SQL_HANDLE_DBC, connection});
}

int db2_cli_free_statement(SQLHANDLE& statement) {
    const SQLRETURN returned = db2_cli.SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLFreeHandle( SQL_HANDLE_STMT, %s )",
                       db2_trace_free_var(kStatementVariable, statement).c_str());
    }
    if (checked(db2_cli_call::kFreeStatement, returned, {SQL_HANDLE_STMT, statement}) < 0) return -1;
    statement = nullptr;
    return 0;
}

}  // namespace tarv::driver
