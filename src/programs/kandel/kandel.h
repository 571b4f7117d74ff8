// The service library, for programs in any language. A null text counts as an empty one, and an empty host is this
// machine. Service kinds: 1 login, 3 shared memory, 4 job daemon. Start-up modes: 0 manual, 1 automatic, 2 automatic
// unless clustered, 3 as it is. `flags`: 2 or 4 choose the registry's view, 1 reads the user's settings first.
#pragma once

#include "platform/export.h"

extern "C" {

// Names and paths. These return 1, or 0 on failure. A name's buffer has 260 bytes; `display` may be null.

TARV_EXPORT int TarvSvcNameGet(int kind, const char* environment, char* name);
TARV_EXPORT int TarvSvcNameGetEx(int kind, const char* environment, char* name, char* display);
TARV_EXPORT int TarvSvcPathGet(int kind, const char* environment, char* path, int size);
TARV_EXPORT int TarvSvcPathGetEx2(int kind, const char* environment, char* path, int size, const char* host, int flags);
TARV_EXPORT int GetTarvServiceDir(char* directory, int size);
TARV_EXPORT int GetTarvServiceDirOnHost(const char* host, char* directory, int size);

/// 1 for an automatic start, 0 for one on demand.
TARV_EXPORT int GetStartupModeOfService(int kind, const char* environment, int mode);
TARV_EXPORT int GetStartupModeOfServiceEx(int kind, const char* environment, int mode, int flags);

TARV_EXPORT int SetQrvClusterEnabled(const char* environment, int flags, int enabled);
TARV_EXPORT int SetNonQrvServicesClusterEnabled(int flags, int enabled);
TARV_EXPORT int GetQrvClusterEnabled(const char* environment, int flags);
TARV_EXPORT int GetNonQrvServicesClusterEnabled(int flags);
TARV_EXPORT int IsCluster();

/// `target` needs as much room as `account`.
TARV_EXPORT void UpnToDomainName(char* target, const char* account);

// Commands for a kind of service. None of them waits.

enum TarvSvcCommand {
    kSvcInstall,  // these four return 0 or -1
    kSvcStart,
    kSvcStop,
    kSvcRemove,
    kSvcQuery,   // returns a TarvSvcState
    kSvcChange,  // returns 0 or an error number; the account is changed only with `account_flag`
};
enum TarvSvcState { kSvcUnknown, kSvcStopped, kSvcStopPending, kSvcStartPending, kSvcRunning };

TARV_EXPORT int TarvSvcCmd(int kind, const char* environment, int command);
TARV_EXPORT int TarvSvcCmdEx(int kind, const char* environment, int command, const char* host, int startup_mode);
TARV_EXPORT int TarvSvcCmdEx2(int kind, const char* environment, int command, const char* host, int startup_mode,
                              const char* account, const char* password);
TARV_EXPORT int TarvSvcCmdEx3(int kind, const char* environment, int command, const char* host, int startup_mode,
                              int account_flag, const char* account, const char* password, int flags);

// Operations on a service by its name. These return 0 or an error number (see platform/service_records.h).

TARV_EXPORT int InstallService(const char* name, const char* binary_path);
TARV_EXPORT int InstallServiceEx(const char* name, const char* binary_path, const char* host, int automatic);
TARV_EXPORT int InstallServiceEx2(const char* name, const char* binary_path, const char* host, int automatic);
TARV_EXPORT int InstallServiceEx3(const char* name, const char* display_name, const char* binary_path, const char* host,
                                  int automatic, const char* account, const char* password);
TARV_EXPORT int ChangeService(const char* name, const char* display_name, const char* host, int automatic,
                              const char* account, const char* password);
TARV_EXPORT int AssignServicePrivileges(const char* name, const char* account);
TARV_EXPORT int RemoveService(const char* name);
TARV_EXPORT int StartServiceByName(const char* name);
TARV_EXPORT int StopServiceByName(const char* name);
/// Waits two minutes at the most.
TARV_EXPORT int StopServiceByNameEx(const char* name, int wait);
/// `state` becomes 1 stopped, 2 starting, 3 stopping or 4 running.
TARV_EXPORT int GetServiceState(const char* name, int* state);

/// The services that need this one and are active (filter 1), stopped (2) or either (3), as lists of terminated texts.
/// The sizes become what the lists take. Returns their number, or -1 when there are none or a list did not fit.
TARV_EXPORT int GetDependentServices(const char* name, int state_filter, char* names, int* names_size,
                                     char* display_names, int* display_size);

// These return 1, or 0 on failure.

TARV_EXPORT int GetServiceStartName(const char* name, char* account);
TARV_EXPORT int GetServiceBinPath(int kind, const char* environment, char* path, int size);
/// Always fails, with an empty account.
TARV_EXPORT int GetServiceUserName(int kind, const char* environment, char* account);
}
