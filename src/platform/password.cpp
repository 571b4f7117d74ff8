#include "platform/password.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/account.h"
#include "platform/pam_library.h"

namespace tarv::platform {
namespace {

PasswordChange::Outcome outcome_of(int code) {
    switch (code) {
        case PAM_SUCCESS: return PasswordChange::kChanged;
        case PAM_PERM_DENIED:
        case PAM_AUTHTOK_LOCK_BUSY: return PasswordChange::kNotAllowed;
        case PAM_AUTH_ERR:
        case PAM_AUTHTOK_RECOVERY_ERR: return PasswordChange::kWrongPassword;
        case PAM_AUTHTOK_ERR: return PasswordChange::kNewOneRefused;
        default: return PasswordChange::kFailed;
    }
}

}  // namespace

PasswordChange change_own_password(const std::string& old_password, const std::string& new_password) {
    const PamLibrary& pam = pam_library();
    const std::optional<Account> account = current_account();
    if (!pam.complete()) return {PasswordChange::kFailed, PAM_OPEN_ERR};
    if (!account) return {PasswordChange::kFailed, PAM_USER_UNKNOWN};

    PamAnswers answers{old_password.c_str(), old_password.c_str()};
    const pam_conv conversation{pam_answer_prompts, &answers};
    pam_handle_t* handle = nullptr;
    int code = pam.start("passwd", account->name.c_str(), &conversation, &handle);
    if (code != PAM_SUCCESS) return {PasswordChange::kFailed, code};

    code = pam.authenticate(handle, PAM_SILENT);
    if (code == PAM_SUCCESS) {
        const bool asks_for_old_one = ::getuid() != 0;
        answers = {(asks_for_old_one ? old_password : new_password).c_str(), new_password.c_str()};
        code = pam.change_token(handle, PAM_SILENT);
    }
    pam.end(handle, code);
    return {outcome_of(code), code};
}

}  // namespace tarv::platform
