#pragma once

// Lookup keys: a label code and its context code packed into one short text that an index finds by its bits.
//
// A key is 1 to 29 characters from 0x40 to 0x5F; character i carries the bits 5i to 5i+4 of the key's number, so
// the first character is the least significant digit. Readers stop at a NUL or a blank.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr size_t kLookupKeyMaxLength = 29;
inline constexpr size_t kLabelCodeMaxLength = 17;
inline constexpr char kLookupKeyZero = 0x40;

/// The code of each byte value, and the byte of each code: one permutation of the 256 values, built at first use.
uint8_t lookupkey_char_code(uint8_t byte);
uint8_t lookupkey_code_char(uint8_t code);

/// The key of a label code (its first 17 characters, trailing blanks dropped) and the low byte of `context`.
/// With `self_check`, the key is unhashed again, and a difference is written on standard error.
std::string label_lookupkey_hash(std::string_view label_code, uint32_t context, bool self_check = false);

struct LabelIdentity {
    std::string label_code;
    uint32_t context = 0;  // 0 to 255
    bool operator==(const LabelIdentity&) const = default;
};

/// The inverse of label_lookupkey_hash. A key that no label code gives comes back as the empty label with context 0.
LabelIdentity label_lookupkey_unhash(std::string_view key);

/// The bit planes of a key's bytes: the low five bits of every byte first, then bit 5 of every byte, then bits 6
/// and 7. `bits` holds one bit a byte and has 8 x bytes.size() entries.
void bitplanes_spread(std::span<const uint8_t> bytes, std::span<uint8_t> bits);
void bitplanes_gather(std::span<const uint8_t> bits, std::span<uint8_t> bytes);

}  // namespace tarv
