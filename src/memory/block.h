#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

/// Stands in front of every block that can be freed, and of every free block.
struct mal_block_header {
    static constexpr size_t kMaxSize = UINT32_MAX & ~size_t{7};

    // Two ids that no pool can be reserved under.
    static constexpr uint32_t kFreeId = 0x0fffffff;
    static constexpr uint32_t kPermanentId = 0x0ffffffe;

    uint32_t id : 28;
    uint32_t color : 4;
    uint32_t size;  // with this header
    mal_block_header* next;
    mal_block_header* previous;

    static mal_block_header* of(void* payload) { return static_cast<mal_block_header*>(payload) - 1; }

    std::byte* begin() { return reinterpret_cast<std::byte*>(this); }
    std::byte* end() { return begin() + size; }
    std::byte* payload() { return reinterpret_cast<std::byte*>(this + 1); }
    size_t payload_size() const { return size - sizeof *this; }

    void link_into(mal_block_header*& head) {
        next = head;
        previous = nullptr;
        if (head) head->previous = this;
        head = this;
    }

    void unlink_from(mal_block_header*& head) {
        if (next) next->previous = previous;
        (previous ? previous->next : head) = next;
    }
};

static_assert(sizeof(mal_block_header) == 24);

}  // namespace tarv
