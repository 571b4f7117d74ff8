// console/pages/account_page.h
#pragma once

#include <string>

#include "console/pages/property_page.h"
#include "console/pages/service_apply.h"

namespace tarv::console {

/// "Account Configuration": the account under which a service runs, the system's or a named one with its password,
/// which is checked before it is handed on. The job daemon's page applies the change itself; the login service's
/// leaves that to its protocol page and takes only administrators.
class AccountPage : public PropertyPage {
public:
    /// The account the service starts as; none or "LocalSystem" for the system's. This page gives the sheet's
    /// handle back.
    AccountPage(NotifyHandle handle, std::string_view start_account, bool administrators_only);

    void on_control(int32_t control, ControlEvent event) override;
    intptr_t on_query_siblings(intptr_t code, void* data) override;

    /// Whether the account differs from the initial one; `error` becomes the reason it cannot be used, or 0.
    bool validate(int& error);
    const std::string& initial_account() const { return initial_account_; }

    static constexpr int32_t kSystemAccount = 1008, kThisAccount = 1009, kUser = 209, kPassword = 206,
                             kConfirmation = 258;
    /// The reasons of `validate`.
    static constexpr int kPasswordsDiffer = 1, kNoDomain = 2, kNoAdministrator = 3, kBadPassword = 4;

protected:
    void on_init_dialog() override;

private:
    void show_error(int error, const std::string& detail);

    NewAccount fields_;
    std::string initial_account_;
    bool system_account_;
    bool password_edited_ = false;
    bool administrators_only_;
};

/// The job daemon's page, which applies the sheet.
class JobDaemonAccountPage final : public AccountPage {
public:
    JobDaemonAccountPage(NotifyHandle handle, std::string_view start_account, ServiceNode& node,
                         TarvManSnapIn& snap_in);
    bool on_apply() override;

private:
    ServiceNode& node_;
    TarvManSnapIn& snap_in_;
};

/// The login service's page: its protocol page applies the sheet.
class LoginAccountPage final : public AccountPage {
public:
    LoginAccountPage(NotifyHandle handle, std::string_view start_account);
    bool on_apply() override;
};

/// The name of the PAM service that checks an account's password.
inline constexpr std::string_view kLogonService = "tarvman";

}  // namespace tarv::console
