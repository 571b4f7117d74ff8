#include "platform/password.h"

#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/account.h"
#include "platform/library.h"

namespace tarv::platform {
namespace {

/// Loaded when it is needed, which few programs ever do.
struct Pam {
    template <class Function>
    Function* find(const char* name) const {
        return library ? reinterpret_cast<Function*>(library.find(name)) : nullptr;
    }

    Library library = Library::load("libpam.so.0");
    decltype(pam_start)* start = find<decltype(pam_start)>("pam_start");
    decltype(pam_authenticate)* authenticate = find<decltype(pam_authenticate)>("pam_authenticate");
    decltype(pam_chauthtok)* change_token = find<decltype(pam_chauthtok)>("pam_chauthtok");
    decltype(pam_end)* end = find<decltype(pam_end)>("pam_end");
};

struct Answers {
    const char* first;
    const char* later;
};

/// PAM frees what is returned to it.
int answer_prompts(int count, const pam_message** prompts, pam_response** responses, void* data) {
    Answers& answers = *static_cast<Answers*>(data);
    *responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!*responses) return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        if (prompts[index]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        (*responses)[index].resp = ::strdup(std::exchange(answers.first, answers.later));
    }
    return PAM_SUCCESS;
}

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
    static const Pam pam;
    const std::optional<Account> account = current_account();
    if (!pam.start || !pam.authenticate || !pam.change_token || !pam.end)
        return {PasswordChange::kFailed, PAM_OPEN_ERR};
    if (!account) return {PasswordChange::kFailed, PAM_USER_UNKNOWN};

    Answers answers{old_password.c_str(), old_password.c_str()};
    const pam_conv conversation{answer_prompts, &answers};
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
