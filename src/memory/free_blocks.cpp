/*
 * Keeps free blocks in lists by size, with one bit per list that tells whether it holds anything.
 * add and remove update list, bit and totals together, and both derive the list from the block's
 * size. A block must therefore be removed before its size changes.
 */
#include "memory/free_blocks.h"

#include <algorithm>
#include <bit>

#include "memory/allocator.h"

namespace tarv {

namespace {

// Below this, each size has a list of its own; from here on, each power of two has four.
constexpr size_t kSmallLimit = 512;
constexpr size_t kSmallLists = kSmallLimit / kMalAlignment;

// How far a list of mixed sizes is searched before a larger block is taken.
constexpr int kSearchLimit = 32;

}  // namespace

// 504 goes to list 63. 600 has width 10 and quarter 600 >> 7 & 3 = 0, so it shares list 64 with
// 512 to 639; 640 starts list 65. Sizes from 28 MiB up share the last list.
size_t FreeBlocks::list_of(size_t size) {
    if (size < kSmallLimit) return size / kMalAlignment;
    const size_t width = std::bit_width(size);
    const size_t quarter = size >> (width - 3) & 3;
    return std::min(kSmallLists + (width - std::bit_width(kSmallLimit)) * 4 + quarter, kListCount - 1);
}

size_t FreeBlocks::first_filled_list(size_t from) const {
    for (; from < kListCount; from = (from / 64 + 1) * 64) {
        // The shift drops the lists before from. Later rounds start at bit 0 of the next word.
        if (const uint64_t bits = filled_[from / 64] >> from % 64) return from + std::countr_zero(bits);
    }
    return kListCount;
}

void FreeBlocks::add(mal_block_header* block) {
    const size_t list = list_of(block->size);
    block->link_into(lists_[list]);
    filled_[list / 64] |= uint64_t{1} << list % 64;
    newest_ = block;
    bytes_ += block->size;
    ++count_;
}

void FreeBlocks::remove(mal_block_header* block) {
    const size_t list = list_of(block->size);
    block->unlink_from(lists_[list]);
    if (!lists_[list]) filled_[list / 64] &= ~(uint64_t{1} << list % 64);
    // The block added before it isn't remembered, so there is no newest block until the next add.
    if (newest_ == block) newest_ = nullptr;
    bytes_ -= block->size;
    --count_;
}

void FreeBlocks::clear() {
    if (count_ != 0) *this = {};
}

mal_block_header* FreeBlocks::best_fit(size_t size) const {
    const size_t list = list_of(size);
    mal_block_header* best = nullptr;
    int searched = 0;
    for (mal_block_header* block = lists_[list]; block && searched < kSearchLimit; block = block->next, ++searched) {
        if (block->size == size) return block;
        if (block->size > size && (!best || block->size < best->size)) best = block;
    }
    if (best) return best;
    // Every block in a higher list is larger than size, so the first one found will do.
    const size_t larger = first_filled_list(list + 1);
    return larger < kListCount ? lists_[larger] : nullptr;
}

std::vector<mal_block_header*> FreeBlocks::by_address() const {
    std::vector<mal_block_header*> blocks;
    blocks.reserve(count_);
    for (mal_block_header* block : lists_) {
        for (; block; block = block->next) blocks.push_back(block);
    }
    std::ranges::sort(blocks);
    return blocks;
}

}  // namespace tarv
