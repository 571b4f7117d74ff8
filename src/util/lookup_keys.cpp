#include "util/lookup_keys.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace tarv {
namespace {

// The 32 characters most frequent in label codes get the codes that fit in one digit; the next 32 follow. Labels
// made of the first ones only leave the upper bit planes empty, and so give short keys.
constexpr std::string_view kAlphabet =
    "_0123456789etaoinsrlcdpmubgfhywk"
    "jqvxzABCDEFGHIJKLMNOPQRSTUVWXYZ.";
static_assert(kAlphabet.size() == 64);

// x^6 + x + 1, lowest coefficient first. The scrambling divides by it and the unhash multiplies by it again.
constexpr std::array<uint8_t, 7> kPolynomial = {1, 1, 0, 0, 0, 0, 1};

constexpr size_t kMaxBytes = kLabelCodeMaxLength + 1;
constexpr size_t kBitRoom = 5 * kLookupKeyMaxLength + 5;

struct CodeTables {
    std::array<uint8_t, 256> code{};
    std::array<uint8_t, 256> character{};
};

CodeTables build_code_tables() {
    CodeTables tables;
    std::array<bool, 256> placed{};
    for (size_t code = 0; code < kAlphabet.size(); ++code) {
        const auto byte = static_cast<uint8_t>(kAlphabet[code]);
        tables.code[byte] = static_cast<uint8_t>(code);
        placed[byte] = true;
    }
    for (int byte = 128; byte < 256; ++byte) {
        tables.code[byte] = static_cast<uint8_t>(byte);
        placed[byte] = true;
    }
    int next = 127;
    for (int byte = 127; byte >= 0; --byte) {
        if (!placed[byte]) tables.code[byte] = static_cast<uint8_t>(next--);
    }
    for (int byte = 0; byte < 256; ++byte) tables.character[tables.code[byte]] = static_cast<uint8_t>(byte);
    return tables;
}

const CodeTables& code_tables() {
    static const CodeTables tables = build_code_tables();
    return tables;
}

using Bits = std::array<uint8_t, kBitRoom>;

/// The highest set bit below `limit`, or -1.
int highest_bit(const Bits& bits, int limit) {
    for (int i = limit - 1; i >= 0; --i) {
        if (bits[i]) return i;
    }
    return -1;
}

/// Divides the bits from s - 6 up to the marker by the polynomial: the quotient goes from s up, the remainder below.
void scramble(Bits& bits, int s, int marker) {
    const int length = marker - s + 7;
    std::array<uint8_t, kBitRoom> dividend{}, quotient{};
    std::copy_n(bits.begin() + s - 6, length, dividend.begin());
    for (int j = length - 1; j >= 6; --j) {
        if (!dividend[j]) continue;
        quotient[j - 6] = 1;
        for (int t = 0; t < 7; ++t) dividend[j - 6 + t] ^= kPolynomial[t];
    }
    std::copy_n(dividend.begin(), 6, bits.begin() + s - 6);
    std::copy_n(quotient.begin(), length - 6, bits.begin() + s);
}

void unscramble(Bits& bits, int s, int marker) {
    const int quotient_length = marker - s + 1;
    std::array<uint8_t, kBitRoom> product{};
    for (int i = 0; i < quotient_length; ++i) {
        if (!bits[s + i]) continue;
        for (int t = 0; t < 7; ++t) product[i + t] ^= kPolynomial[t];
    }
    for (int t = 0; t < 6; ++t) product[t] ^= bits[s - 6 + t];
    std::copy_n(product.begin(), quotient_length + 6, bits.begin() + s - 6);
}

std::string_view usable_label(std::string_view label_code) {
    label_code = label_code.substr(0, std::min(label_code.find('\0'), kLabelCodeMaxLength));
    while (!label_code.empty() && label_code.back() == ' ') label_code.remove_suffix(1);
    return label_code;
}

std::string_view usable_key(std::string_view key) {
    return key.substr(0, std::min({key.find('\0'), key.find(' '), kLookupKeyMaxLength}));
}

std::string hash(std::string_view label_code, uint32_t context) {
    const std::string_view label = usable_label(label_code);
    const size_t length = label.size();
    const size_t count = length + 1;
    std::array<uint8_t, kMaxBytes> bytes{};
    bool all_zero = (context & 0xFF) == 0;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = lookupkey_char_code(static_cast<uint8_t>(label[length - 1 - i]));
        all_zero = all_zero && bytes[i] == 0;
    }
    bytes[length] = static_cast<uint8_t>(context);
    if (all_zero) bytes[0] = lookupkey_char_code(0);

