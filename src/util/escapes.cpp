/*
 * Turns escaped text into bytes and back, and key descriptions into key codes. Decoding copies
 * plain runs whole and stops at a backslash, a caret or a multibyte lead, while encoding goes
 * character by character. Both directions share one pair of letter tables, and the numeric escapes
 * of texts and keys share one number reader with different digit limits.
 */
#include "util/escapes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "util/hex.h"
#include "util/multibyte.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr int kControlMask = 0x1f;
// The bytes that al_unescape does not copy as they come: a multibyte character goes whole, or not at all at the end.
constexpr char kUnescapeStops[] = {'\\', '^', kMultibyteLead};

constexpr bool is_unescape_stop(char c) {
    return std::ranges::find(kUnescapeStops, c) != std::end(kUnescapeStops);
}

/// Where the first of the stops stands, or the end. The message tables of every start are unescaped, so in a longer
/// text each stop is looked for in the whole run at once; a word of a few bytes is looked through byte by byte.
size_t next_unescape_stop(std::string_view text) {
    constexpr size_t kShortText = 16;
    if (text.size() < kShortText) return std::ranges::find_if(text, is_unescape_stop) - text.begin();
    size_t stop = text.size();
    for (const char c : kUnescapeStops) {
        // The search runs only up to the best stop so far, so whatever it finds is earlier and may
        // replace it.
        if (const void* found = std::memchr(text.data(), c, stop)) stop = static_cast<const char*>(found) - text.data();
    }
    return stop;
}

// The two strings are matched by position, so a letter and its character must be added at the same
// index: n and the newline both stand at 3.
constexpr std::string_view kEscapeLetters = "befnrstv";
constexpr std::string_view kEscapedCharacters = "\b\033\f\n\r \t\v";

constexpr int kAltKeys = 2048;
// The ranges touch: f1 to f20 give 1024 to 1043, and F1 to F20 give 1044 to 1063. A higher
// kLastFunctionKey would make them overlap.
constexpr int kFunctionKeys = 1023;
constexpr int kShiftedFunctionKeys = 1043;
constexpr int kLastFunctionKey = 20;

struct DigitLimits {
    int hex;
    int octal;  // with the leading 0
    int decimal;
};

// Stops at the first character that is no digit of the radix and leaves it in `text`. No digits at
// all give 0, the same as a written zero.
int read_digits(std::string_view& text, int max_digits, int radix) {
    unsigned value = 0;
    for (; max_digits > 0 && !text.empty(); --max_digits) {
        const int digit = hex_digit_value(to_upper(text.front()));
        if (digit < 0 || digit >= radix) break;
        value = value * radix + digit;
        text.remove_prefix(1);
    }
    return static_cast<int>(value);
}

int read_number(std::string_view& text, DigitLimits limits) {
    // The prefix has to be looked for before the octal case, which a leading 0 also selects.
    if (starts_with_ignoring_case(text, "0x")) {
        text.remove_prefix(2);
        return al_read_hex(text, limits.hex);
    }
    return text.starts_with('0') ? al_read_octal(text, limits.octal) : al_read_decimal(text, limits.decimal);
}

std::optional<char> character_of_letter(char letter) {
    const size_t index = kEscapeLetters.find(letter);
    if (index == std::string_view::npos) return std::nullopt;
    return kEscapedCharacters[index];
}

/// Decodes what follows a backslash.
void unescape_one(std::string_view& text, bool keep, std::string& out) {
    const char first = text.front();
    if (is_digit(first)) {
        // Only the low byte of the number stays: \65 and \0101 both give A, and \300 gives 44, a
        // comma.
        const auto byte = static_cast<char>(read_number(text, {.hex = 2, .octal = 4, .decimal = 3}));
        if (byte == 0 && keep) {
            out += "\\0";
        } else {
            out += byte;
        }
        return;
    }
    text.remove_prefix(1);
    if (first == '\\' && keep) out += first;
    // Letters count in either case, and a character without an entry in the table stands for
    // itself, so \q gives q.
    out += character_of_letter(to_lower(first)).value_or(first);
}

std::string numeric_escape(unsigned char byte, int radix) {
    if (radix == 10) return formatted("\\%d", byte);
    return radix == 8 ? formatted("\\0%o", byte) : formatted("\\0x%x", byte);
}

