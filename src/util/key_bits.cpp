#include "util/key_bits.h"

#include <algorithm>
#include <bit>

#include "util/lookup_keys.h"

namespace tarv {
namespace {

int bit(const KeyDigits& digits, size_t position) {
    const size_t digit = position / 5;
    return digit < digits.size() ? (digits[digit] >> (position % 5)) & 1 : 0;
}

void trim(KeyDigits& digits) {
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
}

/// The bits from `from` up to `to` (excluded) as a number.
KeyDigits bit_range(const KeyDigits& digits, size_t from, size_t to) {
    KeyDigits out((to > from ? to - from : 0) / 5 + 1, 0);
    for (size_t i = from; i < to; ++i)
        out[(i - from) / 5] = static_cast<uint8_t>(out[(i - from) / 5] | bit(digits, i) << ((i - from) % 5));
    trim(out);
    return out;
}

uint8_t bit_order(uint8_t digit) {
    uint8_t reversed = 0;
    for (int b = 0; b < 5; ++b) reversed = static_cast<uint8_t>(reversed | ((digit >> b) & 1) << (4 - b));
    return static_cast<uint8_t>(reversed + 1);
}

/// a + b x 2^shift.
KeyDigits add_shifted(const KeyDigits& a, const KeyDigits& b, size_t shift) {
    const size_t bits = std::max(5 * a.size(), 5 * b.size() + shift) + 1;
    KeyDigits out(bits / 5 + 1, 0);
    int carry = 0;
    for (size_t i = 0; i < bits; ++i) {
        const int sum = bit(a, i) + (i >= shift ? bit(b, i - shift) : 0) + carry;
        out[i / 5] = static_cast<uint8_t>(out[i / 5] | (sum & 1) << (i % 5));
        carry = sum >> 1;
    }
    trim(out);
    return out;
}

}  // namespace

std::optional<KeyDigits> key_digits(std::string_view key) {
    key = key.substr(0, std::min(key.find('\0'), key.find(' ')));
    KeyDigits digits;
    digits.reserve(key.size());
    for (const char c : key) {
        if ((static_cast<uint8_t>(c) & 0xE0) != kLookupKeyZero) return std::nullopt;
        digits.push_back(static_cast<uint8_t>(c & 0x1F));
    }
    trim(digits);
    return digits;
}

std::string key_text(const KeyDigits& digits) {
    std::string text(digits.size(), kLookupKeyZero);
    for (size_t i = 0; i < digits.size(); ++i) text[i] = static_cast<char>(kLookupKeyZero + digits[i]);
    return text;
}

int bitstream_top_bit(const KeyDigits& digits, int bit_count) {
    for (int i = bit_count - 1; i >= 0; --i) {
        if (bit(digits, static_cast<size_t>(i))) return i;
    }
    return 0;
}

KeySplit bitstream_split(const KeyDigits& key, int head_bits) {
    const size_t h = static_cast<size_t>(std::max(head_bits, 0));
    return {bit_range(key, 0, h), key_part(bit_range(key, h, std::max(5 * key.size(), h)))};
}

uint32_t bitstream_divide(KeyDigits& digits, uint32_t divisor) {
    uint64_t carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        carry = carry * 32 + digits[i];
        digits[i] = static_cast<uint8_t>(carry / divisor);
        carry %= divisor;
    }
    trim(digits);
    return static_cast<uint32_t>(carry);
}

namespace {

KeyStepClock step_clock;

/// Tells the clock, if there is one, of a step from its start to its end.
class TimedStep {
public:
    explicit TimedStep(KeyStep step) : step_(step) {
        if (step_clock.begin) step_clock.begin(step_);
    }
    ~TimedStep() {
        if (step_clock.end) step_clock.end(step_);
    }
    TimedStep(const TimedStep&) = delete;
    TimedStep& operator=(const TimedStep&) = delete;

private:
    KeyStep step_;
};

}  // namespace

void bitstream_set_clock(KeyStepClock clock) {
    step_clock = clock;
}

KeyDivision bitstream_divmod(const KeyDigits& key, int head_bits, uint32_t divisor) {
    KeySplit split = [&] {
        const TimedStep timed(KeyStep::kSplit);
        return bitstream_split(key, head_bits);
    }();
    KeyDivision division;
    {
        const TimedStep timed(KeyStep::kDivision);
        division.remainder = bitstream_divide(split.head, divisor);
    }
    division.quotient = std::move(split.head);
    division.tail = std::move(split.tail);
    return division;
}

std::string key_part(const KeyDigits& number) {
    std::string part;
    const size_t bits = 5 * number.size();
    for (size_t from = 0; from < bits; from += 7) {
        int group = 0;
        for (int b = 0; b < 7; ++b) group |= bit(number, from + b) << b;
        part += static_cast<char>(group);
    }
    while (!part.empty() && part.back() == 0) part.pop_back();
    if (part.empty()) part += '\0';
    part.back() = static_cast<char>(part.back() | 0x80);
    return part;
}

std::optional<KeyDigits> read_key_part(std::string_view& cursor) {
    KeyDigits number;
    size_t position = 0;
    for (size_t i = 0;; ++i) {
        if (i >= cursor.size() || i >= kKeyPartMaxLength) return std::nullopt;
        const auto byte = static_cast<uint8_t>(cursor[i]);
        for (int b = 0; b < 7; ++b, ++position) {
            if (number.size() <= position / 5) number.push_back(0);
            number[position / 5] = static_cast<uint8_t>(number[position / 5] | ((byte >> b) & 1) << (position % 5));
        }
        if (byte & 0x80) {
            cursor.remove_prefix(i + 1);
            trim(number);
            return number;
        }
    }
}

std::optional<KeyDigits> bitstream_join(const KeyDigits& quotient, uint32_t divisor, uint32_t remainder, int head_bits,
                                        std::string_view& cursor) {
    KeyDigits value;
    uint64_t carry = remainder;
    for (const uint8_t digit : quotient) {
        carry += static_cast<uint64_t>(digit) * divisor;
        value.push_back(static_cast<uint8_t>(carry & 31));
        carry >>= 5;
    }
    for (; carry != 0; carry >>= 5) value.push_back(static_cast<uint8_t>(carry & 31));
    trim(value);
    const std::optional<KeyDigits> tail = read_key_part(cursor);
    if (!tail || head_bits < 0 || static_cast<size_t>(head_bits) > 5 * kKeyMaxDigits) return std::nullopt;
    KeyDigits key = add_shifted(value, *tail, static_cast<size_t>(head_bits));
    if (key.size() > kKeyMaxDigits) return std::nullopt;
    return key;
}

int bitstream_compare(const KeyDigits& a, const KeyDigits& b) {
    const size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const int x = i < a.size() ? bit_order(a[i]) : 0;
        const int y = i < b.size() ? bit_order(b[i]) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int bitstream_first_difference(const KeyDigits& a, const KeyDigits& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<int>(5 * i) + 1 + std::countr_zero(static_cast<unsigned>(a[i] ^ b[i]));
    }
    const KeyDigits& longer = a.size() > b.size() ? a : b;
    for (size_t i = common; i < longer.size(); ++i) {
        if (longer[i] != 0) return static_cast<int>(5 * i) + 1 + std::countr_zero(static_cast<unsigned>(longer[i]));
    }
    return 0;
}

}  // namespace tarv
