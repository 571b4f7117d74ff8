/*
 * Switches echo and line buffering off for a terminal on standard input, and puts the earlier
 * settings back at the end.
 */
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace tarv::platform {

bool is_terminal(int descriptor) {
    return ::isatty(descriptor) == 1;
}

struct HiddenInput::Settings : termios {};

HiddenInput::HiddenInput() {
    Settings settings;
    if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
    earlier_ = std::make_unique<Settings>(settings);
    settings.c_lflag &= ~(ECHO | ICANON);
    settings.c_cc[VMIN] = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

HiddenInput::~HiddenInput() {
    // Empty when tcgetattr failed, as on a pipe.
    if (earlier_) ::tcsetattr(STDIN_FILENO, TCSANOW, earlier_.get());
}

}  // namespace tarv::platform