    Bits bits{};
    bitplanes_spread({bytes.data(), count}, {bits.data(), 8 * count});
    const int top = std::max(highest_bit(bits, static_cast<int>(8 * count)), 0);
    const int marker = top + static_cast<int>(count) - top / 8;
    bits[marker] = 1;
    for (int s = 6; s <= marker; s += 6) scramble(bits, s, marker);

    std::string key(marker / 5 + 1, kLookupKeyZero);
    for (int i = 0; i <= marker; ++i) key[i / 5] = static_cast<char>(key[i / 5] | bits[i] << (i % 5));
    return key;
}

std::optional<LabelIdentity> unhash(std::string_view key) {
    Bits bits{};
    for (size_t u = 0; u < key.size(); ++u) {
        const auto unit = static_cast<uint8_t>(key[u]);
        if ((unit & 0xE0) != kLookupKeyZero) return std::nullopt;
        for (int b = 0; b < 5; ++b) bits[5 * u + b] = (unit >> b) & 1;
    }
    const int marker = highest_bit(bits, static_cast<int>(5 * key.size()));
    if (marker < 0) return std::nullopt;
    for (int s = marker / 6 * 6; s >= 6; s -= 6) unscramble(bits, s, marker);
    const int top = std::max(highest_bit(bits, marker), 0);
    const int count = top / 8 + marker - top;
    if (count < 1 || count > static_cast<int>(kMaxBytes)) return std::nullopt;
    bits[marker] = 0;

    std::array<uint8_t, kMaxBytes> bytes{};
    bitplanes_gather({bits.data(), 8 * static_cast<size_t>(count)}, {bytes.data(), static_cast<size_t>(count)});
    if (bytes[0] == lookupkey_char_code(0)) bytes[0] = 0;
    LabelIdentity identity;
    identity.context = bytes[count - 1];
    for (int i = count - 2; i >= 0; --i) identity.label_code += static_cast<char>(lookupkey_code_char(bytes[i]));
    return identity;
}

}  // namespace

uint8_t lookupkey_char_code(uint8_t byte) {
    return code_tables().code[byte];
}

uint8_t lookupkey_code_char(uint8_t code) {
    return code_tables().character[code];
}

void bitplanes_spread(std::span<const uint8_t> bytes, std::span<uint8_t> bits) {
    const size_t count = bytes.size();
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 5; ++b) bits[5 * i + b] = (bytes[i] >> b) & 1;
        for (int plane = 5; plane < 8; ++plane) bits[plane * count + i] = (bytes[i] >> plane) & 1;
    }
}

void bitplanes_gather(std::span<const uint8_t> bits, std::span<uint8_t> bytes) {
    const size_t count = bytes.size();
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        for (int b = 0; b < 5; ++b) byte = static_cast<uint8_t>(byte | bits[5 * i + b] << b);
        for (int plane = 5; plane < 8; ++plane) byte = static_cast<uint8_t>(byte | bits[plane * count + i] << plane);
        bytes[i] = byte;
    }
}

std::string label_lookupkey_hash(std::string_view label_code, uint32_t context, bool self_check) {
    std::string key = hash(label_code, context);
    if (!self_check) return key;
    const LabelIdentity back = label_lookupkey_unhash(key);
    const std::string label(usable_label(label_code));
    if (back.label_code != label || back.context != (context & 0xFF)) {
        std::fprintf(stderr,
                     "ERROR:\naLabelcode: %s, aContextcode: %u\noLookupkey: %s\nlLabelcode: %s, lContextcode: %u\n",
                     label.c_str(), context, key.c_str(), back.label_code.c_str(), back.context);
    }
    return key;
}

LabelIdentity label_lookupkey_unhash(std::string_view key) {
    key = usable_key(key);
    const std::optional<LabelIdentity> identity = unhash(key);
    // Only a key that its own label gives back is a label's key.
    if (!identity || hash(identity->label_code, identity->context) != key) return {};
    return *identity;
}

}  // namespace tarv
