/*
 * Converts a Guid to its braced text and back, reading each dash-separated group as one number and
 * splitting the last two groups into bytes, high byte first.
 */
#include <cstdio>

#include "console/host.h"

namespace tarv::console {

std::string to_string(const Guid& guid) {
    // The text takes 38 characters and a terminating null, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return text;
}

namespace {

// Empty text gives 0, and past 16 digits the highest bits would be shifted out; parse_guid checks
// the length first and passes at most 12.
std::optional<uint64_t> hex_digits(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

std::optional<Guid> parse_guid(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    // The length is tested first, which keeps the dash lookups inside the text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    auto first = hex_digits(text.substr(0, 8));
    auto second = hex_digits(text.substr(9, 4));
    auto third = hex_digits(text.substr(14, 4));
    auto fourth = hex_digits(text.substr(19, 4));
    auto last = hex_digits(text.substr(24, 12));
    if (!first || !second || !third || !fourth || !last) return std::nullopt;
    Guid guid{static_cast<uint32_t>(*first), static_cast<uint16_t>(*second), static_cast<uint16_t>(*third), {}};
    guid.data4[0] = static_cast<uint8_t>(*fourth >> 8);
    guid.data4[1] = static_cast<uint8_t>(*fourth);
    // The shifts run from 40 down to 0, so 00805FF98CCF is stored as 0x00, 0x80, 0x5F and on to
    // 0xCF.
    for (int i = 0; i < 6; ++i) guid.data4[2 + i] = static_cast<uint8_t>(*last >> (8 * (5 - i)));
    return guid;
}

}  // namespace tarv::console
