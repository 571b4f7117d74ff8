/*
 * Hands out ranges of memory from a list of free ones kept in address order, and asks the system
 * for more only when none is large enough. A range returned goes back to its place and joins the
 * neighbours it touches. Heads lie inside the memory they describe, so each is unpoisoned before
 * it is written and poisoned once it becomes plain free memory. Nothing here takes a lock, and the
 * table of reservations is shared by every AddressSpace.
 */
#include "memory/address_space.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "memory/internal.h"
#include "memory/poison.h"
#include "platform/process.h"
#include "platform/virtual_memory.h"

namespace tarv {

using platform::kAllocationGranularity;

namespace {

constexpr size_t kDefaultReserveSize = size_t{128} << 20;
// Keeps the multiplication by 1024 from overflowing and leaves room for round_up, which adds
// almost a whole unit before it divides.
constexpr size_t kLargestSetting = size_t{1} << 62;

// How a failed commit is named in its message.
constexpr unsigned long kCommit = 0x1000;
constexpr unsigned long kReserveAndCommit = 0x3000;

// Addresses that are reserved but not yet committed. Commits only move `next` upward, so a used-up
// row stays in the table and is passed over.
struct mal_reservation {
    std::byte* next;
    size_t left;
};

// Never destroyed, since other destructors may still allocate.
std::vector<mal_reservation>& reservations() {
    static auto& rows = *new std::vector<mal_reservation>;
    return rows;
}

// Text without a leading number gives 0; "64" gives 65536.
size_t kilobyte_setting(const char* text) {
    return std::min<size_t>(std::strtoull(text, nullptr, 10), kLargestSetting / 1024) * 1024;
}

mal_area* make_range(std::byte* start, size_t size, mal_area* next = nullptr) {
    unpoison(start, sizeof(mal_area));
    return new (start) mal_area{next, size};
}

// The reference holds only until the next row is added, which may move the table. A request above
// the reserve size gets a reservation of just its own size.
mal_reservation& reservation_for(size_t size, size_t reserve_size) {
    auto& rows = reservations();
    const auto row = std::ranges::find_if(rows, [&](const mal_reservation& r) { return r.left >= size; });
    if (row != rows.end()) return *row;

    size = std::max(size, reserve_size);
    const auto start = platform::reserve_addresses(size);
    if (!start) {
        mal_fatal(std::source_location::current(), "Can't reserve virtual memory of %zu bytes, error = %d", size,
                  start.error().number);
    }
    scan_for_pointers(*start, size);
    return rows.emplace_back(*start, size);
}

[[noreturn]] void commit_failed(size_t size, void* address, unsigned long type, platform::Error error) {
    mal_fatal(std::source_location::current(),
              "Can't commit virtual memory of %zu bytes on address %p, type = %lu, error = %d", size, address, type,
              error.number);
}

}  // namespace

// Rounds down, so a setting below one granule becomes 0 and turns reservations off. If the granule
// is 65536 bytes, a setting of 100 gives 65536 and one of 63 gives 0.
size_t mal_reserve_size() {
    const auto setting = memory_host().reserve_setting();
    if (!setting) return kDefaultReserveSize;
    return kilobyte_setting(setting->c_str()) / kAllocationGranularity * kAllocationGranularity;
}

mal_area* AddressSpace::take(size_t size) {
    for (mal_area** link = &free_ranges_; *link; link = &(*link)->next) {
        if ((*link)->size >= size) return cut(*link, size);
    }
    return mal_own_sbrk(size);
}

// Only the beginning of a free range will do: a `start` in the middle of one is refused.
bool AddressSpace::take_at(std::byte* start, size_t size) {
    mal_area** link = &free_ranges_;
    while (*link && (*link)->begin() < start) link = &(*link)->next;
    if (!*link || (*link)->begin() != start || (*link)->size < size) return false;
    poison(cut(*link, size), sizeof(mal_area));
    return true;
}

mal_area* AddressSpace::cut(mal_area*& link, size_t size) {
    mal_area* range = link;
    // `link` is the list's own pointer, so this unlinks the range. Cutting 1024 from 4096 leaves a
    // head for 3072 in its place.
    link = range->size == size ? range->next : make_range(range->begin() + size, range->size - size, range->next);
    free_bytes_ -= size;
    return make_range(range->begin(), size);
}

void AddressSpace::give_back(mal_area* range) {
    free_bytes_ += range->size;
    poison(range + 1, range->size - sizeof(mal_area));

    mal_area* before = nullptr;
    mal_area** link = &free_ranges_;
    while (*link && *link < range) {
        before = *link;
        link = &before->next;
    }
    range->next = std::exchange(*link, range);

    const auto absorb_next = [](mal_area* lower) {
        mal_area* upper = lower->next;
        if (!upper || lower->end() != upper->begin()) return;
        *lower = {upper->next, lower->size + upper->size};
        poison(upper, sizeof(mal_area));
    };
    // The upper neighbour goes first, so that `before` then takes in both at once: 1024, 1024 and
    // 2048 end as one range of 4096. The other order would use a head already absorbed.
    absorb_next(range);
    if (before) absorb_next(before);
}

uint64_t AddressSpace::first_addresses_used() {
    if (first_addresses_used_ == 0) {
        const platform::MemoryUse use = platform::memory_use();
        first_addresses_used_ = use.addresses_used;
        first_addresses_left_ = use.addresses_left;
    }
    return first_addresses_used_;
}

void AddressSpace::configure() {
    first_addresses_used();
    const char* page_size = platform::get_variable("TARV_ALLOC_PAGE_SIZE");
    page_unit_ = round_up(std::max<size_t>(page_size ? kilobyte_setting(page_size) : 0, 1), kAllocationGranularity);
    reserve_size_ = mal_reserve_size();
}

mal_area* AddressSpace::mal_own_sbrk(size_t size) {
    // Parsing a setting can set errno, which the first allocation must not show to its caller.
    const int callers_error = errno;
    if (page_unit_ == 0) configure();
    errno = callers_error;

    const size_t committed = round_up(size, page_unit_);
    std::byte* start = commit(committed);
    poison(start, committed);
    obtained_bytes_ += committed;
    check_low_memory();
    // With a unit of 65536, a request for 10240 leaves 55296 bytes for later requests.
    if (committed > size) give_back(make_range(start + size, committed - size));
    return make_range(start, size);
}

std::byte* AddressSpace::commit(size_t size) {
    if (reserve_size_ == 0) {
        const auto start = platform::allocate_memory(size);
        if (!start) commit_failed(size, nullptr, kReserveAndCommit, start.error());
        scan_for_pointers(*start, size);
        return *start;
    }
    mal_reservation& row = reservation_for(size, reserve_size_);
    if (const auto done = platform::commit_memory(row.next, size); !done)
        commit_failed(size, row.next, kCommit, done.error());
    row.left -= size;
    return std::exchange(row.next, row.next + size);
}

void AddressSpace::check_low_memory() {
    // The minimum stops the unsigned difference from wrapping once more was obtained than was left
    // at first.
    const uint64_t megabytes_left = (first_addresses_left_ - std::min(obtained_bytes_, first_addresses_left_)) >> 20;
    if (watches_low_memory_ && megabytes_left < low_memory_threshold()) low_memory_alarm_ = true;
}

}  // namespace tarv
