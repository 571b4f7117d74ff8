#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "env/streams/stream.h"

// Unbuffered streams over memory. Reading past the data is an error, not just an end.

namespace tarv {

/// A stream over a buffer of its own, which starts at `initial_capacity` (0: 4096) and grows by multiples of `step`
/// (0: by doubling). Null for an unknown mode.
StreamPtr smemopen(std::string_view mode, size_t initial_capacity = 0, size_t step = 0);
/// A stream over the caller's bytes, which must outlive it.
StreamPtr smemopen_fixed(std::span<char> bytes, std::string_view mode);

/// From now on the data end as a file does, without an error.
void smem_end_quietly(al_stream& stream);
bool smem_is_fixed(const al_stream& stream);
/// The data, valid until the next write or seek; nothing for another kind of stream.
std::optional<std::string_view> smem_contents(const al_stream& stream);
size_t smem_capacity(const al_stream& stream);
/// -1 unless the stream has a buffer of its own.
int smem_set_step(al_stream& stream, size_t step);

}  // namespace tarv
