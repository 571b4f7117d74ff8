#pragma once

#include "driver/db2/calls/connection.h"

// The calls of the user maintenance program, which has no driver framework around it: each makes its call of the
// library, writes it to the replayable trace and maps a failure, and none measures its time. Each returns 0, also
// after a warning, which goes to the DB2 message file, or -1 with `dbs_errno`, the last DB2 error and a log entry.

namespace tarv::driver {

int db2_cli_free_env(cli::SQLHANDLE environment);
int db2_cli_alloc_connection(cli::SQLHANDLE environment, cli::SQLHANDLE& connection);
int db2_cli_connect(cli::SQLHANDLE connection, const std::string& database, const DatabaseAccount& account);
int db2_cli_disconnect(cli::SQLHANDLE connection);
int db2_cli_free_connection(cli::SQLHANDLE connection);
/// Without cursor hold.
int db2_cli_alloc_statement(cli::SQLHANDLE connection, cli::SQLHANDLE& statement);
/// The statement's work is committed when it succeeds and rolled back when it fails, at once, as the library's
/// automatic commit does, which a connection of some libraries begins without.
int db2_cli_exec_direct(cli::SQLHANDLE connection, cli::SQLHANDLE statement, const std::string& sql);
/// `statement` is null afterwards, unless it could not be freed.
int db2_cli_free_statement(cli::SQLHANDLE& statement);

}  // namespace tarv::driver
