#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace tarv {

// How to open a file. These values travel in the remote file server's open request.
inline constexpr uint16_t kOpenWriteOnly = 0x1;
inline constexpr uint16_t kOpenReadWrite = 0x2;
inline constexpr uint16_t kOpenReadOnly = 0x4;
inline constexpr uint16_t kOpenAppend = 0x8;
inline constexpr uint16_t kOpenExclusive = 0x10;
inline constexpr uint16_t kOpenCreate = 0x100;
inline constexpr uint16_t kOpenTruncate = 0x200;
inline constexpr uint16_t kOpenBinary = 0x400;
inline constexpr uint16_t kOpenText = 0x800;

struct StreamMode {
    uint16_t open_bits = 0;
    uint32_t flags = 0;
};

/// Nothing, with EINVAL, for an unknown mode. The empty mode allows neither reading nor writing.
std::optional<StreamMode> find_stream_mode(std::string_view mode);

platform::OpenOptions mode_open_flags(uint16_t open_bits);

}  // namespace tarv
