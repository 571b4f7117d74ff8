#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>

#include "driver/common/user_files.h"
#include "driver/msql/diagnostics.h"

// The layer between the driver and the ODBC driver manager. Each call is traced, timed into the driver's statistics,
// written to the checkpoint log and, when it did not succeed, handed to `msql_error`. Each returns 0, or -1 with
// `dbs_errno` set; a call that only warned returns 0.

namespace tarv::driver {

/// SQL Server's statement attribute of its cursors' kind.
constexpr SQLINTEGER kMsqlCursorOptions = 1230;

/// Bits of `msql_connection::state`.
enum MsqlConnectionState : uint32_t {
    kMsqlClosed = 0,
    kMsqlAsGroup = 1,
    kMsqlAsUser = 2,
    kMsqlUncommitted = 4,  // the group's connection holds work that is neither committed nor rolled back
};

struct msql_connection {
    SQLHDBC hdbc = nullptr;
    uint32_t state = kMsqlClosed;
    /// By the server, after a deadlock: until the client aborts, commits are refused, so that the rest of the
    /// transaction is never stored without its first part.
    bool rolled_back = false;

    bool is_open() const { return (state & ~kMsqlUncommitted) != 0; }
    bool has_work() const { return (state & kMsqlUncommitted) != 0; }
};

/// What the layer keeps for the attached server.
struct msql_server_data {
    SQLHENV henv = nullptr;
    UserInfo accounts;  // the group's name is also the database's
    /// For the tables' owner; made by the first table action that needs it.
    std::unique_ptr<msql_connection> group_connection;
    std::string binary_columns;  // the text of the binary-columns file, read once at attach
};

/// Null while no server is attached.
std::unique_ptr<msql_server_data>& msql_server_slot();
msql_server_data& msql_server();

/// The versions that the first connection of the process reads; "-.-" until then.
struct MsqlVersions {
    std::string server = "-.-";
    std::string driver = "-.-";
    std::string odbc = "-.-";
    bool read = false;
};

MsqlVersions& msql_versions();

/// One statement handle, and the connection it belongs to.
struct MsqlStatement {
    SQLHSTMT hstmt = nullptr;
    msql_connection* connection = nullptr;
};

int msql_alloc_henv(SQLHENV& henv);
int msql_free_henv(SQLHENV henv);
int msql_alloc_hdbc(SQLHENV henv, msql_connection& connection);

/// The handle is null afterwards unless freeing it failed.
int msql_free_hdbc(msql_connection& connection);

/// Logs on to `database` and gives the connection its catalog and the driver's logs. Leaves it disconnected on failure.
int msql_odbc_connect(msql_connection& connection, const std::string& database, const DatabaseAccount& account);
int msql_odbc_disconnect(msql_connection& connection);

int msql_set_connect_attr(msql_connection& connection, SQLINTEGER attribute, SQLULEN value);
/// The lock time-out of SQL Server for `msql_lock_timeout` seconds: -1 waits without a limit, and a large number of
/// seconds is held at the largest number of milliseconds rather than wrapping into a negative one.
int32_t msql_lock_timeout_milliseconds(int32_t seconds);
int msql_set_lock_timeout(msql_connection& connection);
int msql_read_server_versions(msql_connection& connection);

/// Commits or rolls back; the uncommitted mark goes with a success. Nothing to do without a connection.
enum class MsqlTransactionEnd { kCommit, kRollback };
int msql_end_tran(MsqlTransactionEnd end, SQLHENV henv, msql_connection* connection);

int msql_alloc_hstmt(msql_connection& connection, MsqlStatement& statement);
int msql_free_hstmt(MsqlStatement& statement);
int msql_close_hstmt(MsqlStatement& statement);
int msql_reset_hstmt(MsqlStatement& statement, SQLUSMALLINT option);
int msql_set_stmt_attr(MsqlStatement& statement, SQLINTEGER attribute, SQLPOINTER value);
int msql_set_paramset_size(MsqlStatement& statement, SQLULEN rows, SQLULEN* processed);
int msql_parse(MsqlStatement& statement, const std::string& sql);
int msql_exec_direct(MsqlStatement& statement, const std::string& sql);
/// Runs `sql` on a statement of its own, which is freed again; the error of the execution is kept over the free's.
int msql_exec_statement(msql_connection& connection, const std::string& sql);

/// `rows` receives the rows affected. An execution that finds no row (110), or more than one for a subquery (310),
/// closes the statement's cursor and leaves `rows` 0.
int msql_execute(MsqlStatement& statement, int32_t& rows);
int msql_fetch(MsqlStatement& statement);

struct MsqlBuffer {
    SQLSMALLINT c_type = 0;
    SQLPOINTER data = nullptr;
    SQLLEN size = 0;
    SQLLEN* indicator = nullptr;
};

int msql_odbc_bind_parameter(MsqlStatement& statement, SQLUSMALLINT number, SQLSMALLINT sql_type, SQLULEN size,
                             const MsqlBuffer& buffer);
int msql_odbc_bind_col(MsqlStatement& statement, SQLUSMALLINT column, const MsqlBuffer& buffer);

/// Column 1 as bytes; a value that did not fit is still a success.
int msql_get_data(MsqlStatement& statement, const MsqlBuffer& buffer);

/// No query time-out, the rows-fetched counter, and the row array size: `rows` when arrays are on and it is 2 or more.
int msql_set_fetch_attrs(MsqlStatement& statement, SQLULEN* rows_fetched, int32_t rows, bool array_requested);

}  // namespace tarv::driver
