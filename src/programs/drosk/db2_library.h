#pragma once

#include "driver/db2/cli/admin.h"

namespace tarv::drosk {

// clang-format off
#define TARV_DROSK_FUNCTIONS(X)                                                                              \
    X(SQLAllocHandle) X(SQLFreeHandle) X(SQLGetDiagRec) X(SQLConnect) X(SQLDisconnect) X(SQLExecDirect)      \
    X(SQLEndTran) X(sqlaintp_api) X(sqleatin_api) X(sqledtin_api) X(db2DbDirOpenScan) X(db2DbDirGetNextEntry) \
    X(db2DbDirCloseScan) X(db2CfgGet) X(db2CfgSet) X(sqlecrea_api) X(sqledrpd_api) X(db2InstanceStop)        \
    X(db2InstanceStart)
// clang-format on

struct Db2Functions {
#define TARV_DECLARE_FUNCTION(name) decltype(&cli::name) name = nullptr;
    TARV_DROSK_FUNCTIONS(TARV_DECLARE_FUNCTION)
#undef TARV_DECLARE_FUNCTION
};

/// The functions of the library that the resource db2_cli_library of the environment names, loaded at the first
/// call; null when it cannot be loaded, after a message in the installation file.
const Db2Functions* db2_functions();

}  // namespace tarv::drosk
