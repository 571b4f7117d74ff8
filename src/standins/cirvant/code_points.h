#pragma once

#include <cstddef>

#include "text/encoding.h"

// Every conversion goes through Unicode code points. docs/text-encoding.md fixes how they map to TSS:
// stored data depends on it.

namespace tarv::cirvant {

inline constexpr char32_t kFirstNonAscii = 0x80;
inline constexpr char32_t kFirstSurrogate = 0xD800;
inline constexpr char32_t kFirstSupplementary = 0x10000;
inline constexpr char32_t kLastCodePoint = 0x10FFFF;
inline constexpr char32_t kMetaMaxCodePoint = 0xFFF8;
inline constexpr char32_t kUnicodeReplacement = 0xFFFD;

// Values beyond Unicode, for what a reader finds in place of a code point.
inline constexpr char32_t kUnassignedByte = 0x110000;  // plus the byte: one that its single-byte set leaves open
inline constexpr char32_t kUnmapped = 0x120000;        // well-formed, but no known character
inline constexpr char32_t kMalformed = 0x130000;

/// The most units that one character takes in any encoding.
inline constexpr size_t kMaxUnits = 4;

struct Decoded {
    char32_t code;
    size_t size;  // in source units
};

constexpr bool is_surrogate(char32_t code) {
    return code >> 11 == kFirstSurrogate >> 11;
}

constexpr bool is_scalar_value(char32_t code) {
    return code <= kLastCodePoint && !is_surrogate(code);
}

constexpr bool is_unassigned_byte(char32_t code) {
    return code >> 8 == kUnassignedByte >> 8;
}

/// The line-drawing characters and code features, which travel as the C1 controls of the same value.
constexpr bool is_reserved(char32_t code) {
    return is_line_drawing(code) || is_code_feature(code);
}

/// Where the second byte of a four-byte character starts counting.
inline constexpr char32_t kNarrowBase = 0xBC;
inline constexpr char32_t kDoubleByteBase = 0xC0;  // in the classic store mode only

constexpr tss_char four_byte_form(char32_t code, char32_t base) {
    return char32_t{kTssLeadByte} << 24 | (base + (code >> 14)) << 16 | (code >> 7 & 0x7F) << 8 | (code & 0x7F) |
           0x8080;
}

/// Of four bytes that begin with the lead byte.
constexpr char32_t code_point_of(tss_char c, bool utft) {
    // Nearly all text is below the surrogates, where one mask checks the form.
    const char32_t low_code = (c >> 2 & 0xC000) | (c >> 1 & 0x3F80) | (c & 0x7F);
    if ((c & 0xFC8080) == 0xBC8080 && low_code >= kFirstNonAscii && low_code < kFirstSurrogate) [[likely]]
        return low_code;

    const char32_t second = c >> 16 & 0xFF;
    if (second < kNarrowBase || (c & 0x8080) != 0x8080) [[unlikely]] {
        if (!TSSwc_isvalid(c)) return kMalformed;
        return is_filler(c) ? U' ' : kUnmapped;
    }
    const char32_t base = !utft && second >= kDoubleByteBase ? kDoubleByteBase : kNarrowBase;
    const char32_t code = (second - base) << 14 | (low_code & 0x3FFF);
    // ASCII has its single bytes; a second form would slip past every check for quotes and separators.
    if (code < kFirstNonAscii || is_surrogate(code)) return kUnmapped;
    return utft || code < kFirstSupplementary ? code : kUnmapped;
}

static_assert(four_byte_form(kMetaMaxCodePoint, kNarrowBase) == kTssMetaMax);
static_assert(counts_double(four_byte_form(kFirstSupplementary, kNarrowBase)));

}  // namespace tarv::cirvant
