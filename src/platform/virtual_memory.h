#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace tarv::platform {

/// Ranges are reserved and committed in multiples of this.
inline constexpr size_t kAllocationGranularity = 65536;

/// Takes addresses that cannot be used until they are committed. They are never given back.
Result<std::byte*> reserve_addresses(size_t size);
Status commit_memory(std::byte* start, size_t size);
/// Both at once.
Result<std::byte*> allocate_memory(size_t size);

/// In bytes.
struct MemoryUse {
    uint64_t addresses_used = 0;
    uint64_t addresses_left = 0;
    uint64_t private_data = 0;
};
MemoryUse memory_use();

}  // namespace tarv::platform
