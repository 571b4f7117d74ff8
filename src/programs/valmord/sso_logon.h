// Single sign-on for the login protocol's actions 2 and 3: a CAS ticket in place of a password. The ticket is
// validated at the server that the environment's lib/sso_config names, the sign-on user is mapped to a product user by
// lib/user/sso/s<encoded id>, and security/sso_permissions.xml says whether the sign-on user may run as the
// environment's generic account. The environment must be one that this computer publishes, and the host that the
// client names must be this computer, before any of its files is read: the service that the ticket was issued for is
// built from both.
#pragma once

#include <string>

#include "ipc/login_request.h"
#include "programs/valmord/request.h"

namespace tarv {

/// The check that the program plugs in (sign_on.h): on success the request holds the generic account's logon (action
/// 2) or user, sign_on_user the product user, and for action 2 the command DIRECTORY/bin/strovi -s -a PRODUCT_USER;
/// else `reason` is what follows "SSO Authorization failure. ".
bool sso_sign_on(logind_request& request, const TarvLoginRequest& read, std::string& reason);

/// The sign-on user id as the user file's name has it: lower-case letters, digits, "-", "." and "_" stay, a blank
/// becomes "+", every other byte "%XX".
std::string sso_encode_user(std::string_view user_id);

/// Whether `host`, a name or a dotted address, names this computer.
bool CompareHostName(const std::string& host);

}  // namespace tarv
