#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/export.h"

namespace tarv {

constexpr size_t round_up(size_t size, size_t unit) {
    return (size + unit - 1) / unit * unit;
}

/// How many addresses the allocator reserves at a time; 0 when it reserves none.
TARV_EXPORT size_t mal_reserve_size();

/// The head of a range of memory: one of a pool's areas, or a free range.
struct mal_area {
    /// The size of every range is a multiple of this.
    static constexpr size_t kUnit = 1024;

    mal_area* next;
    size_t size;  // with this head

    std::byte* begin() { return reinterpret_cast<std::byte*>(this); }
    std::byte* end() { return begin() + size; }
};

/// The memory that the process has from the system and that no pool holds. It never goes back to the system.
class AddressSpace {
public:
    /// A range of exactly `size` bytes, the lowest that is free.
    mal_area* take(size_t size);
    /// Takes `size` bytes that begin at `start`, when those are free.
    bool take_at(std::byte* start, size_t size);
    void give_back(mal_area* range);

    mal_area* free_ranges() const { return free_ranges_; }
    size_t free_bytes() const { return free_bytes_; }
    size_t obtained_bytes() const { return obtained_bytes_; }
    /// The addresses that the process used before its first allocation.
    uint64_t first_addresses_used();

    /// True once for each time that memory was obtained while little was left.
    bool take_low_memory_alarm() { return low_memory_alarm_ && std::exchange(low_memory_alarm_, false); }
    void stop_low_memory_alarms() { watches_low_memory_ = false; }

private:
    void configure();
    mal_area* cut(mal_area*& link, size_t size);
    mal_area* mal_own_sbrk(size_t size);
    std::byte* commit(size_t size);
    void check_low_memory();

    mal_area* free_ranges_ = nullptr;  // by address; no two touch
    size_t free_bytes_ = 0;
    size_t obtained_bytes_ = 0;
    size_t page_unit_ = 0;     // 0 until configured
    size_t reserve_size_ = 0;  // 0: memory is committed without a reservation
    uint64_t first_addresses_used_ = 0;
    uint64_t first_addresses_left_ = 0;
    bool watches_low_memory_ = true;
    bool low_memory_alarm_ = false;
};

}  // namespace tarv
