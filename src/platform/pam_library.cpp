#include "platform/pam_library.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarv::platform {

const PamLibrary& pam_library() {
    static const PamLibrary library;
    return library;
}

/// PAM frees what is returned to it.
int pam_answer_prompts(int count, const pam_message** prompts, pam_response** responses, void* data) {
    PamAnswers& answers = *static_cast<PamAnswers*>(data);
    *responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!*responses) return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        if (prompts[index]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        (*responses)[index].resp = ::strdup(std::exchange(answers.first, answers.later));
    }
    return PAM_SUCCESS;
}

}  // namespace tarv::platform
