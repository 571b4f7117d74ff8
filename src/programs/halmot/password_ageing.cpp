#include "programs/halmot/password_ageing.h"

#include "util/strings.h"

namespace tarv {
namespace {

constexpr int64_t kDay = 86'400, kHour = 3'600, kMinute = 60;
constexpr int kSystemCheckOffset = 600;
/// A maximum of this many days or more is the account database's way of saying that there is none.
constexpr int64_t kUnlimitedDays = 99'999;
constexpr const char* kIllegal = "This is an illegal assignment.";

struct CodeText {
    int code;
    const char* text;
    const char* timed;  // with the time, for the codes that have one
};

constexpr CodeText kAnswers[] = {
    {1, "Sorry, your password cannot be changed.", "Sorry, your password cannot be changed within %s."},
    {2, "Your password can be changed.", "Your password can be changed within %s."},
    {3, "Your password will expire.", "Your password will expire within %s."},
    {4, "Your password has expired.", nullptr},
    {5, "Your password has expired for too long.", nullptr},
    {6, "Your password never expires.", nullptr},
    {7, "Your password has expired, but cannot be changed.", nullptr},
    {8, "Only superuser can change this password.", nullptr},
    {9, "User does not have a password.", nullptr},
    {10, "User account/profile is disabled.", nullptr},
    {-1, "This should be a set_user-ID program owned by superuser.", nullptr},
    {-2, "This is an illegal user.", nullptr},
    {-3, "Permission denied.", nullptr},
    {-4, "NULL password is not allowed.", nullptr},
    {-5, "The aging for name is turned off.", nullptr},
    {-6, "The aging for name is wrong.", nullptr},
    {-7, "Something is wrong with system functions.", nullptr},
    {-8, "It's not available this moment.", nullptr},
    {-9, "The password configuration is wrong.", nullptr},
    {-10, "No password aging.", nullptr},
    {-11, "Password validation error for the user.", nullptr},
    {-12, "Error retrieving user information.", nullptr},
    {-13, "User account/profile is disabled.", nullptr},
    {-14, "The password has expired.", nullptr},
    {-15, "Error retrieving system value.", nullptr},
    {-16, "Error converting date.", nullptr},
    {-17, "Error, password aging is not initialized yet.", nullptr},
    {-18, "User account/profile is disabled because of too many unsuccessful login attempts.", nullptr},
};

std::string duration_text(int64_t seconds) {
    return formatted("%lldD %lldH %lldM %lldS", static_cast<long long>(seconds / kDay),
                     static_cast<long long>(seconds % kDay / kHour), static_cast<long long>(seconds % kHour / kMinute),
                     static_cast<long long>(seconds % kMinute));
}

std::string text_of(const AgeingAnswer& answer, bool positive_only) {
    for (const CodeText& entry : kAnswers) {
        if (entry.code != answer.code || (positive_only && entry.code < 0)) continue;
        if (entry.timed && answer.seconds > 0) return formatted(entry.timed, duration_text(answer.seconds).c_str());
        return entry.text;
    }
    return kIllegal;
}

int shown_number(int code) {
    return code < kNotSuperuser ? code - kSystemCheckOffset : code;
}

}  // namespace

AgeingAnswer decide_password_ageing(const platform::PasswordAgeing& ageing, int64_t now) {
    const bool account_ended = ageing.expires >= 0 && ageing.expires * kDay <= now;
    if (ageing.locked || account_ended) return {kAccountDisabled};
    if (!ageing.required) return {kNullPassword};
    if (ageing.last_change < 0) return {kAgeingOff};
    if (ageing.max_days < 0 || ageing.max_days >= kUnlimitedDays) return {kNeverExpires};

    const int64_t age = now - ageing.last_change * kDay;
    if (ageing.min_days > 0 && age < ageing.min_days * kDay) return {kCannotChangeYet, ageing.min_days * kDay - age};
    const int64_t left = ageing.max_days * kDay - age;
    if (left < 0) return {kPasswordExpired};
    const int64_t warning = (ageing.warn_days >= 0 ? ageing.warn_days : kDefaultWarningDays) * kDay;
    return {left < warning ? kWillExpire : kCanChange, left};
}

AgeingAnswer check_password_ageing(const std::string& user, int64_t now) {
    const std::string name = user.substr(user.find('\\') + 1);
    if (const platform::Result<platform::Account> account = platform::look_up_account(name); !account) {
        return {account.error().number == ENOENT ? kIllegalUser : kSystemFailure};
    }
    const platform::Result<platform::PasswordAgeing> ageing = platform::find_password_ageing(name);
    if (!ageing) {
        const int error = ageing.error().number;
        if (error == EACCES || error == EPERM) return {kPermissionDenied};
        return {error == ENOENT ? kIllegalUser : kSystemFailure};
    }
    return decide_password_ageing(*ageing, now);
}

std::string ageing_message(const AgeingAnswer& answer) {
    return formatted("%d: ", shown_number(answer.code)) + text_of(answer, false);
}

std::string test_ageing_message(const AgeingAnswer& answer) {
    return formatted("%d: ", answer.code) + text_of(answer, true);
}

}  // namespace tarv
