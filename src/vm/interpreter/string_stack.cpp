#include "vm/interpreter/string_stack.h"

#include <algorithm>
#include <functional>

namespace tarv {
namespace {

constexpr size_t kGranule = 4096;
constexpr size_t kLeastSlack = 1024;

bool lies_within(std::string_view bytes, const char* start, const char* end) {
    const std::less_equal<const char*> not_after;
    return not_after(start, bytes.data()) && not_after(bytes.data() + bytes.size(), end);
}

}  // namespace

void StringStack::move_to_next_buffer(size_t size) {
    uint32_t index = current_;
    if (next_ != start_) buffers_[index++].used = next_ - start_;
    if (index == buffers_.size()) buffers_.emplace_back();

    // Growing at least twofold keeps all that is outgrown smaller than what replaces it.
    Buffer& buffer = buffers_[index];
    if (buffer.size < size) {
        const size_t rounded = (size + kLeastSlack + kGranule - 1) / kGranule * kGranule;
        const size_t new_size = std::max(rounded, 2 * buffer.size);
        if (buffer.bytes) outgrown_.push_back(std::move(buffer));
        buffer = {std::make_unique_for_overwrite<char[]>(new_size), new_size};
    }
    select(index);
}

void StringStack::select(uint32_t buffer) {
    current_ = buffer;
    start_ = next_ = buffers_[buffer].bytes.get();
    end_ = start_ + buffers_[buffer].size;
}

bool StringStack::holds(std::string_view bytes) const {
    const auto in_use = [&](const Buffer& buffer) {
        return lies_within(bytes, buffer.bytes.get(), buffer.bytes.get() + buffer.used);
    };
    return lies_within(bytes, start_, next_) || std::ranges::any_of(std::span(buffers_).first(current_), in_use);
}

size_t StringStack::total_size() const {
    size_t total = 0;
    for (const Buffer& buffer : buffers_) total += buffer.size;
    for (const Buffer& buffer : outgrown_) total += buffer.size;
    return total;
}

size_t StringStack::used_size() const {
    size_t used = next_ - start_;
    for (const Buffer& buffer : std::span(buffers_).first(current_)) used += buffer.used;
    return used;
}

}  // namespace tarv
