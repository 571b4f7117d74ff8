/*
 * Takes memory from the allocator and packs texts into chunks, so that a short text seldom costs
 * an allocation of its own.
 */
#include "db/dictionary/record_memory.h"

#include <algorithm>
#include <new>

namespace tarv {
namespace {

constexpr size_t kTextChunkSize = 1024;
constexpr size_t kCountingUnit = 8;

}  // namespace

void* RecordMemory::allocate(size_t size) {
    void* const block = allocator_(size);
    if (!block) throw std::bad_alloc();
    // Only the count is rounded up, 13 bytes to 16; the allocator is asked for the exact size.
    count_ += (size + kCountingUnit - 1) / kCountingUnit * kCountingUnit;
    return block;
}

std::string_view RecordMemory::save(std::string_view text) {
    if (text.empty() && empty_.data()) return empty_;
    const size_t needed = text.size() + 1;
    // The rest of the old chunk is given up: a text of 1000 characters leaves 23 bytes, so one of
    // 30 starts a new chunk.
    if (chunk_.size() < needed) {
        const size_t size = std::max(needed, kTextChunkSize);
        chunk_ = {static_cast<char*>(allocate(size)), size};
    }
    chunk_[text.copy(chunk_.data(), text.size())] = '\0';
    const std::string_view saved(chunk_.data(), text.size());
    chunk_ = chunk_.subspan(needed);
    if (text.empty()) empty_ = saved;
    return saved;
}

}  // namespace tarv
