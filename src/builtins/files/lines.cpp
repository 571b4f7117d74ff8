/*
 * Reads a line byte by byte into the caller's room, leaving out carriage returns and treating
 * overlong or unfinished lines as the mode asks.
 */
#include "builtins/files/lines.h"

#include <cstdio>

namespace tarv::builtins {
namespace {

/// A stream in memory has no buffer to push a byte back into.
void give_back(al_stream& stream, int byte) {
    if (sungetc(byte, stream) < 0) sseek(stream, -1, SEEK_CUR);
}

}  // namespace

Line read_line(al_stream& stream, std::span<char> room, LineMode mode) {
    size_t length = 0;
    bool truncated = false;
    for (int byte = sgetc(stream); byte >= 0; byte = sgetc(stream)) {
        if (byte == '\n') return {length, true, truncated};
        if (byte == '\r') continue;
        if (length < room.size()) {
            room[length++] = static_cast<char>(byte);
            continue;
        }
        truncated = true;
        // With room for 3, "abcd\n" gives "abc", and the next call starts at 'd'. A line that just
        // fits has its newline consumed as usual.
        if (mode == LineMode::kKeepRest) {
            give_back(stream, byte);
            break;
        }
    }
    if (mode == LineMode::kNeedNewline) return {length, false, length > 0};
    return {length, length > 0, truncated};
}

}  // namespace tarv::builtins
