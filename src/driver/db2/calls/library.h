#pragma once

#include <cstdint>
#include <string>

#include "driver/db2/cli/cli.h"

namespace tarv::driver {

// clang-format off
#define TARV_DB2_FUNCTIONS(X)                                                                               \
    X(SQLAllocHandle) X(SQLFreeHandle) X(SQLGetDiagRec) X(SQLSetEnvAttr) X(SQLConnect) X(SQLDisconnect)     \
    X(SQLSetConnectAttr) X(SQLGetConnectAttr) X(SQLGetInfo) X(SQLEndTran) X(SQLSetStmtAttr) X(SQLPrepare)   \
    X(SQLExecute) X(SQLExecDirect) X(SQLRowCount) X(SQLFetchScroll) X(SQLFreeStmt) X(SQLBindParameter)      \
    X(SQLSetParam) X(SQLBindCol) X(SQLParamData) X(SQLPutData) X(SQLGetLength) X(SQLGetSubString)           \
    X(SQLSetConnection) X(sqlustat_api) X(sqlaintp_api)
// clang-format on

struct CliFunctions {
#define TARV_DECLARE_FUNCTION(name) decltype(&cli::name) name = nullptr;
    TARV_DB2_FUNCTIONS(TARV_DECLARE_FUNCTION)
#undef TARV_DECLARE_FUNCTION
};

/// The functions of the call-level library; null until it is loaded.
inline CliFunctions db2_cli;

/// A handle as the log shows it, in "%llx" or "%lld".
inline unsigned long long db2_handle_id(cli::SQLHANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

/// Loads the library by its name or path, once. -1 after a report, with `dbs_errno` 510.
int db2_load_library(const std::string& name);

}  // namespace tarv::driver
