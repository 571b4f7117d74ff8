#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/oracle/oci/oci.h"

// The call interface is loaded at run time: `oci_load_library` looks its functions up in the library "oci", which the
// normal search finds, with $ORACLE_HOME/bin in front of PATH. Every call of the layer goes through `oci_calls`.

namespace tarv::driver {

// clang-format off
#define TARV_OCI_REQUIRED(X)                                                                                       \
    X(OCIEnvNlsCreate) X(OCINlsEnvironmentVariableGet) X(OCITerminate) X(OCIHandleAlloc) X(OCIHandleFree)          \
    X(OCIServerAttach) X(OCIServerDetach) X(OCISessionBegin) X(OCISessionEnd) X(OCIStmtPrepare) X(OCIBindByName)   \
    X(OCIStmtExecute) X(OCIDefineByPos) X(OCIDescriptorAlloc) X(OCIDescriptorFree) X(OCIIntervalGetDaySecond)      \
    X(OCIIntervalSetDaySecond) X(OCILobRead) X(OCILobWrite) X(OCILobWriteAppend) X(OCILobGetLength) X(OCILobTrim)  \
    X(OCILobAssign) X(OCIStmtFetch) X(OCITransStart) X(OCITransCommit) X(OCITransRollback) X(OCIErrorGet)          \
    X(OCIBreak) X(OCIServerRelease) X(OCIAttrGet) X(OCIAttrSet)
#define TARV_OCI_OPTIONAL(X) X(OCIPing) X(OCIClientVersion)
// clang-format on

struct OciCalls {
#define TARV_DECLARE_OCI(name) decltype(&oci::name) name = nullptr;
    TARV_OCI_REQUIRED(TARV_DECLARE_OCI)
    TARV_OCI_OPTIONAL(TARV_DECLARE_OCI)
#undef TARV_DECLARE_OCI
    const uint32_t* vsnnum = nullptr;  // a data word, which older libraries export in place of OCIClientVersion
};

/// The functions of the loaded library; null until it is loaded.
inline OciCalls oci_calls;

/// Major, minor, update, patch and port update; all 0 while unknown.
using OraVersion = std::array<int, 5>;

/// The client's version, known once the library is loaded.
inline OraVersion ora_client_version{};

/// The five parts of a version word: eight bits, four, eight, four and eight.
OraVersion ora_version_of_word(uint32_t word);

/// The text for ORACLE_HOME's bin directory in front of PATH, or nothing without ORACLE_HOME: "PATH=..." as it is set.
std::string ora_library_path_entry();

/// Loads the library and resolves its functions, once. 0, or -1 with `dbs_errno` 510 after a flushed report.
int oci_load_library();

}  // namespace tarv::driver
