#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "driver/db2/cli/cli.h"

// Turns the outcome of a call into a driver error number, and reports the failures that no program expects.

namespace tarv::driver {

enum class db2_cli_call : uint8_t {
    kIllegal,
    kAllocEnvironment,
    kFreeEnvironment,
    kAllocConnection,
    kFreeConnection,
    kConnect,
    kDisconnect,
    kAllocStatement,
    kFreeStatement,
    kCommit,
    kRollback,
    kPrepare,
    kBindParameter,
    kBindColumn,
    kExecute,
    kExecDirect,
    kFetch,
    kFetchScroll,
    kSetOutputNts,
    kSetMinMemoryUsage,
    kSetAutocommit,
    kSetIsolation,
    kSetExplain,
    kSetParamoptAtomic,
    kSetRowsetSize,
    kSetNoscan,
    kSetMaxRows,
    kSetCursorHold,
    kSetStatementIsolation,
    kResetParameters,
    kUnbind,
    kClose,
    kSetQueryTimeout,
    kRowCount,
    kGetConnectAttribute,
    kGetStatementAttribute,
    kGetLength,
    kGetSubString,
    kPutData,
    kParamData,
};

const char* db2_call_desc(db2_cli_call call);

/// The name of a statement's isolation level as the log shows it.
const char* db2_isolation_name(int32_t isolation);

/// A handle of the library, with its SQL_HANDLE_ type.
struct CliHandle {
    cli::SQLSMALLINT type;
    cli::SQLHANDLE handle;
};

/// What the library said about a call.
struct db2_error_state {
    int32_t sqlcode = 0;  // these two are of the last record
    std::string sqlstate;
    std::string text;          // of every record, one to a line
    bool rolled_back = false;  // the database has undone the whole transaction
};

/// For a call that did not return SQL_SUCCESS. Sets `dbs_errno`, which is 0 after a warning, and returns -1 or 0.
int db2_error(db2_cli_call call, cli::SQLRETURN returned, CliHandle source,
              std::source_location where = std::source_location::current());

/// Of the last `db2_error`.
const db2_error_state& db2_last_error();

}  // namespace tarv::driver
