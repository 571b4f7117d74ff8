/*
 * Serves blocks from a pool's free blocks or from the unused tail of its newest area, which starts
 * at top_ and is remaining_ bytes long. allocate_block tries the free blocks first. free_block
 * returns a block to the tail, merges it with the newest free block or just files it; coalesce
 * later merges the neighbours that this missed. A block with header is either in used_ or in
 * free_, and both lists use the same links, so it must leave one before it enters the other.
 */
#include "memory/pool.h"

#include <cstring>
#include <new>
#include <utility>

namespace tarv {

namespace {

constexpr size_t kHeaderSize = sizeof(mal_block_header);
// A header takes 24 of these bytes, which would leave 16 for a payload.
constexpr size_t kLargestWaste = 40;  // a rest of up to this size is not worth a free block
constexpr size_t kTextChunk = 256;
constexpr size_t kBlocksSortedPerFree = 2;

// A payload of 10 bytes is rounded up to 16 and needs a block of 40.
constexpr size_t block_size_for(size_t payload) {
    return round_up(payload, kMalAlignment) + kHeaderSize;
}

// Strictly above: with a unit of 256, 100 gives 256, but 256 gives 512.
constexpr size_t next_multiple_above(size_t size, size_t unit) {
    return (size / unit + 1) * unit;
}

mal_block_header* make_block(std::byte* start, size_t size, int color) {
    unpoison(start, kHeaderSize);
    return new (start)
        mal_block_header{mal_block_header::kFreeId, static_cast<uint32_t>(color), static_cast<uint32_t>(size)};
}

bool can_absorb(mal_block_header* lower, mal_block_header* upper) {
    // The sum is formed in size_t because two 32-bit sizes could overflow, and the result must fit
    // the header's size field.
    return lower->end() == upper->begin() && size_t{lower->size} + upper->size <= mal_block_header::kMaxSize;
}

void absorb(mal_block_header* lower, mal_block_header* upper) {
    lower->size += upper->size;
    poison(upper, kHeaderSize);
}

/// Opens the first `size` bytes of a block to its owner. All from `zero_from` on is cleared, which keeps the spare
/// bytes zero for a later resize.
void* hand_out(mal_block_header* block, size_t size, size_t zero_from) {
    std::byte* payload = block->payload();
    unpoison(payload, block->payload_size());
    // For 10 bytes in a payload of 16 that need not be zeroed, bytes 10 to 15 are still cleared.
    // This must come before they are poisoned.
    if (zero_from < block->payload_size()) std::memset(payload + zero_from, 0, block->payload_size() - zero_from);
    poison(payload + size, block->payload_size() - size);
    return payload;
}

}  // namespace

void* mal_pool::allocate_block(size_t size, int color, bool zeroed) {
    const size_t need = block_size_for(size);
    // If all free bytes together are too few, no single block can be enough, and the search is
    // skipped.
    mal_block_header* block = free_.bytes() >= need ? take_free_block(need) : nullptr;
    if (!block) block = make_block(carve(need), need, color);

    block->id = header_id;
    block->color = color;
    block->link_into(used_);
    // Counts the block's real size, which can exceed need by up to 40 bytes when a free block was
    // taken whole.
    colors_[color].add(block->size);
    ++colors_[color].blocks;
    return hand_out(block, size, zeroed ? 0 : size);
}

mal_block_header* mal_pool::take_free_block(size_t size) {
    mal_block_header* block = free_.best_fit(size);
    // Merging is tried only if the free bytes exceed the request by more than a whole area, a sign
    // that they are badly split.
    if (!block && free_.bytes() > size + area_size && coalesce_if_cheap()) block = free_.best_fit(size);
    if (!block) return nullptr;
    free_.remove(block);
    cut_block(block, size, 0);
    return block;
}

void mal_pool::cut_block(mal_block_header* block, size_t size, int color_of_rest) {
    // A block of 200 cut to 104 gives a free block of 96. Cut to 160, the rest of 40 stays part of
    // the block.
    if (block->size <= size + kLargestWaste) return;
    add_free_range(block->begin() + size, block->size - size, color_of_rest);
    block->size = static_cast<uint32_t>(size);
}

// A range above kMaxSize becomes several blocks. A last piece of 40 bytes or less is not filed. An
// empty range does nothing, even with a null start.
void mal_pool::add_free_range(std::byte* start, size_t size, int color) {
    while (size > kLargestWaste) {
        const size_t piece = std::min(size, mal_block_header::kMaxSize);
        poison(start, piece);
        free_.add(make_block(start, piece, color));
        ++frees_since_coalesce_;
        start += piece;
        size -= piece;
    }
}

// Checks that the neighbours, or the list head, point back at the block, which takes the same time
// however long the list is.
bool mal_pool::holds(const mal_block_header* block) const {
    if (block->next && block->next->previous != block) return false;
    return (block->previous ? block->previous->next : used_) == block;
}

void mal_pool::free_block(mal_block_header* block) {
    block->unlink_from(used_);
    block->id = mal_block_header::kFreeId;
    colors_[block->color].current -= block->size;
    --colors_[block->color].blocks;
    poison(block->payload(), block->payload_size());

    if (block->end() == top_) {
        return_to_tail(block);
        // True when the tail fills the newest area except for its head, so no block is left in it.
        // An area smaller than area_size is kept.
        if (remaining_ + sizeof(mal_area) == areas_->size && areas_->size >= area_size) release_newest_area();
        return;
    }
    // Looking only at the newest free block needs no search, yet joins neighbours that are freed
    // one after the other.
    if (mal_block_header* newest = free_.newest()) {
        const auto [lower, upper] = std::minmax({block, newest});
        if (can_absorb(lower, upper)) {
            // Must precede absorb, which may change the size that tells remove which list to use.
            free_.remove(newest);
            absorb(lower, upper);
            block = lower;
        }
    }
    free_.add(block);
    ++frees_since_coalesce_;
}

void mal_pool::return_to_tail(mal_block_header* block) {
    top_ = block->begin();
    remaining_ += block->size;
    poison(block, kHeaderSize);
}

void* mal_pool::resize_block(mal_block_header* block, size_t size) {
    const size_t need = block_size_for(size);
    const int color = block->color;
    // The block also stays in place when it grows into its spare bytes, say from 10 to 16.
    // hand_out left those bytes zero.
    if (block->size >= need) {
        const size_t old_size = block->size;
        cut_block(block, need, color);
        colors_[color].current -= old_size - block->size;
        return hand_out(block, size, size);
    }
    const size_t kept = block->payload_size();
    void* larger = allocate_block(size, color, false);
    // The spare bytes at the payload's end are poisoned, but the copy reads them too.
    unpoison(block->payload(), kept);
    std::memcpy(larger, block->payload(), kept);
    // size is larger than kept here, since kept is a multiple of 8 and the block was too small, so
    // the difference can't wrap.
    std::memset(static_cast<std::byte*>(larger) + kept, 0, size - kept);
    ++colors_[color].reallocations;
    // Comes last because it poisons the old payload and may give back its area.
    free_block(block);
    return larger;
}

char* mal_pool::allocate_text(size_t size, int color) {
    if (size > text_remaining_) {
        // A text of 300 bytes takes a chunk of 512, and the rest serves the texts that follow.
        const size_t chunk_size = next_multiple_above(size, kTextChunk);
        auto* chunk = static_cast<std::byte*>(allocate_headerless(chunk_size, color));
        // If the new chunk starts where the old rest ends, the two are joined and text_next_
        // stays.
        if (chunk != text_next_ + text_remaining_) {
            // Texts are packed without alignment. Of a rest of 61 bytes, 5 are skipped so that the
            // free block of 56 starts on a multiple of 8.
            const size_t misaligned = text_remaining_ % kMalAlignment;
            add_free_range(text_next_ + misaligned, text_remaining_ - misaligned);
            text_next_ = chunk;
            text_remaining_ = 0;
        }
        text_remaining_ += chunk_size;
    }
    text_remaining_ -= size;
    return reinterpret_cast<char*>(std::exchange(text_next_, text_next_ + size));
}

bool mal_pool::coalesce_if_cheap() {
    // With 100 free blocks, at least 50 must have been added since the last merge to make sorting
    // them all worthwhile.
    return frees_since_coalesce_ * kBlocksSortedPerFree >= free_.count() && coalesce();
}

bool mal_pool::coalesce() {
    if (frees_since_coalesce_ <= coalesce_threshold_) return false;
    frees_since_coalesce_ = 0;

    std::vector<mal_block_header*> blocks = free_.by_address();
    free_.clear();
    mal_block_header* upper = nullptr;
    // Going from the highest address down lets the tail take in several blocks. With top_ at 1000,
    // a block from 900 to 1000 moves it to 900, and then one from 800 to 900 touches it too.
    for (auto next = blocks.rbegin(); next != blocks.rend(); ++next) {
        mal_block_header* block = *next;
        if (block->end() == top_) {
            return_to_tail(block);
            continue;
        }
        if (upper && can_absorb(block, upper)) {
            absorb(block, upper);
        } else if (upper) {
            // Filed only once nothing more can join it, as its size decides its list.
            free_.add(upper);
        }
        upper = block;
    }
    if (upper) free_.add(upper);
    return true;
}

void mal_pool::make_room(size_t size) {
    // Growing in place keeps a pool in one piece, and wastes no tail.
    const size_t growth = next_multiple_above(size - remaining_, mal_area::kUnit);
    if (top_ && space_->take_at(top_ + remaining_, growth)) return grow_area(growth);

    const size_t with_head = size + sizeof(mal_area);
    mal_area* area = space_->take(with_head > area_size ? next_multiple_above(with_head, mal_area::kUnit) : area_size);
    // The new area happens to follow the old one. It is joined to it, and its head becomes
    // ordinary tail.
    if (area->begin() == top_ + remaining_) {
        grow_area(area->size);
        poison(area, sizeof(mal_area));
        return;
    }
    // Files the old tail as free blocks before open_area overwrites top_ and remaining_.
    add_free_range(top_, remaining_);
    area->next = areas_;
    area_bytes_ += area->size;
    open_area(area);
}

void mal_pool::grow_area(size_t size) {
    areas_->size += size;
    area_bytes_ += size;
    remaining_ += size;
}

void mal_pool::open_area(mal_area* area) {
    areas_ = area;
    top_ = area->begin() + sizeof(mal_area);
    remaining_ = area->size - sizeof(mal_area);
    poison(top_, remaining_);
}

void mal_pool::release_newest_area() {
    mal_area* area = std::exchange(areas_, areas_->next);
    area_bytes_ -= area->size;
    // The older areas' tails were filed when newer areas opened, so no tail is left. With top_
    // null, make_room doesn't try to grow in place.
    top_ = nullptr;
    remaining_ = 0;
    space_->give_back(area);
}

void mal_pool::reset() {
    while (areas_ && areas_->next) release_newest_area();
    // The oldest area is kept and opened afresh, so the pool can allocate again at once.
    if (areas_) open_area(areas_);
    // The lists are dropped without a walk, since their blocks may lie in areas already given
    // back.
    used_ = nullptr;
    free_.clear();
    frees_since_coalesce_ = 0;
    text_next_ = nullptr;
    text_remaining_ = 0;
    colors_ = {};
}

// used_ and free_ are left as they are, so the pool can't be used afterwards; Heap::reserve
// constructs the record anew.
void mal_pool::release_areas() {
    while (areas_) release_newest_area();
}

}  // namespace tarv
