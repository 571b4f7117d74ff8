#pragma once

#include <string>

#include "env/log/log.h"

namespace tarv {

/// The circumstances of a message.
struct MessageOrigin {
    LogArea area;
    int error_number;
    std::string extra_info;
};

/// What stands between a message's first line and its text in a log file.
std::string frame_head(const MessageOrigin& origin);
/// What stands before a message's text in an event.
std::string event_head(const MessageOrigin& origin);

/// Runs the user's log_errorhook command, if there is one, and waits for it.
void run_error_hook(const MessageOrigin& origin, const std::string& text);

}  // namespace tarv
