// A client library of the call interface with the names that the loader resolves and nothing behind them: its
// functions are never called. SMALL_OCI_PING adds OCIPing, SMALL_OCI_VSNNUM the version word of 10.2.1, and
// SMALL_OCI_WITHOUT_BREAK leaves OCIBreak out.
#include <cstdint>

#define SMALL_OCI_NAME(name)                               \
    extern "C" [[gnu::visibility("default")]] int name() { \
        return 0;                                          \
    }

SMALL_OCI_NAME(OCIEnvNlsCreate)
SMALL_OCI_NAME(OCINlsEnvironmentVariableGet)
SMALL_OCI_NAME(OCITerminate)
SMALL_OCI_NAME(OCIHandleAlloc)
SMALL_OCI_NAME(OCIHandleFree)
SMALL_OCI_NAME(OCIServerAttach)
SMALL_OCI_NAME(OCIServerDetach)
SMALL_OCI_NAME(OCISessionBegin)
SMALL_OCI_NAME(OCISessionEnd)
SMALL_OCI_NAME(OCIStmtPrepare)
SMALL_OCI_NAME(OCIBindByName)
SMALL_OCI_NAME(OCIStmtExecute)
SMALL_OCI_NAME(OCIDefineByPos)
SMALL_OCI_NAME(OCIDescriptorAlloc)
SMALL_OCI_NAME(OCIDescriptorFree)
SMALL_OCI_NAME(OCIIntervalGetDaySecond)
SMALL_OCI_NAME(OCIIntervalSetDaySecond)
SMALL_OCI_NAME(OCILobRead)
SMALL_OCI_NAME(OCILobWrite)
SMALL_OCI_NAME(OCILobWriteAppend)
SMALL_OCI_NAME(OCILobGetLength)
SMALL_OCI_NAME(OCILobTrim)
SMALL_OCI_NAME(OCILobAssign)
SMALL_OCI_NAME(OCIStmtFetch)
SMALL_OCI_NAME(OCITransStart)
SMALL_OCI_NAME(OCITransCommit)
SMALL_OCI_NAME(OCITransRollback)
SMALL_OCI_NAME(OCIErrorGet)
#ifndef SMALL_OCI_WITHOUT_BREAK
SMALL_OCI_NAME(OCIBreak)
#endif
SMALL_OCI_NAME(OCIServerRelease)
SMALL_OCI_NAME(OCIAttrGet)
SMALL_OCI_NAME(OCIAttrSet)

#ifdef SMALL_OCI_PING
SMALL_OCI_NAME(OCIPing)
#endif
#ifdef SMALL_OCI_VSNNUM
extern "C" [[gnu::visibility("default")]] const uint32_t vsnnum = (10u << 24) | (2u << 20) | (1u << 12);
#endif
