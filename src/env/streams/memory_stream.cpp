/*
 * Keeps a stream's data in memory, either in a vector of its own that can grow or in a span of the
 * caller's bytes. MemoryTransport does the work behind the general stream layer: reads and writes
 * share one position, and make_room decides for both write and seek whether a place can be
 * reached. The smem functions find the transport again through memory_of, which gives null for
 * other kinds of stream, and each has an answer for that case.
 */
#include "env/streams/memory_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "env/system/errno_results.h"

namespace tarv {

namespace {

constexpr size_t kDefaultCapacity = 4096;
constexpr size_t kMaxCapacity = INT32_MAX;

// The result is strictly larger than `size`: with a unit of 4096, 5000 gives 8192, and so does
// 4096 itself.
constexpr size_t next_multiple_above(size_t size, size_t unit) {
    return size + unit - size % unit;
}

class MemoryTransport final : public StreamTransport {
public:
    explicit MemoryTransport(std::span<char> bytes) : bytes_(bytes), length_(bytes.size()), fixed_(true) {}
    MemoryTransport(size_t initial_capacity, size_t step, bool writable)
        : initial_capacity_(initial_capacity), step_(step), may_grow_(writable) {}

    bool fixed() const { return fixed_; }
    size_t capacity() const { return bytes_.size(); }
    std::string_view contents() const { return {bytes_.data(), length_}; }
    void set_step(size_t step) { step_ = step; }
    void end_quietly() { ends_quietly_ = true; }

    int64_t read(void* destination, size_t length) override {
        // A position past the data, which a seek can produce, counts as the end too.
        if (position_ >= length_) return ends_quietly_ ? 0 : fail_with(ENODATA);
        length = std::min(length, length_ - position_);
        std::memmove(destination, &bytes_[position_], length);
        position_ += length;
        return static_cast<int64_t>(length);
    }

    int64_t write(const void* source, size_t length) override {
        // The source may be the stream's own bytes, which move when it grows.
        const size_t own_offset = reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(bytes_.data());
        // The subtraction is unsigned, so a source before the buffer wraps to a huge offset, and
        // this one comparison tests both ends.
        const bool is_own = own_offset < capacity();
        // What cannot fit is cut off: with 10 fixed bytes and the position at 8, a write of 5
        // stores 2, and the next one fails with ENOSPC. The position never exceeds the capacity,
        // so the difference cannot wrap.
        if (!make_room(position_ + length)) length = capacity() - position_;
        if (length == 0) return fail_with(ENOSPC);
        if (is_own) source = &bytes_[own_offset];
        std::memmove(&bytes_[position_], source, length);
        position_ += length;
        length_ = std::max(length_, position_);
        return static_cast<int64_t>(length);
    }

    int64_t seek(int64_t offset, int whence) override {
        const size_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : length_;
        // A target before the start wraps to one that is too large.
        const size_t target = origin + static_cast<size_t>(offset);
        // Seeking past the capacity makes a growing buffer larger at once, but the data's length
        // changes only with a write. A later write then makes the zero bytes in between part of
        // the data.
        if (!make_room(target)) return fail_with(EINVAL);
        position_ = target;
        return static_cast<int64_t>(target);
    }

private:
    bool make_room(size_t needed) {
        if (needed <= capacity()) return true;
        if (!may_grow_ || needed > kMaxCapacity) return false;
        owned_.resize(grown_capacity(needed));
        // The span must be set again after each resize, which may have moved the bytes.
        bytes_ = owned_;
        return true;
    }

    size_t grown_capacity(size_t needed) const {
        // The first allocation prefers the initial capacity, and later ones double when there is
        // no step. From 4096 bytes, a need of 4097 gives 8192, while a need of 10000 is more than
        // double and is rounded up to 12288. With a step of 100, 4097 gives 4100.
        const size_t preferred = owned_.empty() ? initial_capacity_ : step_ == 0 ? 2 * capacity() : 0;
        return preferred >= needed ? preferred : next_multiple_above(needed, step_ != 0 ? step_ : kDefaultCapacity);
    }

    std::vector<char> owned_;
    std::span<char> bytes_;
    size_t length_ = 0;
    size_t position_ = 0;
    size_t initial_capacity_ = 0;
    size_t step_ = 0;
    bool fixed_ = false;
    bool may_grow_ = false;
    bool ends_quietly_ = false;
};

MemoryTransport* memory_of(const al_stream& stream) {
    return dynamic_cast<MemoryTransport*>(&stream.transport());
}

}  // namespace

StreamPtr smemopen(std::string_view mode, size_t initial_capacity, size_t step) {
    const bool writable = !mode.starts_with('r') || mode.ends_with('+');
    const size_t capacity = initial_capacity != 0 ? initial_capacity : kDefaultCapacity;
    return scbopen(std::make_unique<MemoryTransport>(capacity, step, writable), mode, kStreamMemory, 0);
}

StreamPtr smemopen_fixed(std::span<char> bytes, std::string_view mode) {
    return scbopen(std::make_unique<MemoryTransport>(bytes), mode, kStreamMemory, 0);
}

void smem_end_quietly(al_stream& stream) {
    if (MemoryTransport* memory = memory_of(stream)) memory->end_quietly();
}

bool smem_is_fixed(const al_stream& stream) {
    const MemoryTransport* memory = memory_of(stream);
    return memory && memory->fixed();
}

std::optional<std::string_view> smem_contents(const al_stream& stream) {
    const MemoryTransport* memory = memory_of(stream);
    if (!memory) return std::nullopt;
    return memory->contents();
}

size_t smem_capacity(const al_stream& stream) {
    const MemoryTransport* memory = memory_of(stream);
    return memory ? memory->capacity() : 0;
}

int smem_set_step(al_stream& stream, size_t step) {
    MemoryTransport* memory = memory_of(stream);
    if (!memory || memory->fixed()) return fail_with(EINVAL);
    memory->set_step(step);
    return 0;
}

}  // namespace tarv
