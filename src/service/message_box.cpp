#include "service/message_box.h"

#include <cstdarg>
#include <cstdio>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kPathLength = 255;
constexpr size_t kTextLength = 1023;
constexpr size_t kQuestionLength = 2048;

std::string full_path() {
    std::string path = platform::program_path();
    if (path.size() > kPathLength) path.resize(kPathLength);
    return path;
}

void show(uint32_t log_flags, const std::string& title, const std::string& text) {
    log_mesg("svcfwk", log_flags, "%s", text.c_str());
    std::printf("%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stdout);
}

std::string cut(std::string text, size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

std::string title_of(const char* title) {
    return title && al_program_name_known() ? al_get_program_name() : full_path();
}

}  // namespace

void svc_message_box(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = cut(vformatted(format, arguments), kTextLength);
    va_end(arguments);
    show(0, full_path(), text);
}

MessageBoxAnswer svc_message_box_ex(const char* title, MessageBoxAnswer safe_answer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string question = cut(vformatted(format, arguments), kQuestionLength);
    va_end(arguments);
    show(kLogWarning, title_of(title),
         question + "\n\nAnswered: " + (safe_answer == MessageBoxAnswer::yes ? "Yes" : "No"));
    return safe_answer;
}

}  // namespace tarv
