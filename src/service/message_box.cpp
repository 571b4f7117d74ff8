#include "service/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <span>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kPathLength = 255;
constexpr size_t kTextLength = 1023;
constexpr size_t kQuestionLength = 2048;

using enum MessageBoxAnswer;

const char* button_name(MessageBoxAnswer button) {
    switch (button) {
        case ok: return "OK";
        case cancel: return "Cancel";
        case abort: return "Abort";
        case retry: return "Retry";
        case ignore: return "Ignore";
        case yes: return "Yes";
        case no: return "No";
        case try_again: return "Try Again";
        case go_on: return "Continue";
        case none: break;
    }
    return "?";
}

constexpr MessageBoxAnswer kOk[] = {ok};
constexpr MessageBoxAnswer kOkCancel[] = {ok, cancel};
constexpr MessageBoxAnswer kAbortRetryIgnore[] = {abort, retry, ignore};
constexpr MessageBoxAnswer kYesNoCancel[] = {yes, no, cancel};
constexpr MessageBoxAnswer kYesNo[] = {yes, no};
constexpr MessageBoxAnswer kRetryCancel[] = {retry, cancel};
constexpr MessageBoxAnswer kCancelTryAgainContinue[] = {cancel, try_again, go_on};

/// The buttons of a style; a style without its own set of buttons has OK alone.
std::span<const MessageBoxAnswer> buttons_of(uint32_t style) {
    switch (style & kBoxButtons) {
        case 1: return kOkCancel;
        case 2: return kAbortRetryIgnore;
        case 3: return kYesNoCancel;
        case 4: return kYesNo;
        case 5: return kRetryCancel;
        case 6: return kCancelTryAgainContinue;
        default: return kOk;
    }
}

std::string full_path() {
    std::string path = platform::program_path();
    if (path.size() > kPathLength) path.resize(kPathLength);
    return path;
}

std::string title_of(const char* title) {
    return title && al_program_name_known() ? al_get_program_name() : full_path();
}

std::string cut(std::string text, size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

/// True when standard output took the box.
bool show(uint32_t log_flags, const std::string& title, const std::string& text) {
    log_mesg("svcfwk", log_flags, "%s", text.c_str());
    // A write that failed before is not this box's.
    std::clearerr(stdout);
    const bool written = std::printf("%s: %s\n", title.c_str(), text.c_str()) >= 0;
    return std::fflush(stdout) == 0 && written;
}

}  // namespace

int svc_message_box(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = cut(vformatted(format, arguments), kTextLength);
    va_end(arguments);
    return show(0, full_path(), text) ? static_cast<int>(ok) : kNoSession;
}

MessageBoxAnswer svc_message_box_ex(const char* title, uint32_t style, MessageBoxAnswer safe_answer, const char* format,
                                    ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = cut(vformatted(format, arguments), kQuestionLength);
    va_end(arguments);
    text += "\n\n";
    for (const MessageBoxAnswer button : buttons_of(style)) text.append("[").append(button_name(button)).append("] ");
    text.append("Answered: ").append(button_name(safe_answer));
    // The safe answer stands for the operator's whether or not anyone saw the box: nobody would come to answer it.
    (void)show(kLogWarning, title_of(title), text);
    return safe_answer;
}

}  // namespace tarv
