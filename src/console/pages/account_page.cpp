/*
 * Lets the user choose the account a service starts as, and checks a named account before it is
 * handed on. Control events keep the enabled fields in step with the choice. A sibling query then
 * makes validate read the controls into fields_, test them and answer with change flags; a further
 * query hands out fields_, and another makes the applied name the new base for comparison. The
 * checks use functions of the service library, which may be absent, and finally PAM. The derived
 * pages differ in whether they demand an administrator and in what on_apply does.
 */
#include "console/pages/account_page.h"

#include "console/messages.h"
#include "console/pages/page_resources.h"
#include "console/resources.h"
#include "console/service_library.h"
#include "platform/logon.h"

namespace tarv::console {

namespace {

constexpr std::string_view kSystemAccountName = "LocalSystem";
constexpr std::string_view kPasswordPlaceholder = "******";
// The one answer of check_administrator that validate accepts; a missing function counts as 0 and
// so refuses the account.
constexpr int kAdministrator = 5;
constexpr size_t kMessageLimit = 519;
constexpr size_t kDetailLimit = 480;
constexpr size_t kConfirmationLimit = 64;

// An empty name and "LocalSystem" mean the same account. The comparison is exact, so "localsystem"
// would count as a named one.
bool is_system_account(std::string_view account) {
    return account.empty() || account == kSystemAccountName;
}

}  // namespace

AccountPage::AccountPage(NotifyHandle handle, std::string_view start_account, bool administrators_only)
    : PropertyPage(std::move(handle), page_dialog(page_res::kAccountDialog), resources().text(res::kAccountTitle),
                   true),
      system_account_(is_system_account(start_account)),
      administrators_only_(administrators_only) {
    // For the system's account the initial name stays empty, so validate finds an empty user field
    // unchanged. The page is given no password, hence the placeholder in its field.
    if (!system_account_) {
        initial_account_ = start_account;
        fields_.user = start_account;
        fields_.password = kPasswordPlaceholder;
    }
}

void AccountPage::on_init_dialog() {
    PageWindow& page = window();
    page.set_text(kUser, fields_.user);
    page.set_text(kPassword, fields_.password);
    page.set_text(kConfirmation, fields_.password);
    page.enable(kUser, !system_account_);
    page.enable(kPassword, false);
    page.enable(kConfirmation, false);
    page.set_checked(system_account_ ? kSystemAccount : kThisAccount, true);
    // Reset after the fields are filled, so that a text_changed event raised by filling them does
    // not count as an edit.
    password_edited_ = false;
}

void AccountPage::on_control(int32_t control, ControlEvent event) {
    PageWindow& page = window();
    if (event == ControlEvent::clicked && control == kSystemAccount) {
        page.changed();
        system_account_ = true;
        // Emptied, not just disabled: validate reads the user field for the system's account too
        // and takes the empty name as the new account.
        for (const int32_t field : {kUser, kPassword, kConfirmation}) {
            page.set_text(field, "");
            page.enable(field, false);
        }
    } else if (event == ControlEvent::clicked && control == kThisAccount) {
        system_account_ = false;
        page.enable(kUser, true);
        // The password fields stay closed until a text_changed event finds a name in the user
        // field.
        page.enable(kPassword, false);
        page.enable(kConfirmation, false);
    } else if (event == ControlEvent::text_changed && control == kUser) {
        if (!page.text(kUser).empty()) {
            page.changed();
            page.enable(kPassword, true);
            page.enable(kConfirmation, true);
        } else {
            page.set_text(kPassword, "");
            page.set_text(kConfirmation, "");
            page.enable(kPassword, false);
            page.enable(kConfirmation, false);
        }
        page.enable(kUser, true);
    } else if (event == ControlEvent::text_changed && (control == kPassword || control == kConfirmation)) {
        // An event of either field looks at the password field alone. Emptying that field later
        // leaves the mark set, so validate still reads both.
        if (!page.text(kPassword).empty()) {
            password_edited_ = true;
            page.changed();
        }
    }
}

bool AccountPage::validate(int& error) {
    PageWindow& page = window();
    fields_.user = page.text(kUser);
    std::string confirmation;
    if (password_edited_ || system_account_) {
        fields_.password = page.text(kPassword);
        // The confirmation keeps as many characters as the service keeps of a password: a longer password is refused
        // as not matching, never cut after it was checked.
        confirmation = page.text(kConfirmation).substr(0, kConfirmationLimit);
    }
    error = 0;
    // Accounts are told apart by their exact names here.
    if (fields_.user == initial_account_) return false;
    if (system_account_) return true;
    std::string detail;
    const ServiceLibrary& library = service_library();
    // A later test runs only if those before it passed, so the first reason found is the one
    // shown, and PAM is asked last. An unedited password skips this test because the confirmation
    // was not read.
    if (password_edited_ && fields_.password != confirmation) {
        error = kPasswordsDiffer;
    } else if ((library.check_domain_user ? library.check_domain_user(fields_.user.c_str()) : kProcedureNotFound) !=
               0) {
        error = kNoDomain;
    } else if (administrators_only_ && (library.check_administrator ? library.check_administrator(fields_.user.c_str())
                                                                    : 0) != kAdministrator) {
        error = kNoAdministrator;
    } else {
        // The part before a backslash names the machine, which is this one.
        const size_t slash = fields_.user.find('\\');
        // For "HOST\anna" PAM is asked about "anna", while fields_.user keeps the full name for
        // comparing and applying.
        const std::string user = slash == std::string::npos ? fields_.user : fields_.user.substr(slash + 1);
        int code = 0;
        if (!platform::PamLogon::authenticate(std::string(kLogonService), user, fields_.password, code)) {
            error = kBadPassword;
            detail = platform::pam_error_text(code);
        }
    }
    // A refused name still returns true, as it is a change: callers must look at error as well.
    if (error != 0) show_error(error, detail);
    return true;
}

void AccountPage::show_error(int error, const std::string& detail) {
    constexpr struct {
        int32_t text;
        int32_t focus;
    } kErrors[] = {{page_res::kPasswordsDiffer, kPassword},
                   {page_res::kNoDomain, kUser},
                   {page_res::kNoAdministrator, kUser},
                   {page_res::kBadPassword, kPassword}};
    // The rows follow the error numbers from 1 to 4: kNoAdministrator, 3, takes kErrors[2] and
    // puts the focus on the user field. An error of 0 must not get here.
    const auto& [text, focus] = kErrors[error - 1];
    window().set_focus(focus);
    std::string message = page_text(text);
    // Both limits count bytes. A text of 40 with a detail of 600 becomes 642 and is cut to 519; a
    // text of 480 or more gets no detail.
    if (error == kBadPassword && message.size() < kDetailLimit) message += ": " + detail;
    if (message.size() > kMessageLimit) message.resize(kMessageLimit);
    show_box(message, page_res::kManagerCaption, {BoxIcon::error, BoxButtons::ok});
}

intptr_t AccountPage::on_query_siblings(intptr_t code, void* data) {
    if (!has_window()) return 0;
    if (code == sibling_query::kCollectChanges) {
        int error = 0;
        if (validate(error) && data) {
            int& flags = *static_cast<int*>(data);
            // A refusal replaces whatever flags held, while an accepted change adds its two bits.
            // An unchanged account leaves flags alone.
            flags = error != 0 ? change_flag::kRefused : flags | change_flag::kRestart | change_flag::kAccount;
        }
        window().unchanged();
        return 0;
    }
    if (code == sibling_query::kNewAccount) {
        // The answer points into this page, so it must not be used after the page is gone. It
        // holds what the last validate read, so kCollectChanges has to come first.
        if (!data) return 0;
        *static_cast<const NewAccount**>(data) = &fields_;
        return 1;
    }
    if (code == sibling_query::kChangeApplied) {
        initial_account_ = is_system_account(fields_.user) ? std::string() : fields_.user;
    }
    return 0;
}

// The node and the snap-in are kept by reference for on_apply, so both must outlive the page.
JobDaemonAccountPage::JobDaemonAccountPage(NotifyHandle handle, std::string_view start_account, ServiceNode& node,
                                           TarvManSnapIn& snap_in)
    : AccountPage(std::move(handle), start_account, false), node_(node), snap_in_(snap_in) {}

bool JobDaemonAccountPage::on_apply() {
    return apply_service_sheet(window(), node_, snap_in_, notify_handle());
}

LoginAccountPage::LoginAccountPage(NotifyHandle handle, std::string_view start_account)
    : AccountPage(std::move(handle), start_account, true) {}

bool LoginAccountPage::on_apply() {
    // Nothing is stored here; fields_ keeps its values, so a sibling can still ask for them with
    // kNewAccount.
    window().unchanged();
    return true;
}

}  // namespace tarv::console
