#include "util/hex.h"

#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

}  // namespace

std::string hex_encode(std::string_view bytes) {
    std::string digits;
    digits.reserve(2 * bytes.size());
    for (const unsigned char byte : bytes) {
        digits += kDigits[byte >> 4];
        digits += kDigits[byte & 15];
    }
    return digits;
}

std::optional<std::string> hex_decode(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t at = 0; at < digits.size(); at += 2) {
        const int high = hex_digit_value(to_upper(digits[at])), low = hex_digit_value(to_upper(digits[at + 1]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

bool al_hex_to_bytes(std::span<char> out, std::string_view digits) {
    for (size_t at = 0; at < digits.size() && at / 2 < out.size(); at += 2) {
        const int high = hex_digit_value(to_upper(digits[at]));
        const int low = at + 1 < digits.size() ? hex_digit_value(to_upper(digits[at + 1])) : 0;
        if (high < 0 || low < 0) return false;
        out[at / 2] = static_cast<char>(high << 4 | low);
    }
    return true;
}

int hex_digit_value(char digit) {
    const size_t value = kDigits.find(digit);
    return value == kDigits.npos ? -1 : static_cast<int>(value);
}

}  // namespace tarv
