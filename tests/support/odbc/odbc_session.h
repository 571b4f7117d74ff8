#pragma once

// A connection through unixODBC's driver manager, as SQL Server's layer makes one, and what its calls report.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/environment.h"

namespace tarv::test {

/// The first diagnostic record of a call, or its return code alone.
struct Report {
    SQLRETURN returned = SQL_SUCCESS;
    std::string sqlstate;
    int32_t native = 0;
    std::string message;

    bool ok() const { return returned == SQL_SUCCESS || returned == SQL_SUCCESS_WITH_INFO; }
};

Report report_of(SQLRETURN returned, SQLSMALLINT type, SQLHANDLE handle);

/// Writes the driver's odbcinst.ini and an odbc.ini with the data source "tarvdsn" into the environment, and points
/// the driver manager at the data sources; it finds the driver in the folder that every environment of the process
/// names.
void install_driver(const Environment& environment);

class OdbcStatement {
public:
    explicit OdbcStatement(SQLHDBC connection);
    OdbcStatement(const OdbcStatement&) = delete;
    ~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }

    Report check(SQLRETURN returned) const { return report_of(returned, SQL_HANDLE_STMT, handle); }
    Report run(const std::string& sql) const {
        return check(SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
    }
    /// With integer parameters.
    Report run(const std::string& sql, std::vector<int32_t> values);
    /// The integers of the first column of every row.
    std::vector<int32_t> integers(const std::string& sql);

    SQLHSTMT handle = nullptr;
};

class OdbcSession {
public:
    /// Connects with the text, then sets the catalog when one is given, as the layer does.
    explicit OdbcSession(const std::string& text, const std::string& catalog = "D");
    OdbcSession(const OdbcSession&) = delete;
    ~OdbcSession();

    Report commit() const { return report_of(SQLEndTran(SQL_HANDLE_DBC, handle, SQL_COMMIT), SQL_HANDLE_DBC, handle); }
    Report rollback() const {
        return report_of(SQLEndTran(SQL_HANDLE_DBC, handle, SQL_ROLLBACK), SQL_HANDLE_DBC, handle);
    }
    Report run(const std::string& sql) const { return OdbcStatement(handle).run(sql); }
    Report run(const std::string& sql, std::vector<int32_t> values) const {
        return OdbcStatement(handle).run(sql, std::move(values));
    }
    std::vector<int32_t> integers(const std::string& sql) const { return OdbcStatement(handle).integers(sql); }

    SQLHENV environment = nullptr;
    SQLHDBC handle = nullptr;
    Report connected;  // of SQLDriverConnect, and then of setting the catalog
};

}  // namespace tarv::test
