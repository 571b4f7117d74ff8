#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/encoding.h"

// The byte code of a compiled pattern: `kAnchored` if it must match at the start, then items, then `kEnd`.
// An item is an opcode and its operands. A character operand has its TSS form.

namespace tarv::pattern {

enum Opcode : uint8_t {
    kGroupStart = 2,  // group number
    kCharacter = 4,   // character
    kAny = 8,
    kBitmap = 12,  // a bit for each byte value; that of 0 stands for all four-byte characters
    kSubjectEnd = 20,
    kEnd = 22,
    kGroupEnd = 24,       // group number
    kBackReference = 36,  // group number
    kList = 40,           // number of ranges and their size in bytes, 32 bits each; then each range's two characters
    kNegatedList = 44,    // the same
    kAnchored = 64,
};

// Added to the opcode of an item that matches characters. A counted one ends in two more bytes: minimum, maximum.
inline constexpr uint8_t kStarred = 1;
inline constexpr uint8_t kCounted = 3;

inline constexpr uint8_t kNoMaximum = 255;
inline constexpr size_t kMaxGroups = 9;
inline constexpr size_t kBitmapSize = 32;
inline constexpr size_t kListHeadSize = 8;

/// Stands for a lead byte without its three followers, so that such a byte too matches itself.
inline constexpr tss_char kStrayLead = tss_char{kTssLeadByte} << 24;

/// Takes the next character off a pattern or a subject; 0 at its end.
constexpr tss_char next_character(std::string_view& text) {
    const tss_char c = take_character(text);
    if (c != 0 || !starts_with_lead(text)) return c;
    text.remove_prefix(1);
    return kStrayLead;
}

}  // namespace tarv::pattern
