// How a user's password ages, as halmot reports it: a code with its message, and the time that goes with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/account.h"

namespace tarv {

struct AgeingAnswer {
    int code;
    int64_t seconds = 0;  // for the codes 1 to 3: until the password may be changed, or until it expires
};

// Codes that the check gives. Positive ones are answers, negative ones failures.
inline constexpr int kCannotChangeYet = 1;
inline constexpr int kCanChange = 2;
inline constexpr int kWillExpire = 3;
inline constexpr int kNeverExpires = 6;
inline constexpr int kNotSuperuser = -1;
inline constexpr int kIllegalUser = -2;
inline constexpr int kPermissionDenied = -3;
inline constexpr int kNullPassword = -4;
inline constexpr int kAgeingOff = -5;
inline constexpr int kSystemFailure = -7;
inline constexpr int kAccountDisabled = -13;
inline constexpr int kPasswordExpired = -14;

/// The warning period when the account names none.
inline constexpr int64_t kDefaultWarningDays = 14;

/// The answer for an account's ageing at `now` (seconds since 1970).
AgeingAnswer decide_password_ageing(const platform::PasswordAgeing& ageing, int64_t now);

/// The answer for a user: the account and its ageing from the account database.
AgeingAnswer check_password_ageing(const std::string& user, int64_t now);

/// "N: text", where N is the code, or for a failure of the system check the code less 600.
std::string ageing_message(const AgeingAnswer& answer);
/// The same for an answer of the test mode, which knows only the positive codes.
std::string test_ageing_message(const AgeingAnswer& answer);

}  // namespace tarv
