/*
 * Converts bytes to base64 and back, into a caller's buffer or a new string. Both decoders share
 * one table of digit values but differ in method: `base64_decode` tracks its place in the group
 * across skipped characters, while `base64_decode_alloc` cuts the text into fixed groups and
 * removes the padding's bytes at the end.
 */
#include "util/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr uint8_t kNoDigit = 0xFF;
constexpr uint32_t kDigitMask = 0x3F;

constexpr std::array<uint8_t, 256> kDigitValues = [] {
    std::array<uint8_t, 256> values;
    values.fill(kNoDigit);
    for (uint8_t value = 0; const char digit : kAlphabet) values[digit] = value++;
    return values;
}();

uint8_t digit_value(char digit) {
    // A plain char may be negative, so it is made unsigned before it serves as an index.
    return kDigitValues[static_cast<uint8_t>(digit)];
}

}  // namespace

size_t base64_encode(std::string_view bytes, std::span<char> out) {
    const size_t length = base64_length(bytes.size());
    if (length > out.size()) return length;

    char* next = out.data();
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t count = std::min<size_t>(bytes.size() - at, 3);
        uint32_t group = 0;
        for (size_t index = 0; index < count; ++index) {
            group |= uint32_t{static_cast<uint8_t>(bytes[at + index])} << (16 - 8 * index);
        }
        // A group of `count` bytes fills `count` + 1 digits. The single byte 0x4D gives the values
        // 19 and 16, then two paddings: "TQ==".
        for (size_t index = 0; index < 4; ++index) {
            *next++ = index <= count ? kAlphabet[group >> (18 - 6 * index) & kDigitMask] : kPadding;
        }
    }
    return length;
}

size_t base64_decode(std::string_view text, std::span<char> out) {
    size_t count = 0;
    int place = 0;  // in the group of four
    uint32_t previous = 0;
    for (const char c : text) {
        const uint8_t value = digit_value(c);
        // Padding counts only in the third or fourth place; elsewhere '=' is skipped like any
        // foreign character.
        const bool pads = c == kPadding && place >= 2;
        if (value == kNoDigit && !pads) continue;
        if (!pads && place > 0) {
            // Two digits hold 12 bits, and the shift of 4, 2 or 0 for places 1, 2 and 3 brings the
            // finished byte to the bottom. For "TQ", (19 << 6 | 16) >> 4 is 0x4D.
            if (count < out.size()) out[count] = static_cast<char>((previous << 6 | value) >> (6 - 2 * place));
            ++count;
        }
        previous = pads ? 0 : value;
        place = (place + 1) % 4;
    }
    return count;
}

std::string base64_encode_alloc(std::string_view bytes) {
    std::string text(base64_length(bytes.size()), '\0');
    base64_encode(bytes, text);
    return text;
}

std::string base64_decode_alloc(std::string_view text) {
    text = up_to_nul(text);
    std::string bytes;
    // One to three characters left after the last whole group are ignored.
    for (size_t at = 0; at + 4 <= text.size(); at += 4) {
        uint32_t group = 0;
        for (const char c : text.substr(at, 4)) group = group << 6 | (c == kPadding ? 0 : digit_value(c) & kDigitMask);
        for (const int shift : {16, 8, 0}) bytes += static_cast<char>(group >> shift);
    }

    const size_t first = text.find(kPadding);
    const size_t padding = first == text.npos ? 0 : text.substr(first).starts_with("==") ? 2 : 1;
    // Padding was decoded as zeros, so "TQ==" has made three bytes, of which two go. The minimum
    // covers text too short for a group.
    bytes.erase(bytes.size() - std::min(padding, bytes.size()));
    return bytes;
}

}  // namespace tarv
