#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "memory/address_space.h"
#include "memory/allocator.h"
#include "memory/free_blocks.h"
#include "memory/poison.h"

namespace tarv {

/// What one color of a pool holds. Bytes include headers.
struct mal_stats_entry {
    size_t current = 0;
    size_t peak = 0;
    uint32_t headerless = 0;
    uint32_t reallocations = 0;
    uint32_t blocks = 0;

    void add(size_t bytes) {
        current += bytes;
        peak = std::max(peak, current);
    }
};

struct PoolTotals {
    size_t in_use = 0;
    size_t areas = 0;
    size_t free = 0;
};

/// Carves allocations from the unused tail of its newest area, and reuses the blocks that were freed.
struct mal_pool {
public:
    static constexpr size_t kMaxPayload = mal_block_header::kMaxSize - sizeof(mal_block_header);

    /// Free blocks are merged only after more than `coalesce_threshold` frees.
    constexpr mal_pool(AddressSpace& space, uint32_t header_id, size_t area_size, size_t coalesce_threshold,
                       const char* name, MalColorNamer color_name)
        : header_id(header_id),
          name(name),
          color_name(color_name),
          area_size(area_size),
          space_(&space),
          coalesce_threshold_(coalesce_threshold) {}

    void* allocate_headerless(size_t size, int color) {
        const size_t need = round_up(size, kMalAlignment);
        std::byte* bytes = carve(need);
        colors_[color].add(need);
        ++colors_[color].headerless;
        unpoison(bytes, size);
        return bytes;
    }

    /// `size` is at most kMaxPayload.
    void* allocate_block(size_t size, int color, bool zeroed);
    /// Whether `block` is properly linked into this pool's list of used blocks.
    bool holds(const mal_block_header* block) const;
    void free_block(mal_block_header* block);
    void* resize_block(mal_block_header* block, size_t size);

    /// Room for a text, packed without alignment.
    char* allocate_text(size_t size, int color);

    /// Merges the free blocks that touch. False when too few were freed since the last time.
    bool coalesce();
    /// The same, but only when the frees since the last time pay for the sorting.
    bool coalesce_if_cheap();

    /// Empties the pool, and keeps its oldest area.
    void reset();
    void release_areas();

    int id() const { return header_id == mal_block_header::kPermanentId ? 0 : static_cast<int>(header_id); }
    PoolTotals totals() const {
        const size_t free = remaining_ + free_.bytes();
        return {area_bytes_ - free, area_bytes_, free};
    }
    mal_area* areas() const { return areas_; }
    mal_block_header* used_blocks() const { return used_; }
    const FreeBlocks& free_blocks() const { return free_; }
    const std::byte* top() const { return top_; }
    size_t remaining() const { return remaining_; }
    const mal_stats_entry& color_stats(int color) const { return colors_[color]; }

    uint32_t header_id;
    const char* name;
    MalColorNamer color_name;
    size_t area_size;
    PoolTotals previous_report;

    // The heap's links.
    mal_pool* next = nullptr;
    mal_pool* previous = nullptr;
    mal_pool* next_with_hash = nullptr;

private:
    std::byte* carve(size_t size) {
        if (size > remaining_) [[unlikely]]
            make_room(size);
        remaining_ -= size;
        return std::exchange(top_, top_ + size);
    }

    void make_room(size_t size);
    void grow_area(size_t size);
    void open_area(mal_area* area);
    void release_newest_area();
    mal_block_header* take_free_block(size_t size);
    void cut_block(mal_block_header* block, size_t size, int color_of_rest);
    void add_free_range(std::byte* start, size_t size, int color = 0);
    void return_to_tail(mal_block_header* block);

    AddressSpace* space_;
    std::byte* top_ = nullptr;
    size_t remaining_ = 0;
    mal_area* areas_ = nullptr;  // newest first
    size_t area_bytes_ = 0;
    mal_block_header* used_ = nullptr;  // newest first
    std::byte* text_next_ = nullptr;
    size_t text_remaining_ = 0;
    size_t coalesce_threshold_;
    size_t frees_since_coalesce_ = 0;
    std::array<mal_stats_entry, kMalColorCount> colors_{};
    FreeBlocks free_;
};

}  // namespace tarv
