// The native statement of Oracle: one OCI statement of the session that carries a native SQL text, with the
// conversions of parameter values into its buffers and of fetched columns into value stores.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/agent/native_statement.h"
#include "driver/oracle/records.h"

namespace tarv::driver {

/// A failed call raises SQLExQDMError with the driver's number; the end of data is Fetch's 0. A parameter that no
/// longer fits its binding is bound anew within Exec, which then goes on.
class SQLRSOracleStmt final : public SQLRSNatStmt {
public:
    explicit SQLRSOracleStmt(ora_session& session);
    ~SQLRSOracleStmt() override;

    void Prepare(const char* text) override;
    int32_t Exec() override;
    int32_t Fetch() override;
    void Close() override;

    void GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) override;
    void BindOutputColumns(std::span<SQLNatBindEntry> entries) override;
    void BindInput(std::span<SQLNatBindEntry> entries) override;

private:
    /// The OCI cells of one entry: the indicator, the length and, for a column, the return code.
    struct Cells {
        int16_t indicator = 0;
        uint16_t length = 0;
        uint16_t code = 0;
    };

    /// False when a value no longer fits its binding.
    bool PutParameterValues();
    void GetColumnValues();
    void AllocateIntervals(std::span<SQLNatBindEntry> entries);
    void FreeIntervals(std::span<SQLNatBindEntry> entries);
    [[noreturn]] void Fail(int32_t error) const;

    ora_session& session;
    ora_statement* statement;
    std::vector<Cells> parameterCells;
    std::vector<Cells> columnCells;
    int32_t intervals = 0;
};

/// The DATE bytes of a timestamp in UTC; SQLException "QP999" 205 naming the value outside 0 .. 2^31 - 1.
std::array<unsigned char, 7> ora_timestamp_date(int64_t seconds);

/// The native statement of a session, for the agent's native fetches.
std::unique_ptr<SQLRSNatStmt> ora_new_native_stmt(dbs_session& session);

}  // namespace tarv::driver
