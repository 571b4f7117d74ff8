// giflib's reading from and writing to memory, for the tests and the benchmark that set it beside our GIF codec.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarv::test {

/// What giflib reads or writes; `UserData` of its file points to it.
struct GifMemory {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

inline int read_gif_memory(GifFileType* file, GifByteType* into, int count) {
    auto& memory = *static_cast<GifMemory*>(file->UserData);
    const size_t taken = std::min(static_cast<size_t>(count), memory.bytes.size() - memory.at);
    std::memcpy(into, memory.bytes.data() + memory.at, taken);
    memory.at += taken;
    return static_cast<int>(taken);
}

inline int write_gif_memory(GifFileType* file, const GifByteType* from, int count) {
    auto& memory = *static_cast<GifMemory*>(file->UserData);
    memory.bytes.insert(memory.bytes.end(), from, from + count);
    return count;
}

}  // namespace tarv::test
