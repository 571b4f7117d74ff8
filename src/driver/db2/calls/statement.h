#pragma once

#include <string>

#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/db2/calls/attributes.h"
#include "driver/db2/calls/connection.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/trace.h"

// The calls on a statement handle. Each is measured, traced and logged, and returns 0, or -1 with `dbs_errno` set.

namespace tarv::driver {

/// A statement handle, which goes with this record or with its connection. The library keeps pointers into it.
struct db2_statement {
    explicit db2_statement(db2_connection& connection) : connection(connection) {}
    db2_statement(const db2_statement&) = delete;
    ~db2_statement();

    db2_connection& connection;
    cli::SQLHANDLE handle = nullptr;

    // What the handle's attributes are set to; 0 before the first time.
    int32_t row_array_size = 0;
    int32_t parameter_rows = 0;

    cli::SQLUINTEGER rows_fetched = 0;
    cli::SQLUINTEGER rows_processed = 0;
};

/// Whether a result stays open across a commit.
enum class CursorHold { kOff, kOn };

int db2_alloc_hstmt(db2_statement& statement, CursorHold hold);
int db2_free_hstmt(db2_statement& statement);
int db2_set_stmt_attr(db2_statement& statement, const CliAttribute& attribute, int32_t value);

/// Sets the isolation of a locking read, and the most rows that a result may have.
int db2_set_stmt_isolation(db2_statement& statement, bool locks, int32_t max_rows);

/// `option` is SQL_CLOSE, SQL_UNBIND or SQL_RESET_PARAMS.
int db2_free_stmt(db2_statement& statement, cli::SQLUSMALLINT option);
int db2_close_stmt(db2_statement& statement);

int db2_prepare(db2_statement& statement, const std::string& sql);

/// Where the library finds a parameter or puts a column. For several rows, `data` and `indicator` are arrays.
struct CliBuffer {
    cli::SQLSMALLINT c_type;
    void* data;
    int32_t size;
    cli::SQLINTEGER* indicator = nullptr;
};

int db2_bind_parameter(db2_statement& statement, int number, cli::SQLSMALLINT sql_type, const CliBuffer& buffer);
int db2_bind_col(db2_statement& statement, int number, const CliBuffer& buffer);

/// How many rows of parameters the next executions take.
int db2_set_parameter_rows(db2_statement& statement, int32_t rows);

/// With a `timeout`, in seconds, a lock that was not granted counts as the query's time-out: 313 in place of 107.
/// A change that finds no row fails with 110.
int db2_execute(db2_statement& statement, int32_t timeout = 0);
int db2_exec_direct(db2_statement& statement, const std::string& sql);

/// The whole of `db2_fetch`, which it takes when a fetch has something to set, log or measure.
int db2_fetch_watched(db2_statement& statement, int32_t rows, int32_t timeout);
/// What follows the fetch's call when it has something to trace or report.
int db2_fetch_ended(db2_statement& statement, cli::SQLRETURN returned, int32_t timeout);

/// Fetches up to `rows`; `statement.rows_fetched` says how many. At the end: 110. Each row of a scan may come through
/// here, so a fetch of the size set last that logs, traces and measures nothing makes its call without another.
inline int db2_fetch(db2_statement& statement, int32_t rows = 1, int32_t timeout = 0) {
    if (rows != statement.row_array_size || dbs_logging(kDbsLogDebug) || dbs_measuring.any(kMeasureStatistics)) {
        return db2_fetch_watched(statement, rows, timeout);
    }
    const cli::SQLRETURN returned = db2_cli.SQLFetchScroll(statement.handle, cli::SQL_FETCH_NEXT, 0);
    return returned != cli::SQL_SUCCESS || db2_trace_on() ? db2_fetch_ended(statement, returned, timeout) : 0;
}

int db2_row_count(db2_statement& statement, int32_t& count);

/// Runs a statement without parameters or result on a handle of its own.
int db2_exec_immediate(db2_connection& connection, const std::string& sql);

/// 0 for SQL_SUCCESS, else as `db2_error`.
inline int db2_check(db2_statement& statement, db2_cli_call call, cli::SQLRETURN returned,
                     std::source_location where = std::source_location::current()) {
    return db2_check(statement.connection, {cli::SQL_HANDLE_STMT, statement.handle}, call, returned, where);
}

/// The statement's name in the replayable trace.
std::string db2_trace_var(const db2_statement& statement);

}  // namespace tarv::driver
