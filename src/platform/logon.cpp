#include "platform/logon.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pam_library.h"

namespace tarv::platform {
namespace {

pam_handle_t* handle_of(void* handle) {
    return static_cast<pam_handle_t*>(handle);
}

/// The account of the name that PAM settled on, which a module may have mapped.
std::optional<Account> account_of(const PamLibrary& pam, pam_handle_t* handle, const std::string& asked) {
    const void* item = nullptr;
    const char* name = asked.c_str();
    if (pam.get_item(handle, PAM_USER, &item) == PAM_SUCCESS && item) name = static_cast<const char*>(item);
    return find_account(name);
}

}  // namespace

struct PamLogon::Conversation {
    std::string secret;
    PamAnswers answers{"", ""};
    pam_conv functions{pam_answer_prompts, &answers};
};

std::unique_ptr<PamLogon> PamLogon::log_on(const std::string& service, const std::string& user,
                                           const std::string* password, int& code) {
    const PamLibrary& pam = pam_library();
    if (!pam.complete()) {
        code = PAM_OPEN_ERR;
        return nullptr;
    }
    std::unique_ptr<PamLogon> logon(new PamLogon);
    logon->conversation_ = std::make_unique<Conversation>();
    Conversation& conversation = *logon->conversation_;
    // No module may ask for anything but the password; an empty answer stands for none.
    if (password) conversation.secret = *password;
    conversation.answers = {conversation.secret.c_str(), conversation.secret.c_str()};
    pam_handle_t* handle = nullptr;
    code = pam.start(service.c_str(), user.c_str(), &conversation.functions, &handle);
    if (code != PAM_SUCCESS) return nullptr;
    logon->handle_ = handle;
    if (password) code = pam.authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    conversation.answers = {"", ""};
    std::fill(conversation.secret.begin(), conversation.secret.end(), '\0');
    if (code == PAM_SUCCESS) code = pam.account(handle, PAM_SILENT);
    if (code != PAM_SUCCESS) return nullptr;
    std::optional<Account> account = account_of(pam, handle, user);
    std::optional<std::vector<uint32_t>> groups = account ? account_groups(*account) : std::nullopt;
    if (!groups) {
        code = account ? PAM_SYSTEM_ERR : PAM_USER_UNKNOWN;
        return nullptr;
    }
    logon->account_ = std::move(*account);
    logon->groups_ = std::move(*groups);
    return logon;
}

std::unique_ptr<PamLogon> PamLogon::authenticate(const std::string& service, const std::string& user,
                                                 const std::string& password, int& code) {
    return log_on(service, user, &password, code);
}

std::unique_ptr<PamLogon> PamLogon::admit(const std::string& service, const std::string& user, int& code) {
    return log_on(service, user, nullptr, code);
}

PamLogon::~PamLogon() {
    if (!handle_) return;
    const PamLibrary& pam = pam_library();
    int code = PAM_SUCCESS;
    if (session_open_) code = pam.close_session(handle_of(handle_), PAM_SILENT);
    if (credentials_set_) pam.set_credentials(handle_of(handle_), PAM_DELETE_CRED | PAM_SILENT);
    pam.end(handle_of(handle_), code);
}

std::optional<std::vector<std::string>> PamLogon::open_session(int& code) {
    const PamLibrary& pam = pam_library();
    code = pam.set_credentials(handle_of(handle_), PAM_ESTABLISH_CRED | PAM_SILENT);
    if (code != PAM_SUCCESS) return std::nullopt;
    credentials_set_ = true;
    code = pam.open_session(handle_of(handle_), PAM_SILENT);
    if (code != PAM_SUCCESS) return std::nullopt;
    session_open_ = true;
    std::vector<std::string> variables;
    if (char** list = pam.environment(handle_of(handle_))) {
        for (char** entry = list; *entry; ++entry) {
            variables.emplace_back(*entry);
            std::free(*entry);
        }
        std::free(list);
    }
    return variables;
}

int pam_too_many_tries() {
    return PAM_MAXTRIES;
}

std::string pam_error_text(int code) {
    const PamLibrary& pam = pam_library();
    const char* text = pam.error_text ? pam.error_text(nullptr, code) : nullptr;
    return text ? text : "";
}

std::string PamLogon::error_text(int code) const {
    const char* text = pam_library().error_text(handle_of(handle_), code);
    return text ? text : "";
}

}  // namespace tarv::platform
