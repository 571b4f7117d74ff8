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
/// 1 when a cluster runs on this machine. At 0 errno tells whether that is the answer (0) or why the cluster's tool
/// could not be asked. The first answer holds for the life of the process.
TARV_EXPORT int IsCluster();

/// `target` needs as much room as `account`.
TARV_EXPORT void UpnToDomainName(char* target, const char* account);

// Environments. These return 1, or 0 when nothing was done.

/// Moves the registry tree of an environment to a new name, which must be free in both views, and takes the old
/// name out of the directory. A tree that cannot be copied whole stays where it was.
TARV_EXPORT int RenameEnvReg(const char* old_name, const char* new_name);
TARV_EXPORT int RenameEnvRegEx(const char* old_name, const char* new_name, int flags);
/// Takes the environment out of the directory, when that answers. Returns 0.
TARV_EXPORT int UnpublishEnvironment(const char* environment);
/// Records in "DirSupported" whether the directory is to be used: "1" when it was switched on and answers, else "0".
/// Returns 0.
TARV_EXPORT int DirCheckDirAvailable();
/// Writes DIRECTORY/bin/env.sh, which a shell sources for the environment's variables: QRV_NAME, QRV and those of the
/// registry, with each %NAME% in them left for the shell to expand.
TARV_EXPORT int WriteFillEnvBat(const char* environment, const char* directory);
TARV_EXPORT int WriteFillEnvBatEx(const char* environment, int flags, const char* directory);
/// 1 when the file is gone, whether it was there or not.
TARV_EXPORT int DelFillEnvBat(const char* directory);

// Accounts, as user, domain\user or user@domain; a domain that is this machine's name or "." is this machine.
// Administrators are the superuser and the members of the environment's group.

/// 0 the user exists, 1 this machine has no name, 3 no such user.
TARV_EXPORT int CheckUserEx(const char* domain, const char* user);
TARV_EXPORT int CheckUser(const char* account);
/// As CheckUserEx; 1 for an empty account, 4 for one without a domain.
TARV_EXPORT int CheckDomainUser(const char* account);
/// 5 an administrator, 6 not; 1 for an empty account or one whose groups cannot be read, 4 for one without a domain.
TARV_EXPORT int CheckAdministrator(const char* account);
/// The version text of a program or library into `version`, which must hold it: 1, or 0 when it has none.
TARV_EXPORT int GetBinaryVersion(const char* file, char* version);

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
/// The same into a buffer of `size` bytes. An account that does not fit leaves the buffer empty and gives -1, with
/// `size` set to the bytes it needs.
TARV_EXPORT int GetServiceStartNameEx(const char* name, char* account, int* size);
TARV_EXPORT int GetServiceBinPath(int kind, const char* environment, char* path, int size);
/// Always fails, with an empty account.
TARV_EXPORT int GetServiceUserName(int kind, const char* environment, char* account);
}
