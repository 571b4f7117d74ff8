#pragma once

// The bit-stream arithmetic by which a label index spreads lookup keys over the slots of its nodes.
//
// A node with significance s and divisor d takes the low s bits of a key (S), puts the key into slot S mod d and
// hands the quotient S div d to its child; the bits above s (P) are kept as a key part. A key part stores a number in
// groups of 7 bits, lowest first, one group a byte; bit 7 marks the last byte, and 0 is the single byte 0x80.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// A number as base-32 digits, least significant first, without high zero digits (0 has none).
using KeyDigits = std::vector<uint8_t>;

/// A longer number is no lookup key or part of one.
inline constexpr size_t kKeyMaxDigits = 29;
/// The bytes of the key part of the greatest such number.
inline constexpr size_t kKeyPartMaxLength = 21;

/// The digits of a key text (up to a NUL or blank); nothing when a character lies outside 0x40-0x5F.
std::optional<KeyDigits> key_digits(std::string_view key);
/// The key text of a number: 0x40 plus each digit.
std::string key_text(const KeyDigits& digits);

/// The position of the highest set bit below `bit_count`, 0 when none.
int bitstream_top_bit(const KeyDigits& digits, int bit_count);

struct KeySplit {
    KeyDigits head;    // the low `head_bits` bits
    std::string tail;  // the bits above them, as a key part
};
KeySplit bitstream_split(const KeyDigits& key, int head_bits);

/// Divides `digits` in place, most significant digit first; returns the remainder. `divisor` must not be 0.
uint32_t bitstream_divide(KeyDigits& digits, uint32_t divisor);

struct KeyDivision {
    KeyDigits quotient;
    uint32_t remainder = 0;  // the slot
    std::string tail;        // the insignificant part, as a key part
};
/// The level split of a node: the head of the key divided by `divisor`, and the tail.
KeyDivision bitstream_divmod(const KeyDigits& key, int head_bits, uint32_t divisor);

/// What hears the two steps of bitstream_divmod begin and end, for timing them; nothing until one is set.
enum class KeyStep { kSplit, kDivision };
struct KeyStepClock {
    void (*begin)(KeyStep step) = nullptr;
    void (*end)(KeyStep step) = nullptr;
};
void bitstream_set_clock(KeyStepClock clock);

/// The key part of a number.
std::string key_part(const KeyDigits& number);
/// Reads one key part at the cursor and moves past it; nothing when the data ends before its last byte.
std::optional<KeyDigits> read_key_part(std::string_view& cursor);

/// The rebuild step: quotient x divisor + remainder, with the next key part at the cursor placed from bit
/// `head_bits` upward. Nothing when the part is cut off or the number grows beyond a lookup key.
std::optional<KeyDigits> bitstream_join(const KeyDigits& quotient, uint32_t divisor, uint32_t remainder, int head_bits,
                                        std::string_view& cursor);

/// -1, 0 or 1, ordering keys by their bits read from bit 0 upward; a key that ends is the smaller.
int bitstream_compare(const KeyDigits& a, const KeyDigits& b);
/// The 1-based position of the lowest bit in which two different keys differ.
int bitstream_first_difference(const KeyDigits& a, const KeyDigits& b);

}  // namespace tarv
