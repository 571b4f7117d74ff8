#pragma once

// Big-endian numbers and counted texts: the one reader and writer for wires and binary files; little-endian numbers
// for the wires that have them.

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarv {

/// Most values of a row are numbers of a few bytes, which these compare and move without a call of the library.
inline bool same_bytes(const char* a, const char* b, size_t size) {
    switch (size) {
        case 1: return *a == *b;
        case 2: return std::memcmp(a, b, 2) == 0;
        case 4: return std::memcmp(a, b, 4) == 0;
        case 8: return std::memcmp(a, b, 8) == 0;
        default: return std::memcmp(a, b, size) == 0;
    }
}

inline void move_bytes(char* to, const char* from, size_t size) {
    switch (size) {
        case 1: *to = *from; return;
        case 2: std::memcpy(to, from, 2); return;
        case 4: std::memcpy(to, from, 4); return;
        case 8: std::memcpy(to, from, 8); return;
        default: std::memcpy(to, from, size);
    }
}

template <std::integral T>
constexpr T swap_bytes(T value) {
    if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
    if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
    if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
    return value;
}

/// The float whose bytes are those of `value` in the reverse order.
inline float swap_float_bytes(float value) {
    return std::bit_cast<float>(swap_bytes(std::bit_cast<uint32_t>(value)));
}

/// A value in this machine's own form, at any alignment.
template <class T>
T load_native(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
void store_native(void* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

/// An integer, float or double at `bytes`. The caller answers for the bounds.
template <class T>
T load_big_endian(const void* bytes) {
    if constexpr (std::floating_point<T>) {
        return std::bit_cast<T>(load_big_endian<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(bytes));
    } else {
        const T value = load_native<T>(bytes);
        return std::endian::native == std::endian::big ? value : swap_bytes(value);
    }
}

template <class T>
void store_big_endian(void* bytes, T value) {
    if constexpr (std::floating_point<T>) {
        store_big_endian(bytes, std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(value));
    } else {
        store_native(bytes, std::endian::native == std::endian::big ? value : swap_bytes(value));
    }
}

/// The same for the little-endian numbers of a few wires.
template <class T>
T load_little_endian(const void* bytes) {
    if constexpr (std::floating_point<T>) {
        return std::bit_cast<T>(load_little_endian<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(bytes));
    } else {
        const T value = load_native<T>(bytes);
        return std::endian::native == std::endian::little ? value : swap_bytes(value);
    }
}

template <class T>
void store_little_endian(void* bytes, T value) {
    if constexpr (std::floating_point<T>) {
        store_little_endian(bytes, std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(value));
    } else {
        store_native(bytes, std::endian::native == std::endian::little ? value : swap_bytes(value));
    }
}

/// Reads from bytes that the caller keeps alive. A read past the end fails the reader for good and
/// yields zeros and empty texts, so a record is read whole and `ok` is asked once.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    template <class T>
    T read() {
        const std::string_view field = bytes(sizeof(T));
        return ok_ ? load_big_endian<T>(field.data()) : T{};
    }

    std::string_view bytes(size_t count) {
        if (count > remaining()) fail();
        if (!ok_) return {};
        // Within the bytes, as just checked: a substr() would check again.
        const std::string_view field(bytes_.data() + position_, count);
        position_ += count;
        return field;
    }

    /// A text that ends with a NUL, which is consumed but not returned.
    std::string_view c_string() {
        const std::string_view text = bytes(rest().find('\0'));
        skip(1);
        return text;
    }

    /// A field of `size` bytes whose text ends at its first NUL, if it has one.
    std::string_view padded_string(size_t size) {
        const std::string_view field = bytes(size);
        return field.substr(0, field.find('\0'));
    }

    void skip(size_t count) { bytes(count); }

    void seek(size_t position) {
        if (position > bytes_.size()) fail();
        if (ok_) position_ = position;
    }

    /// For faults that only the caller can see.
    void fail() {
        ok_ = false;
        position_ = bytes_.size();
    }

    bool ok() const { return ok_; }
    bool at_end() const { return remaining() == 0; }
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    std::string_view rest() const { return bytes_.substr(position_); }

private:
    std::string_view bytes_;
    size_t position_ = 0;
    bool ok_ = true;
};

/// Appends to a string that the caller owns.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    template <class T>
    void write(std::type_identity_t<T> value) {
        char field[sizeof(T)];
        store_big_endian(field, value);
        out_.append(field, sizeof field);
    }

    /// Overwrites a field written earlier, such as a length that was not known then.
    template <class T>
    void patch(size_t position, std::type_identity_t<T> value) {
        store_big_endian(out_.data() + position, value);
    }

    void bytes(std::string_view bytes) { out_ += bytes; }
    void zeros(size_t count) { out_.append(count, '\0'); }

    void c_string(std::string_view text) {
        bytes(text);
        zeros(1);
    }

    /// Exactly `size` bytes: the text, cut or filled with NULs.
    void padded_string(std::string_view text, size_t size) {
        text = text.substr(0, size);
        bytes(text);
        zeros(size - text.size());
    }

    size_t position() const { return out_.size(); }

private:
    std::string& out_;
};

}  // namespace tarv
