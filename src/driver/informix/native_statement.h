// The native statement of Informix: a prepared statement "sN" and its cursor "cN" on the session's connection, with
// the conversions of parameter values into host variables and of fetched columns into value stores.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/agent/native_statement.h"
#include "driver/informix/esql/esql.h"

namespace tarv::driver {

struct inf_session;

/// The names are drawn at construction and kept to the destruction, which frees cursor and statement in the
/// database. A failed PREPARE, DECLARE or FETCH raises SQLException "QP999" with `dbs_errno` and "[Informix]" and
/// the message; a failed OPEN or CLOSE SQLExQDMError. The end of the rows is Fetch's 0.
class SQLRSInformixStmt final : public SQLRSNatStmt {
public:
    explicit SQLRSInformixStmt(inf_session& session);
    ~SQLRSInformixStmt() override;

    void Prepare(const char* text) override;
    /// Copies the parameter values first; a value that no longer fits its binding drops the parameter bindings and
    /// raises SQLExReprepareRequested without opening.
    int32_t Exec() override;
    int32_t Fetch() override;
    void Close() override;

    /// INTEGER, DATE and days 102, REAL 105, STRING 114 below 255 characters and 109 from there, TIMESTAMP 112,
    /// seconds 115, RAW its text form as 109; any other type stops the engine.
    void GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) override;
    /// Numbers, dates and times begin on multiples of 8, texts anywhere.
    int32_t AlignBindOffset(int32_t type, bool multibyte, int32_t offset) override;
    void BindOutputColumns(std::span<SQLNatBindEntry> entries) override;
    void BindInput(std::span<SQLNatBindEntry> entries) override;

    int32_t statement_number() const { return statement_; }
    int32_t cursor_number() const { return cursor_; }

private:
    /// The host variables of one list, with indicators of their own.
    struct HostList {
        std::vector<esql::DescriptorEntry> entries;
        std::vector<int16_t> indicators;
        esql::Descriptor descriptor{};

        void bind(std::span<SQLNatBindEntry> binds);
        const esql::Descriptor* get();
    };

    void SwitchConnection() const;
    void CopyParameters();
    void CopyColumns();

    inf_session& session_;
    int32_t statement_;
    int32_t cursor_;
    HostList inputs_, outputs_;
};

/// The native statement of a session's connection, for the agent's native fetches.
std::unique_ptr<SQLRSNatStmt> inf_make_native_statement(dbs_session& session);

}  // namespace tarv::driver
