#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

enum class MessageKind { kMessage = 1, kWarning = 2, kError = 3, kFatal = 4 };

/// The 4GL program that shows a text in a window.
inline constexpr std::string_view kMessageProgram = "ottstpmess";

/// Shows a text to the user on behalf of a process; without a display it goes to standard error and the log.
void ds_send_message(int32_t pid, MessageKind kind, std::string_view text);

/// The same for the current process, or for process 0 when there is none.
[[gnu::format(printf, 2, 3)]] void tell_user(MessageKind kind, const char* format, ...);

/// Shows a text in a window of the message program, and lets the current process sleep until that has ended.
void ds_message_box(std::string_view text);

/// The expression module's way to the user.
void mir_error_message(std::string_view text);

}  // namespace tarv
