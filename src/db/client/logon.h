#pragma once

#include <string_view>

namespace tarv {

/// Loads the client's resources, the audit columns and the user's roles; no server is started yet. The user and the
/// dictionary must be initialised. Drivers are told the first eight characters of `name`.
int qdm_logon(std::string_view name);

/// Closes all transactions, without committing, and detaches all servers. The client stays logged on.
int qdm_logoff();

/// Fails with E_QDM_NOT_LOGGED_ON.
int c_check_logged_on();

}  // namespace tarv
