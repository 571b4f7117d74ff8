#include "driver/framework/query/posix_patterns.h"

#include "driver/framework/sql/operands.h"

namespace tarv::driver {
namespace {

constexpr size_t kNone = std::string_view::npos;

/// What either dialect reads as more than the character itself.
constexpr std::string_view kSpecial = ".[]()*{}^$\\+?|";

/// A character of the internal encoding above U+FFFF takes four bytes, of which this is the first.
constexpr unsigned char kFourByteLead = 0x9B;

/// The bytes of the character at `at`: 1, or 4 for a four-byte character; 0 when it runs past the end.
size_t character_length(std::string_view pattern, size_t at) {
    if (static_cast<unsigned char>(pattern[at]) != kFourByteLead) return 1;
    return at + 4 <= pattern.size() ? 4 : 0;
}

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

/// A member that both read as itself inside brackets; '\' escapes in the one and not in the other, and '[' opens a
/// class in the other.
bool is_plain_member(char c) {
    return c != '\\' && c != '[' && c != '\n' && c != '\0';
}

/// The position behind the ']' of the bracket expression that opens at `at`, or kNone.
size_t bracket_end(std::string_view pattern, size_t at) {
    size_t i = at + 1;
    if (i < pattern.size() && pattern[i] == '^') ++i;
    const size_t first = i;
    int range_start = -1;  // the member before, when a range may start from it
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == ']' && i > first) return i + 1;
        if (!is_plain_member(c)) return kNone;
        const size_t length = character_length(pattern, i);
        if (length == 0) return kNone;
        if (c == '-' && i > first && i + 1 < pattern.size() && pattern[i + 1] != ']') {
            // Both compare the ends of a range by their codes; only plain ASCII ends mean the same codes in both.
            const char end = pattern[i + 1];
            if (range_start < 0 || !is_ascii(end) || !is_plain_member(end) || end < range_start) return kNone;
            range_start = -1;
            i += 2;
            continue;
        }
        range_start = length == 1 && is_ascii(c) ? c : -1;
        i += length;
    }
    return kNone;
}

/// Reads up to three digits of a repeat count below 255, which the query language takes for no upper limit.
size_t read_count(std::string_view pattern, size_t& at, int& count) {
    const size_t start = at;
    count = 0;
    while (at < pattern.size() && at - start < 3 && pattern[at] >= '0' && pattern[at] <= '9') {
        count = count * 10 + (pattern[at++] - '0');
    }
    return at > start && count < 255 ? at : kNone;
}

/// The position behind the '}' of the repeat count that opens at `at`: {m}, {m,} or {m,n}; kNone for any other.
size_t repeat_end(std::string_view pattern, size_t at) {
    size_t i = at + 1;
    int least = 0, most = 0;
    if (read_count(pattern, i, least) == kNone || i >= pattern.size()) return kNone;
    if (pattern[i] == ',') {
        ++i;
        if (i < pattern.size() && pattern[i] != '}' && (read_count(pattern, i, most) == kNone || most < least)) {
            return kNone;
        }
    }
    return i < pattern.size() && pattern[i] == '}' ? i + 1 : kNone;
}

}  // namespace

bool qp_reads_as_posix_pattern(std::string_view pattern) {
    if (pattern.empty()) return false;
    bool repeatable = false;  // an item stands before, which '*' or a count may repeat
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '*' || c == '{') {
            if (!repeatable) return false;
            i = c == '*' ? i + 1 : repeat_end(pattern, i);
            if (i == kNone) return false;
            repeatable = false;
            continue;
        }
        if (c == '[') {
            i = bracket_end(pattern, i);
            if (i == kNone) return false;
        } else if (c == '\\') {
            if (i + 1 >= pattern.size() || kSpecial.find(pattern[i + 1]) == kNone) return false;
            i += 2;
        } else if (c == '.') {
            ++i;
        } else {
            const size_t length = character_length(pattern, i);
            if (length == 0 || c == '\n' || c == '\0' || kSpecial.find(c) != kNone) return false;
            i += length;
        }
        repeatable = true;
    }
    return true;
}

void qp_mark_posix_pattern(qp_operand& operand, std::string_view pattern, PatternAnchors anchors) {
    if (anchors == PatternAnchors::kWithin) {
        if (!pattern.starts_with('^') || !pattern.ends_with('$')) return;
        pattern = pattern.substr(1, pattern.size() - 2);
    }
    if (qp_reads_as_posix_pattern(pattern)) operand.marks |= kMarkPosixPattern;
}

}  // namespace tarv::driver
