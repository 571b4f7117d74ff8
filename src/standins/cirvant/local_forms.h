#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "standins/cirvant/code_points.h"
#include "standins/cirvant/settings.h"

// The forms (see unicode_forms.h) that depend on the current converter and the store mode.

namespace tarv::cirvant {

inline constexpr char32_t kNativeReplacement = U'?';

class NativeForm {
public:
    using Unit = char;
    static constexpr bool kAsciiUnits = true;

    static char32_t replacement() { return kNativeReplacement; }

    Decoded read(std::string_view text) const { return set_.decode(text); }

    size_t write(char32_t code, char* out) const {
        return code == kMetaMaxCodePoint ? write_meta_max(out) : set_.encode(code, out);
    }

private:
    size_t write_meta_max(char* out) const;

    const CharacterSet& set_ = settings().character_set();
};

class TssForm {
public:
    using Unit = char;
    static constexpr bool kAsciiUnits = true;

    explicit TssForm(bool utft = settings().utft()) : utft_(utft) {}

    char32_t replacement() const { return utft_ ? kUnicodeReplacement : kNativeReplacement; }

    Decoded read(std::string_view text) const {
        if (!is_tss_lead(text[0])) {
            const char32_t byte = static_cast<unsigned char>(text[0]);
            return {byte < kTssLeadByte ? byte : code_of_high_byte(text[0]), 1};
        }
        if (text.size() < kTssMultibyteSize) return {kMalformed, 1};
        const char32_t code = code_point_of(load_four_bytes(text.data()), utft_);
        return {code, code != kMalformed ? kTssMultibyteSize : 1};
    }

    size_t write(char32_t code, char* out) const {
        if (code < kTssLeadByte) return write_character(code, out);
        if (utft_) return code <= kLastCodePoint ? write_character(four_byte_form(code, kNarrowBase), out) : 0;
        const tss_char c = classic_character(code);
        return c != 0 ? write_character(c, out) : 0;
    }

private:
    /// As `four_bytes_of`, in one load.
    static tss_char load_four_bytes(const char* bytes) {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof word);
        return std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
    }

    static char32_t code_of_high_byte(char byte);

    /// 0 when the current set lacks the character.
    static tss_char classic_character(char32_t code);

    static size_t write_character(tss_char c, char* out) {
        if (is_single_byte(c)) {
            *out = static_cast<char>(c);
            return 1;
        }
#pragma GCC unroll 4
        for (size_t i = 0; i < kTssMultibyteSize; ++i) out[i] = static_cast<char>(c >> (24 - 8 * i));
        return kTssMultibyteSize;
    }

    bool utft_;
};

}  // namespace tarv::cirvant
