#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "standins/cirvant/code_points.h"

// A form is one way to write code points as units. Each has:
//
//   Unit          the type of its units
//   kAsciiUnits   whether every unit below 0x80 that starts a character is that ASCII character
//   read(text)    the first character of a text that is not empty
//   write(c, out) writes at most kMaxUnits units and returns how many; 0 when the form lacks the character
//   replacement() what it writes instead then

namespace tarv::cirvant {

struct Utf8Form {
    using Unit = char;
    static constexpr bool kAsciiUnits = true;

    static char32_t replacement() { return kUnicodeReplacement; }

    static Decoded read(std::string_view text) {
        const char32_t lead = static_cast<unsigned char>(text[0]);
        if (lead < kFirstNonAscii) return {lead, 1};
        if (lead < 0xE0) return lead >= 0xC0 ? read_sequence<2>(text, 0x80) : Decoded{kMalformed, 1};
        if (lead < 0xF0) return read_sequence<3>(text, 0x800);
        return lead < 0xF8 ? read_sequence<4>(text, kFirstSupplementary) : Decoded{kMalformed, 1};
    }

    static size_t write(char32_t code, char* out) {
        if (code < kFirstNonAscii) return write_sequence<1>(code, 0x00, out);
        if (code < 0x800) return write_sequence<2>(code, 0xC0, out);
        if (code < kFirstSupplementary) return write_sequence<3>(code, 0xE0, out);
        return code <= kLastCodePoint ? write_sequence<4>(code, 0xF0, out) : 0;
    }

private:
    template <size_t Size>
    static Decoded read_sequence(std::string_view text, char32_t smallest) {
        if (text.size() < Size) return {kMalformed, 1};
        char32_t code = text[0] & (0x7F >> Size);
        char32_t marks = 0;
#pragma GCC unroll 4
        for (size_t i = 1; i < Size; ++i) {
            const char32_t payload = static_cast<unsigned char>(text[i]) ^ 0x80;
            marks |= payload;
            code = code << 6 | payload;
        }
        return marks < 0x40 && code >= smallest && is_scalar_value(code) ? Decoded{code, Size} : Decoded{kMalformed, 1};
    }

    template <size_t Size>
    static size_t write_sequence(char32_t code, char32_t lead_mark, char* out) {
#pragma GCC unroll 4
        for (size_t i = Size - 1; i > 0; --i, code >>= 6) out[i] = static_cast<char>(0x80 | (code & 0x3F));
        out[0] = static_cast<char>(lead_mark | code);
        return Size;
    }
};

struct Utf16Form {
    using Unit = char16_t;
    static constexpr bool kAsciiUnits = true;
    static constexpr char16_t kFirstLowSurrogate = 0xDC00;

    static char32_t replacement() { return kUnicodeReplacement; }

    static Decoded read(std::u16string_view text) {
        const char32_t first = text[0];
        if (!is_surrogate(first)) return {first, 1};
        if (first >= kFirstLowSurrogate || text.size() < 2 || !is_surrogate(text[1]) || text[1] < kFirstLowSurrogate) {
            return {kMalformed, 1};
        }
        return {kFirstSupplementary + ((first - kFirstSurrogate) << 10 | (text[1] - kFirstLowSurrogate)), 2};
    }

    static size_t write(char32_t code, char16_t* out) {
        if (code > kLastCodePoint) return 0;
        if (code < kFirstSupplementary) {
            out[0] = static_cast<char16_t>(code);
            return 1;
        }
        out[0] = static_cast<char16_t>(kFirstSurrogate + ((code - kFirstSupplementary) >> 10));
        out[1] = static_cast<char16_t>(kFirstLowSurrogate + (code & 0x3FF));
        return 2;
    }
};

struct Utf16BytesForm {
    using Unit = char;
    static constexpr bool kAsciiUnits = false;

    bool big_endian = std::endian::native == std::endian::big;

    static char32_t replacement() { return kUnicodeReplacement; }

    Decoded read(std::string_view text) const {
        const size_t count = std::min<size_t>(text.size() / 2, 2);
        if (count == 0) return {kMalformed, 1};
        char16_t units[2] = {};
        for (size_t i = 0; i < count; ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i + high_offset()]) << 8 |
                                             static_cast<unsigned char>(text[2 * i + low_offset()]));
        }
        const Decoded decoded = Utf16Form::read({units, count});
        return {decoded.code, 2 * decoded.size};
    }

    size_t write(char32_t code, char* out) const {
        char16_t units[2];
        const size_t count = Utf16Form::write(code, units);
        for (size_t i = 0; i < count; ++i) {
            out[2 * i + high_offset()] = static_cast<char>(units[i] >> 8);
            out[2 * i + low_offset()] = static_cast<char>(units[i]);
        }
        return 2 * count;
    }

private:
    size_t high_offset() const { return big_endian ? 0 : 1; }
    size_t low_offset() const { return big_endian ? 1 : 0; }
};

}  // namespace tarv::cirvant
