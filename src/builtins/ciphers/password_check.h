// The check of a user's password by the login daemon of this machine, and the passwords that it accepted during the
// life of the runtime, kept as salted digests.
#pragma once

#include <cstdint>
#include <string>

namespace tarv::builtins {

/// 1 when the daemon accepts the password (or accepted it before), 0 when it refuses or cannot be asked, -1 when the
/// password cannot be enciphered. A refusal sets the error class and the last login message, and is logged.
int32_t bis_verify_user_pwd(const std::string& user, const std::string& password);

}  // namespace tarv::builtins
