#pragma once

#include <string>

namespace tarv::platform {

struct PasswordChange {
    enum Outcome { kChanged, kNotAllowed, kWrongPassword, kNewOneRefused, kFailed };

    Outcome outcome;
    int code;  // the system's own, for the log
};

/// Of the account that this process runs as. The old password is checked even for the superuser.
PasswordChange change_own_password(const std::string& old_password, const std::string& new_password);

}  // namespace tarv::platform
