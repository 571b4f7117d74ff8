#pragma once

// A record that an outside product fills at fixed places: its bytes, and checked access to each place.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/bytes.h"

namespace tarv::tax {

/// The places of bytes that another owns; a place beyond them reads as nothing and takes nothing.
class RecordView {
public:
    RecordView(char* bytes, size_t size) : bytes_(bytes), size_(size) {}

    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    size_t size() const { return size_; }

    void fill(size_t offset, size_t width, char value) {
        if (fits(offset, width)) std::fill_n(bytes_ + offset, width, value);
    }
    /// Copies at most `room` characters, and nothing from a NUL on; the rest of the room keeps what it held.
    /// Returns whether all of `text` fitted.
    bool put_text(size_t offset, std::string_view text, size_t room) {
        text = text.substr(0, text.find('\0'));
        const size_t length = std::min(text.size(), room);
        if (fits(offset, length)) std::copy_n(text.begin(), length, bytes_ + offset);
        return length == text.size();
    }
    /// The `width` characters at `offset`, up to a NUL.
    std::string_view text(size_t offset, size_t width) const {
        if (!fits(offset, width)) return {};
        const std::string_view place(bytes_ + offset, width);
        return place.substr(0, place.find('\0'));
    }
    template <class T>
    T get(size_t offset) const {
        return fits(offset, sizeof(T)) ? load_little_endian<T>(bytes_ + offset) : T{};
    }
    template <class T>
    void put(size_t offset, T value) {
        if (fits(offset, sizeof(T))) store_little_endian(bytes_ + offset, value);
    }
    char byte(size_t offset) const { return offset < size_ ? bytes_[offset] : '\0'; }
    void set_byte(size_t offset, char value) {
        if (offset < size_) bytes_[offset] = value;
    }

private:
    bool fits(size_t offset, size_t width) const { return offset <= size_ && width <= size_ - offset; }

    char* bytes_;
    size_t size_;
};

template <size_t Size>
struct RecordBytes {
    std::array<char, Size> bytes{};
};

/// A record of its own bytes, zero to begin with. They come first among its bases, so that they are there for the view.
template <size_t Size>
class Record : private RecordBytes<Size>, public RecordView {
public:
    static constexpr size_t kSize = Size;

    Record() : RecordView(RecordBytes<Size>::bytes.data(), Size) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

}  // namespace tarv::tax
