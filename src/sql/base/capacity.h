#pragma once

#include <cstdint>

// How the engine's byte buffers (token strings, packet buffers) grow: by a factor that is about 3.1 for a 20-byte
// buffer and tends to 1.3 for large ones, so that the many short strings reallocate seldom.

namespace tarv {

/// The capacity that a buffer of `capacity` bytes (at least 1) grows to when it must take `needed` more bytes: the
/// first of c <- trunc(c * 1.3^(1 + 100 / (c + 10))) that exceeds `capacity` + `needed`. 20 bytes needing 3 more
/// become 62; 1000 become 1334.
int64_t sql_grow_capacity(int64_t capacity, int64_t needed);

}  // namespace tarv
