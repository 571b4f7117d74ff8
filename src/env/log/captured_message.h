#pragma once

#include <string>

#include "env/log/log.h"

namespace tarv {

/// A message that a function leaves for its caller, which decides whether to log it.
struct CapturedMessage {
    std::string file;
    int line = 0;
    std::string keyword;
    uint32_t flags = 0;
    std::string text;
};

/// Takes the arguments of log_mesg, and replaces the earlier message.
[[gnu::format(printf, 3, 4)]] void al_capture_message(LogArea area, uint32_t flags, const char* format, ...);
const CapturedMessage& al_get_captured_message();

}  // namespace tarv
