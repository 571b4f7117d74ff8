#pragma once

#include <string>
#include <vector>

#include "driver/common/user_files.h"
#include "driver/db2/calls/diagnostics.h"

// The environment and the connections. Every function returns 0, or -1 with `dbs_errno` set.

namespace tarv::driver {

struct db2_connection {
    cli::SQLHANDLE handle = nullptr;  // null while it is not connected
    bool has_work = false;            // kept only for the group's connection
    bool rolled_back = false;         // by the database; only a rollback of our own ends that transaction
    bool holds_drop_lock = false;     // a table is locked to be dropped: a session's commit leaves the transaction

    bool is_connected() const { return handle != nullptr; }
};

struct db2_server {
    cli::SQLHANDLE environment = nullptr;
    UserInfo accounts;  // the group's name is also that of the database and of the schema

    /// For the statements of the tables' owner. All sessions share it, and the first to need it connects it.
    db2_connection group;
    std::vector<std::string> volatile_tables;
};

db2_server& db2_get_server();

/// The code page that the database gave at the first logon of the process, or -1 until then.
int32_t& db2_database_code_page();

/// The environment of the process, into `environment`; on a failure it is reported, with `dbs_errno` 510 when the
/// library gives no handle.
int db2_alloc_henv(cli::SQLHANDLE& environment);
int db2_alloc_henv(db2_server& server);
int db2_free_henv(db2_server& server);

/// Does nothing when it is connected. `session` is the name that messages give.
int db2_connect(db2_connection& connection, const DatabaseAccount& account, const std::string& session);

/// Frees the connection's statement handles too. It is disconnected afterwards, even when this fails.
int db2_disconnect(db2_connection& connection, const std::string& session);

enum class TransactionEnd { kCommit, kRollback };

/// A transaction that the database has rolled back meanwhile cannot be committed: 850.
int db2_end_tran(db2_connection& connection, TransactionEnd end);

int db2_update_statistics(db2_connection& connection, const std::string& table);

/// `db2_check` of a call that did not succeed.
int db2_check_failure(db2_connection& connection, CliHandle source, db2_cli_call call, cli::SQLRETURN returned,
                      std::source_location where);

/// 0 for SQL_SUCCESS, else as `db2_error`; for a call on `connection` or on one of its statements. A fetched row makes
/// several calls, so a success is told without a call.
inline int db2_check(db2_connection& connection, CliHandle source, db2_cli_call call, cli::SQLRETURN returned,
                     std::source_location where = std::source_location::current()) {
    return returned == cli::SQL_SUCCESS ? 0 : db2_check_failure(connection, source, call, returned, where);
}

}  // namespace tarv::driver
