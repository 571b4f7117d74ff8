// The native statement of DB2: one statement handle that carries a native SQL text through the call-level interface,
// with the conversions of parameter values into its buffers and of fetched columns into value stores.
#pragma once

#include <cstdint>
#include <span>

#include "driver/agent/native_statement.h"
#include "driver/db2/calls/statement.h"

namespace tarv::driver {

struct db2_session;

/// The handle is allocated by the constructor with cursor hold and freed by the destructor. A failed call raises
/// SQLException "QP999" with `dbs_errno` and the library's message; the end of data is Fetch's 0. An exception leaves
/// the statement usable.
class SQLRSDb2Stmt final : public SQLRSNatStmt {
public:
    explicit SQLRSDb2Stmt(db2_session& session);
    ~SQLRSDb2Stmt() override;

    void Prepare(const char* text) override;
    /// Copies the parameter values first; a value that no longer fits its binding drops the parameter bindings and
    /// raises SQLExReprepareRequested without executing.
    int32_t Exec() override;
    int32_t Fetch() override;
    void Close() override;

    /// INTEGER and the intervals SQL_C_LONG, STRING SQL_C_CHAR (SQL_C_WCHAR in the Unicode store), REAL SQL_C_DOUBLE,
    /// DATE SQL_C_DATE, TIMESTAMP SQL_C_TIMESTAMP, RAW SQL_C_BINARY; any other type stops the engine.
    void GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) override;
    void BindOutputColumns(std::span<SQLNatBindEntry> entries) override;
    void BindInput(std::span<SQLNatBindEntry> entries) override;

private:
    void CopyParameters();
    void CopyColumns();
    /// Raises the statement error when `result` is not 0.
    void Check(int result) const;

    db2_session& session;
    db2_statement statement;
};

/// The native statement of a session's connection, for the agent's native fetches.
std::unique_ptr<SQLRSNatStmt> db2_make_native_statement(dbs_session& session);

}  // namespace tarv::driver
