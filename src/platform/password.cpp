#include "platform/password.h"

#include <unistd.h>

#include <cctype>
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

struct ChangeAnswers {
    const char* old_password;
    const char* new_password;
    bool changing = false;  // false while the old one is checked: every prompt is then for it
};

bool asks_for_old_one(const char* prompt) {
    std::string text = prompt ? prompt : "";
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("old") != std::string::npos || text.find("current") != std::string::npos;
}

/// Whether a module asks for the old password again, as some do of the superuser too, is told by its prompt; every
/// other hidden prompt is for the new one. PAM frees what is returned to it.
int answer_change_prompts(int count, const pam_message** prompts, pam_response** responses, void* data) {
    const ChangeAnswers& answers = *static_cast<const ChangeAnswers*>(data);
    *responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!*responses) return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        if (prompts[index]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        const bool old_one = !answers.changing || asks_for_old_one(prompts[index]->msg);
        (*responses)[index].resp = ::strdup(old_one ? answers.old_password : answers.new_password);
    }
    return PAM_SUCCESS;
}

}  // namespace

PasswordChange change_own_password(const std::string& old_password, const std::string& new_password) {
    const PamLibrary& pam = pam_library();
    const std::optional<Account> account = current_account();
    if (!pam.complete()) return {PasswordChange::kFailed, PAM_OPEN_ERR};
    if (!account) return {PasswordChange::kFailed, PAM_USER_UNKNOWN};

    ChangeAnswers answers{old_password.c_str(), new_password.c_str()};
    const pam_conv conversation{answer_change_prompts, &answers};
    pam_handle_t* handle = nullptr;
    int code = pam.start("passwd", account->name.c_str(), &conversation, &handle);
    if (code != PAM_SUCCESS) return {PasswordChange::kFailed, code};

    code = pam.authenticate(handle, PAM_SILENT);
    answers.changing = true;
    if (code == PAM_SUCCESS) code = pam.change_token(handle, PAM_SILENT);
    pam.end(handle, code);
    return {outcome_of(code), code};
}

}  // namespace tarv::platform
