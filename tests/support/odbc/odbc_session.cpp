/*
 * Wraps ODBC handles so that each call yields a report instead of a bare return code. A session
 * owns the environment and connection handles, and its shortcuts make a statement for one call and
 * free it again. The driver and data source must be installed before a session connects by their
 * names.
 */
#include "support/odbc/odbc_session.h"

#include <cstdlib>

#include "support/paths.h"

namespace tarv::test {

// Call it straight after the call in question, since the next one on the same handle clears its
// diagnostics.
Report report_of(SQLRETURN returned, SQLSMALLINT type, SQLHANDLE handle) {
    Report report{returned};
    // These codes are reported alone: the first two need no explanation, and an invalid handle
    // cannot be asked for one.
    if (returned == SQL_SUCCESS || returned == SQL_NO_DATA || returned == SQL_INVALID_HANDLE) return report;
    // Five characters of SQLSTATE and the closing null.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        report.sqlstate = reinterpret_cast<char*>(state);
        report.native = native;
        report.message = reinterpret_cast<char*>(message);
    }
    return report;
}

void install_driver(const Environment& environment) {
    environment.write("lib/odbc/odbcinst.ini", "[SQL Server]\nDescription = the stand-in\nDriver = " +
                                                   build_path("shlib/sqlserver_odbc.so") + "\n");
    environment.write("lib/odbc/odbc.ini", "[tarvdsn]\nDriver = SQL Server\nServer = (local)\nDatabase = D\n");
    // The drivers stay where the environment pointed the driver manager, in the one folder of the process that it
    // keeps; only the data sources are this environment's own.
    ::setenv("ODBCINI", environment.path("lib/odbc/odbc.ini").c_str(), 1);
}

OdbcStatement::OdbcStatement(SQLHDBC connection) {
    SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle);
}

// Binding stores addresses that are read only on execution, so the vector is this call's own copy
// and must not grow in between. The report is taken before the parameters are reset.
Report OdbcStatement::run(const std::string& sql, std::vector<int32_t> values) {
    for (size_t i = 0; i < values.size(); ++i) {
        SQLBindParameter(handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                         &values[i], 0, nullptr);
    }
    const Report report = run(sql);
    SQLFreeStmt(handle, SQL_RESET_PARAMS);
    return report;
}

// A NULL becomes INT32_MIN, and a failed statement gives the single value -1, so a row holding
// either number looks the same.
std::vector<int32_t> OdbcStatement::integers(const std::string& sql) {
    std::vector<int32_t> found;
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    SQLBindCol(handle, 1, SQL_C_LONG, &value, sizeof value, &length);
    if (!run(sql).ok()) return {-1};
    while (SQL_SUCCEEDED(SQLFetch(handle))) found.push_back(length == SQL_NULL_DATA ? INT32_MIN : value);
    SQLFreeStmt(handle, SQL_CLOSE);
    SQLFreeStmt(handle, SQL_UNBIND);
    return found;
}

OdbcSession::OdbcSession(const std::string& text, const std::string& catalog) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    // The version must be set before a connection can be allocated from the environment.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle);
    SQLCHAR out[256];
    SQLSMALLINT length = 0;
    connected = report_of(SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
                          SQL_HANDLE_DBC, handle);
    // Without a catalog the session stays in autocommit mode; with one, changes wait for commit(),
    // and `connected` then tells how setting the catalog went.
    if (!connected.ok() || catalog.empty()) return;
    SQLSetConnectAttr(handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    connected = report_of(SQLSetConnectAttr(handle, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(catalog.c_str()),
                                            static_cast<SQLINTEGER>(catalog.size())),
                          SQL_HANDLE_DBC, handle);
}

OdbcSession::~OdbcSession() {
    // Handles go in reverse order: a connection must be disconnected before it is freed, and freed
    // before its environment.
    SQLDisconnect(handle);
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
}

}  // namespace tarv::test
