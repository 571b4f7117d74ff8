#pragma once

#include <cstdint>
#include <span>

#include "env/streams/stream.h"

namespace tarv::builtins {

/// What becomes of a line that is too long, or has no newline. Programs pass these numbers.
enum class LineMode : int32_t {
    kDropRest = 0,
    kKeepRest = 1,     // for the next call
    kNeedNewline = 2,  // as kDropRest, and a last line without one is a failure
};

struct Line {
    size_t length = 0;
    bool found = false;
    bool truncated = false;
};

/// Reads a line into `room`, without its newline and without any carriage return.
Line read_line(al_stream& stream, std::span<char> room, LineMode mode);

}  // namespace tarv::builtins
