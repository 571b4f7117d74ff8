// What a service has to tell or ask the operator. It has no screen, so the text goes to the log, and to standard
// output for the sake of a service that runs in the foreground.
#pragma once

#include <cstdint>

namespace tarv {

enum class MessageBoxAnswer : int32_t { yes = 6, no = 7 };

[[gnu::format(printf, 1, 2)]] void svc_message_box(const char* format, ...);

/// Records a question, and that it was answered with `safe_answer`, which it returns.
[[gnu::format(printf, 2, 3)]] MessageBoxAnswer svc_message_box_ex(MessageBoxAnswer safe_answer, const char* format,
                                                                  ...);

}  // namespace tarv
