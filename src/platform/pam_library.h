// The PAM library, loaded at its first use, which few programs ever make. A preloaded wrapper of it, as tests use,
// takes the place of the library's own functions.
#pragma once

#include <security/pam_appl.h>

#include "platform/library.h"

namespace tarv::platform {

struct PamLibrary {
    template <class Function>
    Function* find(const char* name) const {
        return library ? reinterpret_cast<Function*>(library.find_as_called(name)) : nullptr;
    }
    bool complete() const {
        return start && authenticate && account && set_credentials && open_session && close_session && change_token &&
               environment && get_item && error_text && end;
    }

    Library library = Library::load("libpam.so.0");
    decltype(pam_start)* start = find<decltype(pam_start)>("pam_start");
    decltype(pam_authenticate)* authenticate = find<decltype(pam_authenticate)>("pam_authenticate");
    decltype(pam_acct_mgmt)* account = find<decltype(pam_acct_mgmt)>("pam_acct_mgmt");
    decltype(pam_setcred)* set_credentials = find<decltype(pam_setcred)>("pam_setcred");
    decltype(pam_open_session)* open_session = find<decltype(pam_open_session)>("pam_open_session");
    decltype(pam_close_session)* close_session = find<decltype(pam_close_session)>("pam_close_session");
    decltype(pam_chauthtok)* change_token = find<decltype(pam_chauthtok)>("pam_chauthtok");
    decltype(pam_getenvlist)* environment = find<decltype(pam_getenvlist)>("pam_getenvlist");
    decltype(pam_get_item)* get_item = find<decltype(pam_get_item)>("pam_get_item");
    decltype(pam_strerror)* error_text = find<decltype(pam_strerror)>("pam_strerror");
    decltype(pam_end)* end = find<decltype(pam_end)>("pam_end");
};

/// What a conversation answers to the prompts that do not echo: `first`, then `later` to each one after it.
struct PamAnswers {
    const char* first;
    const char* later;
};
/// The conversation function over PamAnswers.
int pam_answer_prompts(int count, const pam_message** prompts, pam_response** responses, void* data);

/// The one instance; its functions are null when the library is missing.
const PamLibrary& pam_library();

}  // namespace tarv::platform