std::string escape_one(char c, int mode) {
    const auto byte = static_cast<unsigned char>(c);
    // Blanks come first because the table below holds them too, as \s.
    if (c == ' ' && mode >= kEscapeKeepBlanks) return {c};
    if (const size_t index = kEscapedCharacters.find(c); index != std::string_view::npos)
        return {'\\', kEscapeLetters[index]};
    if (c == '\\' || c == '^') return {'\\', c};
    // The reverse of the masking in al_unescape: byte 1 becomes ^A, and A & 0x1f is 1 again.
    if (byte < ' ') return {'^', static_cast<char>(c + '@')};
    if (byte < 0x7f) return {c};
    if (mode >= kEscapeKeepHighBytes && (byte == 0x7f || byte > 0x9b)) return {c};
    // The remainder drops the level and leaves the radix: 0x7f gives \0177 in mode 108 and \0x7f
    // in mode 116.
    return numeric_escape(byte, mode % kEscapeKeepBlanks);
}

int escaped_key_code(std::string_view text) {
    if (text.empty()) return 0;
    const char first = text.front();
    // Key codes may be wider than a byte, so more digits are read here and nothing is cut off:
    // \1024 gives 1024.
    if (is_digit(first)) return read_number(text, {.hex = 4, .octal = 7, .decimal = 5});
    if (first == '\\' || first == '^') return first;
    return character_of_letter(first == 'E' ? 'e' : first).value_or(0);
}

}  // namespace

int al_read_decimal(std::string_view& text, int max_digits) {
    return read_digits(text, max_digits, 10);
}

int al_read_hex(std::string_view& text, int max_digits) {
    return read_digits(text, max_digits, 16);
}

int al_read_octal(std::string_view& text, int max_digits) {
    return read_digits(text, max_digits, 8);
}

size_t al_unescape(std::string_view text, std::string& out, bool keep) {
    text = up_to_nul(text);
    // `text` must not lie in `out`, which is emptied before the text is read.
    out.clear();
    // No escape grows when it is decoded, even with `keep`, so this is enough for the whole
    // result.
    out.reserve(text.size());
    while (!text.empty()) {
        // Most texts have no escape: what stands before the next one goes over whole.
        const size_t plain = next_unescape_stop(text);
        out.append(text.substr(0, plain));
        text.remove_prefix(plain);
        if (text.empty()) break;
        const char first = text.front();
        const size_t length = first == kMultibyteLead ? kMultibyteLength : first == '\\' || first == '^' ? 2 : 1;
        // A lone backslash or caret at the end keeps what came before it, and tells the caller that none was written.
        if (text.size() < length) return first == kMultibyteLead ? out.size() : 0;
        if (first == '\\') {
            text.remove_prefix(1);
            unescape_one(text, keep, out);
            continue;
        }
        if (first == '^') {
            out += static_cast<char>(text[1] & kControlMask);
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out.size();
}

bool al_unescape_changes(std::string_view text) {
    text = up_to_nul(text);
    return next_unescape_stop(text) != text.size();
}

std::string al_unescape(std::string_view text, bool keep) {
    std::string out;
    al_unescape(text, out, keep);
    return out;
}

std::string al_escape(std::string_view text, int mode, size_t max_length) {
    text = up_to_nul(text);
    std::string out;
    while (!text.empty()) {
        const bool whole =
            mode >= kEscapeKeepMultibyte && text.front() == kMultibyteLead && text.size() >= kMultibyteLength;
        const std::string piece =
            whole ? std::string(text.substr(0, kMultibyteLength)) : escape_one(text.front(), mode);
        // A piece goes in whole or not at all, so the limit never splits an escape: with 3 bytes,
        // an a and two newlines give a\n.
        if (out.size() + piece.size() > max_length) break;
        out += piece;
        text.remove_prefix(whole ? kMultibyteLength : 1);
    }
    return out;
}

int al_key_code(std::string_view description) {
    if (description.empty()) return 0;
    const char first = description.front();
    std::string_view rest = description.substr(1);
    if (first == '\\') return escaped_key_code(rest);
    if (first == '^') return rest.empty() ? 0 : rest.front() & kControlMask;
    // ~f2 gives 2048 + 1023 + 2 = 3073.
    if (first == '~') return rest.empty() ? 0 : kAltKeys + al_key_code(rest);
    if (to_lower(first) == 'f') {
        const int number = al_read_decimal(rest, 3);
        // Without a number from 1 to 20 the key is the letter itself: f and f21 both give 102.
        if (number >= 1 && number <= kLastFunctionKey)
            return number + (first == 'F' ? kShiftedFunctionKeys : kFunctionKeys);
    }
    return static_cast<unsigned char>(first);
}

}  // namespace tarv
