/*
 * Decides which of two lines comes first, by the keys in turn and then by the whole line.
 * prepare() finds where each key lies and stores pointers into the line; compare() hands these
 * spans to compare_keys(), which chooses between numbers, the collating order, plain characters
 * and characters with some passed over. The constructor copies the weights and lower-case forms of
 * single bytes for later lookups. The settings are held by reference and must outlive the object.
 */
#include "programs/sort/line_order.h"

#include <string>
#include <vector>

#include "text/case.h"
#include "text/collation.h"
#include "text/store_mode.h"

namespace tarv {
namespace {

constexpr uint8_t kBlank = 1, kDigit = 2, kPrintable = 4, kDictionary = 8, kUpper = 16;
constexpr uint8_t kMultibyteLead = 0x9B;

// The ranges overlap and mark() only adds bits: a space ends as kBlank + kDictionary + kPrintable
// = 1 + 8 + 4 = 13.
constexpr std::array<uint8_t, 256> character_classes() {
    std::array<uint8_t, 256> classes{};
    const auto mark = [&](int from, int to, uint8_t bits) {
        for (int c = from; c <= to; ++c) classes[c] |= bits;
    };
    for (const int c : {0x09, 0x20, 0x9F}) mark(c, c, kBlank | kDictionary);
    mark(0x30, 0x39, kDigit | kDictionary);
    mark(0x20, 0x7E, kPrintable);
    mark(0x9F, 0xFE, kPrintable);
    mark(0x41, 0x5A, kDictionary | kUpper);
    mark(0x61, 0x7A, kDictionary);
    mark(0xBF, 0xD5, kDictionary | kUpper);
    mark(0xD6, 0xDD, kUpper);
    mark(0xD7, 0xF5, kDictionary);
    mark(0xF7, 0xFE, kDictionary);
    classes[0xD6] &= static_cast<uint8_t>(~kUpper);
    return classes;
}
constexpr std::array<uint8_t, 256> kClasses = character_classes();

bool has_class(uint32_t c, uint8_t bits) {
    return c < 256 && (kClasses[c] & bits) != 0;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

/// The character at `at`, or a newline at the key's end; `length` is its bytes.
uint32_t character_at(const char* at, const char* end, int& length) {
    // Length 0 keeps a caller that steps by it at the end, where the newline makes a key that ends
    // compare like a line that ends.
    if (at >= end) {
        length = 0;
        return '\n';
    }
    const auto byte = static_cast<uint8_t>(*at);
    // A lead byte with fewer than three bytes after it in the key counts as a single character.
    if (byte == kMultibyteLead && end - at >= 4) {
        length = 4;
        return uint32_t{byte} << 24 | uint32_t{static_cast<uint8_t>(at[1])} << 16 |
               uint32_t{static_cast<uint8_t>(at[2])} << 8 | static_cast<uint8_t>(at[3]);
    }
    length = 1;
    return byte;
}

bool is_digit_at(const char* at, const char* end) {
    return at < end && *at >= '0' && *at <= '9';
}

}  // namespace

LineOrder::LineOrder(const SortSettings& settings) : settings_(settings), collating_(TSSis_utft()) {
    for (uint32_t c = 0; c < 256; ++c) {
        weights_[c] = TSSwc_weight(c);
        const tss_char lower = TSSwc_tolower(c);
        // The table holds bytes, so a lower-case form of 0 or above 255 leaves the character as it
        // is.
        lower_[c] = static_cast<uint8_t>(lower != 0 && lower < 256 ? lower : c);
    }
}

int LineOrder::compare_characters(uint32_t a, uint32_t b) const {
    if (a < 256 && b < 256) return weights_[a] < weights_[b] ? -1 : weights_[a] > weights_[b];
    return TSSwc_charcmp(a, b);
}

// Gives the start of the next field, or null when the line has none. With a separator, just one is
// passed, so two in a row enclose an empty field. Without one, a field ends after the blanks that
// follow it, and leading blanks make an empty first field.
const char* LineOrder::skip_field(const char* at, const char* newline) const {
    if (settings_.separator != 0) {
        while (at < newline && *at != settings_.separator) ++at;
        return at < newline ? at + 1 : nullptr;
    }
    while (at < newline && !has_class(static_cast<uint8_t>(*at), kBlank)) ++at;
    while (at < newline && has_class(static_cast<uint8_t>(*at), kBlank)) ++at;
    return at < newline ? at : nullptr;
}

// The line must end in its newline. With the separator ':', start field 1, end field 2 and no
// offsets, the line a:bc:d gives the span bc: because the end is where field 2 starts.
void LineOrder::find_key(const SortKey& key, std::string_view line, KeySpan& span) const {
    const char* begin = line.data();
    const char* newline = begin + line.size() - 1;
    const char* start = begin;
    const char* end = nullptr;
    for (int i = 0; i < key.start_field && start; ++i) start = skip_field(start, newline);
    if (!start) {
        // A line with too few fields is keyed from its own start to its newline; the start offset
        // still counts.
        start = begin;
    } else if (key.end_field >= 0) {
        end = start;
        for (int i = key.start_field; i < key.end_field && end; ++i) end = skip_field(end, newline);
    }
    span.at = newline - start > key.start_offset ? start + key.start_offset : newline;
    span.end = end && newline - end > key.end_offset ? end + key.end_offset : newline;
    if (span.end < span.at) span.end = span.at;
}

int LineOrder::compare_plain(KeySpan a, KeySpan b) const {
    const char* p = a.at;
    const char* q = b.at;
    while (true) {
        // The key that ends first comes first: a alone at its end gives 0 - 1 = -1, and both at
        // their ends give 0.
        if (p >= a.end || q >= b.end) return (q >= b.end) - (p >= a.end);
        // Equal bytes need no weights, but a lead byte must take its other three with it.
        if (*p == *q && static_cast<uint8_t>(*p) != kMultibyteLead) {
            ++p;
            ++q;
            continue;
        }
        int length_a, length_b;
        const uint32_t x = character_at(p, a.end, length_a);
        const uint32_t y = character_at(q, b.end, length_b);
        if (const int order = compare_characters(x, y)) return order;
        p += length_a;
        q += length_b;
    }
}

// Compares the digits as text without converting them, so long numbers lose no digits.
int LineOrder::compare_numbers(KeySpan a, KeySpan b) const {
    const char *p = a.at, *q = b.at;
    const auto at = [](const char* position, const char* end) { return position < end ? *position : '\n'; };
    while (p < a.end && has_class(static_cast<uint8_t>(*p), kBlank)) ++p;
    while (q < b.end && has_class(static_cast<uint8_t>(*q), kBlank)) ++q;
    const bool negative_a = at(p, a.end) == '-', negative_b = at(q, b.end) == '-';
    if (at(p, a.end) == '-' || at(p, a.end) == '+') ++p;
    if (at(q, b.end) == '-' || at(q, b.end) == '+') ++q;
    if (negative_a != negative_b) return negative_a ? -1 : 1;
    while (at(p, a.end) == '0') ++p;
    while (at(q, b.end) == '0') ++q;
    while (is_digit_at(p, a.end) && is_digit_at(q, b.end) && *p == *q) {
        ++p;
        ++q;
    }
    int order = 0;
    const bool digit_a = is_digit_at(p, a.end), digit_b = is_digit_at(q, b.end);
    if (at(p, a.end) == '.' && at(q, b.end) == '.') {
        // Digits after a point are compared from the left, so 1.25 comes before 1.3. Further
        // points go on the same way, and 1.2.10 comes before 1.2.3.
        do {
            ++p;
            ++q;
            while (is_digit_at(p, a.end) && is_digit_at(q, b.end) && *p == *q) {
                ++p;
                ++q;
            }
            const bool more_a = is_digit_at(p, a.end), more_b = is_digit_at(q, b.end);
            order = more_a && more_b ? *p - *q : more_a - more_b;
        } while (order == 0 && at(p, a.end) == '.' && at(q, b.end) == '.');
    } else if (at(p, a.end) == '.') {
        order = digit_b ? -1 : 1;
    } else if (at(q, b.end) == '.') {
        order = digit_a ? 1 : -1;
    } else if (digit_a && digit_b) {
        const char *r = p, *s = q;
        while (is_digit_at(r, a.end)) ++r;
        while (is_digit_at(s, b.end)) ++s;
        // Without leading zeros the longer rest is the larger number: 129 against 13 leaves 29
        // against 3, two digits to one. Equal lengths go by the first digit that differs.
        order = (r - p) != (s - q) ? static_cast<int>((r - p) - (s - q)) : *p - *q;
    } else {
        order = digit_a - digit_b;
    }
    return negative_a ? -sign(order) : sign(order);
}

// The spans come by value, so moving their starts leaves the prepared ones alone. Numeric goes
// before the collating order, and neither looks at the dictionary or ignore setting.
int LineOrder::compare_keys(KeySpan a, KeySpan b, const SortKey& key) const {
    if (key.blanks) {
        while (a.at < a.end && has_class(static_cast<uint8_t>(*a.at), kBlank)) ++a.at;
        while (b.at < b.end && has_class(static_cast<uint8_t>(*b.at), kBlank)) ++b.at;
    }
    if (key.numeric) return compare_numbers(a, b);
    if (collating_) {
        const std::string x = std::string(a.at, a.end) + '\n', y = std::string(b.at, b.end) + '\n';
        return sign(key.fold ? TSSmbs_casecmp_nullsafe(x, y, TextOrder::kCollating)
                             : TSSmbs_cmp_nullsafe(x, y, TextOrder::kCollating));
    }
    if (!key.dictionary && !key.ignore && !key.fold) return compare_plain(a, b);

    // Single-byte characters that the key passes over: those outside the printable or the dictionary class.
    const auto unwanted = [&](uint32_t c) {
        return c < 256 && c != kMultibyteLead && c != '\n' &&
               ((key.ignore && !has_class(c, kPrintable)) || (key.dictionary && !has_class(c, kDictionary)));
    };
    const auto skip_unwanted = [&](KeySpan& span) {
        while (span.at < span.end && unwanted(static_cast<uint8_t>(*span.at))) ++span.at;
    };
    while (true) {
        int length_a, length_b;
        const uint32_t x = character_at(a.at, a.end, length_a);
        const uint32_t y = character_at(b.at, b.end, length_b);
        if (compare_characters(x, y) == 0) {
            if (x == '\n') return 0;
            a.at += length_a;
            b.at += length_b;
            continue;
        }
        if (x == '\n') return -1;
        if (y == '\n') return 1;
        // Passed over only where the keys differ. Under the dictionary setting, a-b against ab
        // meets '-' against b, drops the '-' and ends equal.
        if (unwanted(x)) {
            skip_unwanted(a);
            continue;
        }
        if (unwanted(y)) {
            skip_unwanted(b);
            continue;
        }
        if (key.fold) {
            const uint32_t fx = has_class(x, kUpper) ? lower_[x] : x;
            const uint32_t fy = has_class(y, kUpper) ? lower_[y] : y;
            const int order = compare_characters(fx, fy);
            if (order != 0) return order;
            a.at += length_a;
            b.at += length_b;
            continue;
        }
        return compare_characters(x, y);
    }
}

// The spans point into the line, so they hold only while its bytes stay in place.
void LineOrder::prepare(std::string_view line, KeySpan* spans) const {
    for (size_t k = 0; k < settings_.keys.size(); ++k) find_key(settings_.keys[k], line, spans[k]);
}

int LineOrder::compare(std::string_view a, const KeySpan* keys_a, std::string_view b, const KeySpan* keys_b) const {
    for (size_t k = 0; k < settings_.keys.size(); ++k) {
        const SortKey& key = settings_.keys[k];
        if (const int order = compare_keys(keys_a[k], keys_b[k], key)) return key.reverse ? -order : order;
    }
    const KeySpan whole_a{a.data(), a.data() + a.size() - 1}, whole_b{b.data(), b.data() + b.size() - 1};
    // Reached when no key decides. A result of 0 means equal under the global settings too, which
    // need not mean the same bytes.
    const int order = compare_keys(whole_a, whole_b, settings_.global);
    return settings_.global.reverse ? -order : order;
}

int LineOrder::compare(std::string_view a, std::string_view b) const {
    KeySpan local[32];
    std::vector<KeySpan> more;
    KeySpan* spans = local;
    // For up to 16 keys the spans of both lines fit in the local array, first those of a, then
    // those of b.
    if (2 * key_count() > std::size(local)) {
        more.resize(2 * key_count());
        spans = more.data();
    }
    prepare(a, spans);
    prepare(b, spans + key_count());
    return compare(a, spans, b, spans + key_count());
}

}  // namespace tarv
