/*
 * Appends constants to the pool's bytes and recognises their offsets. Offsets grow with each
 * addition, which keeps the list sorted for the binary search in contains().
 */
#include "object/string_pool.h"

#include <algorithm>

namespace tarv::object {

std::optional<uint32_t> StringPool::add(std::string_view text) {
    if (text.size() > kMaxLength) return std::nullopt;
    offsets_.push_back(bytes_.size());
    ByteWriter out(bytes_);
    out.write<uint16_t>(text.size());
    out.c_string(text);
    return offsets_.back();
}

bool StringPool::contains(uint32_t offset) const {
    return std::ranges::binary_search(offsets_, offset);
}

}  // namespace tarv::object
