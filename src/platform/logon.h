// A user let in by PAM, for whom a program can be started with a session of the account's own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/account.h"

namespace tarv::platform {

/// Owns the PAM handle: dropping it closes the session, if one was opened, and ends the handle.
class PamLogon {
public:
    /// The service's authentication with `password`, then its account check. Null on failure, with PAM's code (or
    /// PAM_USER_UNKNOWN for a name that no account has) in `code`.
    static std::unique_ptr<PamLogon> authenticate(const std::string& service, const std::string& user,
                                                  const std::string& password, int& code);
    /// Only the account check, for a user whose identity is already proven otherwise.
    static std::unique_ptr<PamLogon> admit(const std::string& service, const std::string& user, int& code);

    PamLogon(const PamLogon&) = delete;
    PamLogon& operator=(const PamLogon&) = delete;
    ~PamLogon();

    const Account& account() const { return account_; }
    /// The account's groups, as the process that is started gets them.
    const std::vector<uint32_t>& groups() const { return groups_; }

    /// Establishes the credentials and opens the session. Returns the variables that PAM sets for it, as NAME=VALUE,
    /// or nothing with PAM's code.
    std::optional<std::vector<std::string>> open_session(int& code);

    /// PAM's text for a code.
    std::string error_text(int code) const;

private:
    struct Conversation;
    static std::unique_ptr<PamLogon> log_on(const std::string& service, const std::string& user,
                                            const std::string* password, int& code);
    PamLogon() = default;

    std::unique_ptr<Conversation> conversation_;  // PAM keeps a pointer to it for the handle's life
    void* handle_ = nullptr;
    Account account_;
    std::vector<uint32_t> groups_;
    bool session_open_ = false;
    bool credentials_set_ = false;
};

/// PAM's code for a logon that was refused because too many were tried.
int pam_too_many_tries();

/// PAM's text for a code, also when no logon is at hand.
std::string pam_error_text(int code);

}  // namespace tarv::platform
