// The application service manager in the daemon, for a build that serves it: its start from the -home directory,
// its refresh and its stop, and the handler of its connections.
#pragma once

#include "programs/valmord/daemon.h"

namespace tarv {

/// Plugs the manager into the daemon's hooks.
void logind_install_service_manager(DaemonHooks& hooks);

}  // namespace tarv
