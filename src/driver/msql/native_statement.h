// The native statement of SQL Server: one statement handle of the session's connection that carries a native SQL
// text through ODBC, with the conversions of parameter values into its buffers and of fetched columns into value
// stores.
#pragma once

#include <sql.h>

#include <cstdint>
#include <span>
#include <vector>

#include "driver/agent/native_statement.h"
#include "driver/msql/odbc.h"

namespace tarv::driver {

struct msql_session_data;

/// The handle is allocated by the constructor as a fast forward-only cursor and freed by the destructor. A failed
/// call raises SQLExQDMError for `dbs_errno`; the end of data is Fetch's 0 and Exec's 100. A value that outgrew its
/// binding is bound again before the execution, without preparing the text again.
class SQLRSMSQLStmt final : public SQLRSNatStmt {
public:
    explicit SQLRSMSQLStmt(msql_session_data& session);
    ~SQLRSMSQLStmt() override;

    void Prepare(const char* text) override;
    /// 0, or 100 when a change found no row.
    int32_t Exec() override;
    int32_t Fetch() override;
    void Close() override;

    /// INTEGER and the intervals SQL_C_LONG, STRING SQL_C_CHAR (SQL_C_WCHAR in the Unicode store), REAL
    /// SQL_C_DOUBLE, DATE SQL_C_TYPE_DATE, TIMESTAMP SQL_C_TYPE_TIMESTAMP, RAW SQL_C_BINARY; a column's text has
    /// room for its terminator. Any other type stops the engine.
    void GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) override;
    void BindOutputColumns(std::span<SQLNatBindEntry> entries) override;
    void BindInput(std::span<SQLNatBindEntry> entries) override;

private:
    void CopyParameters();
    /// False when the parameter's binding no longer fits its value.
    bool CopyParameter(const SQLValueStore& value, const SQLNatBindEntry& entry, SQLLEN& indicator);
    void CopyColumns();
    /// Raises the statement error when `result` is not 0.
    static void Check(int result);

    msql_session_data& session;
    MsqlStatement statement;
    // ODBC's lengths are as wide as a pointer: the bindings' own cells cannot hold them.
    std::vector<SQLLEN> parameterLengths;
    std::vector<SQLLEN> columnLengths;
};

/// The native statement of a session's connection, for the agent's native fetches.
std::unique_ptr<SQLRSNatStmt> msql_make_native_statement(dbs_session& session);

}  // namespace tarv::driver
