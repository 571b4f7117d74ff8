#include "programs/lumrin/start_address.h"

#include <algorithm>
#include <vector>

#include "env/log/log.h"
#include "memory/address_space.h"
#include "platform/mapping.h"

namespace tarv {
namespace {

constexpr const char* kArea = "lumrin";
constexpr size_t kMinBlockSize = size_t{256} << 20;
constexpr size_t kDistance = size_t{1} << 30;

void* find_next_block(size_t size) {
    platform::Result<platform::MappedView> block = platform::MappedView::reserve(size);
    if (!block) {
        log_mesg(kArea, 0, "Failed to reserve memory block, error=%d", block.error().number);
        return nullptr;
    }
    void* address = block->base();
    const platform::Status released = block->release();
    if (released) return address;
    log_mesg(kArea, 0, "Releasing shm_start address %p failed, error=%d", address, released.error().number);
    return nullptr;
}

bool reserve_placeholders(std::vector<platform::MappedView>& placeholders, size_t size) {
    while (placeholders.size() * size < kDistance) {
        platform::Result<platform::MappedView> block = platform::MappedView::reserve(size);
        if (!block) {
            log_mesg(kArea, 0, "Failed to reserve dummy mem #%zu block of size %zu bytes, error=%d",
                     placeholders.size(), size, block.error().number);
            return false;
        }
        placeholders.push_back(std::move(*block));
    }
    return true;
}

bool release_placeholders(std::vector<platform::MappedView>& placeholders) {
    bool all_released = true;
    for (size_t i = 0; i < placeholders.size(); ++i) {
        void* address = placeholders[i].base();
        if (const platform::Status released = placeholders[i].release(); !released) {
            log_mesg(kArea, 0, "Releasing dummy mem #%zu block %p failed, error=%d", i, address,
                     released.error().number);
            all_released = false;
        }
    }
    return all_released;
}

}  // namespace

void* choose_start_address(uint64_t segment_size) {
    const size_t block_size = std::max<size_t>({kMinBlockSize, segment_size, mal_reserve_size()});
    std::vector<platform::MappedView> placeholders;
    void* address = reserve_placeholders(placeholders, block_size) ? find_next_block(block_size) : nullptr;
    return release_placeholders(placeholders) ? address : nullptr;
}

}  // namespace tarv
