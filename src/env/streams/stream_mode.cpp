#include "env/streams/stream_mode.h"

#include <cerrno>

#include "env/streams/stream.h"

namespace tarv {

std::optional<StreamMode> find_stream_mode(std::string_view mode) {
    if (mode.empty()) return StreamMode();

    const bool update = mode.ends_with('+');
    const std::string_view kind = mode.substr(1, mode.size() - 1 - (update && mode.size() > 1));
    StreamMode found{kOpenWriteOnly | kOpenCreate, kStreamWritable};
    bool known = kind.empty() || kind == "t" || kind == "b";
    switch (mode.front()) {
        case 'r': found = {kOpenReadOnly, kStreamReadable}; break;
        case 'w': found.open_bits |= kOpenTruncate; break;
        case 'x': found.open_bits |= kOpenTruncate | kOpenExclusive; break;
        case 'a': found.open_bits |= kOpenAppend; break;
        default: known = false;
    }
    if (!known) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (update) {
        found.open_bits = (found.open_bits & ~(kOpenReadOnly | kOpenWriteOnly)) | kOpenReadWrite;
        found.flags = kStreamReadable | kStreamWritable;
    }
    found.open_bits |= kind == "t" ? kOpenText : kOpenBinary;
    if (kind == "t") found.flags |= kStreamText;
    return found;
}

platform::OpenOptions mode_open_flags(uint16_t open_bits) {
    using platform::Access;
    return {.access = open_bits & kOpenReadWrite   ? Access::kReadWrite
                      : open_bits & kOpenWriteOnly ? Access::kWrite
                                                   : Access::kRead,
            .create = (open_bits & kOpenCreate) != 0,
            .exclusive = (open_bits & kOpenExclusive) != 0,
            .truncate = (open_bits & kOpenTruncate) != 0,
            .append = (open_bits & kOpenAppend) != 0};
}

}  // namespace tarv
