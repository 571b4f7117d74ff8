// The single sign-on check of the login protocol's actions 2 and 3, which the program plugs in.
#pragma once

#include <string>

#include "ipc/login_request.h"
#include "programs/valmord/request.h"

namespace tarv {

/// Checks the ticket in the request's password for the request's directory and host. On success the request holds
/// the generic account's logon (user_token) and sign_on_user the product user, and for action 2 the command
/// DIRECTORY/bin/strovi -s -a USER within its room; on failure `reason` says why.
using SignOnCheck = bool (*)(logind_request& request, const TarvLoginRequest& read, std::string& reason);

void logind_set_sign_on(SignOnCheck check);
/// Without a check plugged in, every ticket fails with "Failed to load SSO configuration".
bool logind_sign_on(logind_request& request, const TarvLoginRequest& read, std::string& reason);

}  // namespace tarv
