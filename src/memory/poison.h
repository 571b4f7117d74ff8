#pragma once

#include <cstddef>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

// Tells AddressSanitizer which pool memory nobody may touch. In other builds these do nothing.

namespace tarv {

#ifdef __SANITIZE_ADDRESS__

inline void poison(const void* start, size_t size) {
    __asan_poison_memory_region(start, size);
}
inline void unpoison(const void* start, size_t size) {
    __asan_unpoison_memory_region(start, size);
}
/// What only a pool's contents point at is not a leak.
inline void scan_for_pointers(const void* start, size_t size) {
    __lsan_register_root_region(start, size);
}

#else

inline void poison(const void*, size_t) {}
inline void unpoison(const void*, size_t) {}
inline void scan_for_pointers(const void*, size_t) {}

#endif

}  // namespace tarv
