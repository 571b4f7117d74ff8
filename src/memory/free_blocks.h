#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory/block.h"

namespace tarv {

/// A pool's free blocks, in lists by size, so that finding the best fit takes no longer when there are many.
class FreeBlocks {
public:
    void add(mal_block_header* block);
    void remove(mal_block_header* block);
    void clear();

    /// A block of at least `size` bytes that leaves little over, or null.
    mal_block_header* best_fit(size_t size) const;

    /// The block that was added last, while it is free.
    mal_block_header* newest() const { return newest_; }
    size_t bytes() const { return bytes_; }
    size_t count() const { return count_; }
    std::vector<mal_block_header*> by_address() const;

private:
    static constexpr size_t kListCount = 128;

    static size_t list_of(size_t size);
    size_t first_filled_list(size_t from) const;

    std::array<mal_block_header*, kListCount> lists_{};
    std::array<uint64_t, kListCount / 64> filled_{};  // a bit for each list
    mal_block_header* newest_ = nullptr;
    size_t bytes_ = 0;
    size_t count_ = 0;
};

}  // namespace tarv
