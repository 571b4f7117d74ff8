#include "service/message_box.h"

#include <cstdarg>
#include <cstdio>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "util/strings.h"

namespace tarv {
namespace {

void show(uint32_t log_flags, const std::string& text) {
    log_mesg("svcfwk", log_flags, "%s", text.c_str());
    std::printf("%s: %s\n", al_get_program_name().c_str(), text.c_str());
    std::fflush(stdout);
}

}  // namespace

void svc_message_box(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    show(0, vformatted(format, arguments));
    va_end(arguments);
}

MessageBoxAnswer svc_message_box_ex(MessageBoxAnswer safe_answer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string question = vformatted(format, arguments);
    va_end(arguments);
    show(kLogWarning, question + "\n\nAnswered: " + (safe_answer == MessageBoxAnswer::yes ? "Yes" : "No"));
    return safe_answer;
}

}  // namespace tarv
