// What a service has to tell or ask the operator. It has no screen, so the box goes to the log, and to standard
// output for the sake of a service that runs in the foreground: its title, a colon and its text.
#pragma once

#include <cstdint>

namespace tarv {

enum class MessageBoxAnswer : int32_t { yes = 6, no = 7 };

/// Tells, titled with the program's full path; the text is cut at 1023 characters.
[[gnu::format(printf, 1, 2)]] void svc_message_box(const char* format, ...);

/// Records a question, and that it was answered with `safe_answer`, which it returns. Its title is the program's name
/// when a `title` is given and the name is known, else the program's full path: the given text itself is not shown.
/// The text is cut at 2048 characters.
[[gnu::format(printf, 3, 4)]] MessageBoxAnswer svc_message_box_ex(const char* title, MessageBoxAnswer safe_answer,
                                                                  const char* format, ...);

}  // namespace tarv
