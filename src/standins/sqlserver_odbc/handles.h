#pragma once

#include <sql.h>
#include <sqlext.h>

#include <list>
#include <map>
#include <utility>

#include "standins/call_level/bindings.h"
#include "standins/call_level/held_read.h"
#include "standins/postgres/cursor.h"
#include "standins/sqlserver_odbc/diagnostics.h"
#include "standins/sqlserver_odbc/profile.h"

namespace tarv::sqlserver_odbc {

// SQL Server's own attributes of connections and statements, which the driver manager hands on unchanged.
constexpr SQLINTEGER kUseProcedureForPrepare = 1202, kPreserveCursors = 1204, kStatistics = 1211, kStatisticsLog = 1212,
                     kQueryInterval = 1213, kQueryLog = 1214, kLongQueries = 1215, kCursorOptions = 1230;
/// The bit of the cursor options that fills the first rowset when the statement is executed.
constexpr SQLULEN kAutofetch = 2;

/// ODBC's texts end in a NUL, and fill no buffer beyond it.
constexpr call_level::TextForm kTextForm{.terminated = true};

/// Tells the driver's handles from each other and from anything else that a caller passes.
constexpr uint32_t kLiveHandle = 0x4D53514C;

struct Handle {
    explicit Handle(SQLSMALLINT type) : handle_type(type) {}
    Handle(const Handle&) = delete;

    /// Notes the failure for SQLGetDiagRec. Each failure is one record: the driver manager sorts them by their
    /// SQLSTATE, and the caller takes the first.
    SQLRETURN report(Diagnostic diagnostic);
    SQLRETURN refuse(const char* sqlstate, std::string message) { return report({sqlstate, 0, std::move(message)}); }
    /// Success, with a record that says what was lost.
    SQLRETURN warn(const char* sqlstate, std::string message);

    uint32_t magic = kLiveHandle;
    const SQLSMALLINT handle_type;
    std::vector<Diagnostic> diagnostics;  // of the last call
};

struct Environment : Handle {
    Environment() : Handle(SQL_HANDLE_ENV) {}
};

class Statement;

class Connection : public Handle {
public:
    Connection() : Handle(SQL_HANDLE_DBC) {}

    /// `text` is UTF-8.
    SQLRETURN connect(std::string_view text);
    /// By the attributes of a connection text.
    SQLRETURN connect(const std::map<std::string, std::string>& attributes);
    SQLRETURN disconnect();
    bool is_open() const { return database_.is_open(); }

    /// `text` is a string attribute's value, read as the function's kind of text wants.
    SQLRETURN set_attribute(SQLINTEGER attribute, SQLPOINTER value, const std::optional<std::string>& text);
    std::optional<std::string> catalog() const { return catalog_; }
    bool autocommits() const { return autocommit_; }
    SQLRETURN end_transaction(bool commit);

    postgres::Connection& database() { return database_; }
    Profile& profile() { return profile_; }

    int64_t retained_bytes = 0;  // of the reads that closed statements hold for their next execution

    /// Before each statement: the session's settings, which a transaction that was rolled back whole took back, are
    /// made again, and the statement's time-out, in seconds (0: none), is set.
    postgres::Outcome apply_settings(SQLULEN query_timeout);
    /// After a failure, which may have rolled the whole transaction back.
    void forget_settings() { applied_ = {}; }
    void set_lock_timeout(int32_t milliseconds) { wanted_.lock_timeout = milliseconds; }

    std::list<Statement> statements;

    /// Whether a missing database may be made, as at a connection, or not, as by USE.
    enum CatalogUse { kConnecting, kUsing };
    SQLRETURN use_catalog(const std::string& name, CatalogUse use);

private:
    struct Settings {
        std::optional<std::string> search_path;
        std::optional<int32_t> lock_timeout;  // PostgreSQL's lock_timeout, in milliseconds
        std::optional<SQLULEN> query_timeout;
    };

    SQLRETURN fail_to_connect(const postgres::Failure& failure, const std::string& user);

    postgres::Connection database_;
    std::optional<std::string> catalog_;  // the one asked for before the connection was made, until then
    bool autocommit_ = true;
    Settings wanted_, applied_;
    Profile profile_;
};

class Statement : public Handle {
public:
    explicit Statement(Connection& connection)
        : Handle(SQL_HANDLE_STMT), connection_(connection), held_read_(connection.retained_bytes) {}
    Statement(const Statement&) = delete;

    Connection& connection() const { return connection_; }

    SQLRETURN set_attribute(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN bind_parameter(size_t number, const call_level::Buffer& buffer) {
        return bind(parameters_, number, buffer);
    }
    SQLRETURN bind_column(size_t number, const call_level::Buffer& buffer) { return bind(columns_, number, buffer); }
    SQLRETURN release(SQLUSMALLINT what);

    /// `sql` is UTF-8.
    SQLRETURN prepare(std::string_view sql);
    SQLRETURN execute();
    SQLRETURN fetch();
    /// Of the last row fetched, whose binary value comes in pieces of the buffer's size, one a call.
    SQLRETURN get_data(SQLUSMALLINT column, const call_level::Buffer& buffer);
    SQLLEN row_count() const { return row_count_; }
    SQLSMALLINT result_columns() const { return has_result_ ? static_cast<SQLSMALLINT>(translation_->columns) : 0; }

private:
    using Parameters = std::vector<postgres::Parameter>;

    SQLRETURN bind(std::vector<call_level::Buffer>& buffers, size_t number, const call_level::Buffer& buffer);
    postgres::Outcome read_parameters();
    SQLRETURN run();
    SQLRETURN administer();
    SQLRETURN open_cursor();
    bool goes_on_behind_a_row();
    SQLRETURN change();
    SQLRETURN fail(const postgres::Failure& failure);
    bool breaks_primary_key(const postgres::Failure& failure);
    SQLRETURN fetch_rowset();
    void choose_writers();
    call_level::Fault write_row(size_t row);

    Connection& connection_;
    std::string sql_;  // as the caller wrote it, for the log of long queries
    std::optional<Translation> translation_;
    std::vector<call_level::Buffer> parameters_, columns_;
    size_t parameter_rows_ = 1, rows_per_fetch_ = 1;
    int64_t max_rows_ = 0;
    SQLULEN query_timeout_ = 0, cursor_options_ = 0;
    SQLULEN *rows_processed_ = nullptr, *rows_fetched_ = nullptr;
    SQLUSMALLINT *row_status_ = nullptr, *parameter_status_ = nullptr;

    std::vector<Parameters> values_;  // for each row of parameters
    Parameters cursor_parameters_;    // the values that the cursor was opened with
    std::optional<postgres::Cursor> cursor_;
    postgres::FirstRead first_read_;  // of the prepared query's cursors
    call_level::HeldRead held_read_;
    bool has_result_ = false;
    SQLLEN row_count_ = 0;
    size_t rows_in_rowset_ = 0;
    struct Piece {
        SQLUSMALLINT column = 0;  // 0: none read yet
        size_t offset = 0;        // the bytes given before
    };
    Piece piece_;

    struct BoundColumn {
        int column;
        call_level::ColumnWriter writer;
    };
    std::vector<BoundColumn> writers_;            // of the bound columns, in their order
    std::optional<uint64_t> writers_chosen_for_;  // the cursor's page whose types they follow
    call_level::FieldRoom room_;
};

}  // namespace tarv::sqlserver_odbc
