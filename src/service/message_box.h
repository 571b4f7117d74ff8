// What a service has to tell or ask the operator. It has no screen, so the box goes to the log, and to standard
// output for the sake of a service that runs in the foreground: its title, a colon and its text, and for a question
// its buttons and the one that answered it. Standard output is where an operator sees it; the log keeps it either way.
#pragma once

#include <cstdint>

namespace tarv {

/// The buttons, by the number that a box answers when one is pressed; `none` where no box was answered.
enum class MessageBoxAnswer : int32_t {
    none = 0,
    ok = 1,
    cancel = 2,
    abort = 3,
    retry = 4,
    ignore = 5,
    yes = 6,
    no = 7,
    try_again = 10,
    go_on = 11,
};

/// A box's style: its buttons in the lowest four bits (0 OK, 1 OK and Cancel, 2 Abort, Retry and Ignore, 3 Yes, No
/// and Cancel, 4 Yes and No, 5 Retry and Cancel, 6 Cancel, Try Again and Continue), its icon, its default button and
/// where it is shown above them.
constexpr uint32_t kBoxButtons = 0xF;

/// The answer of a box that reached nobody: standard output did not take it.
constexpr int kNoSession = -1;

/// Tells, titled with the program's full path, with an OK button; the text is cut at 1023 characters. Returns the
/// answer, OK, or kNoSession.
[[gnu::format(printf, 1, 2)]] int svc_message_box(const char* format, ...);

/// Shows a box of `style` and answers it with `safe_answer`, one of its buttons, which it returns. Its title is the
/// program's name when a `title` is given and the name is known, else the program's full path: the given text itself
/// is not shown. The text is cut at 2048 characters.
[[gnu::format(printf, 4, 5)]] MessageBoxAnswer svc_message_box_ex(const char* title, uint32_t style,
                                                                  MessageBoxAnswer safe_answer, const char* format,
                                                                  ...);

}  // namespace tarv
