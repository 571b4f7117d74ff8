#pragma once

// Small helpers for byte strings. Case and character classes are ASCII's, whatever the locale.

#include <charconv>
#include <cstdarg>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarv {

[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vformatted(const char* format, va_list arguments);

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_letter(char c) {
    return is_upper(c) || is_lower(c);
}
constexpr bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr char to_lower(char c) {
    return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char to_upper(char c) {
    return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view trim_left(std::string_view text, std::string_view characters = kWhiteSpace);
std::string_view trim_right(std::string_view text, std::string_view characters = kWhiteSpace);
std::string_view trim(std::string_view text, std::string_view characters = kWhiteSpace);

inline std::string_view without_trailing_blanks(std::string_view text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

/// The text before the first NUL, or all of it.
inline std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

/// Exactly `width` bytes: cut, or filled on the right.
std::string padded(std::string_view text, size_t width, char fill = ' ');

/// Copies as much as fits before a closing NUL; false when the text was cut.
bool copy_terminated(std::span<char> buffer, std::string_view text);

/// Every field between separators, the empty ones too. An empty text has none.
std::vector<std::string_view> split(std::string_view text, char separator);
/// The lines of a text, without their LF or CRLF.
std::vector<std::string_view> split_lines(std::string_view text);
/// Removes the text up to and including the next separator from `rest`, and returns it without the separator.
std::string_view take_field(std::string_view& rest, char separator);

template <class Texts>
std::string join(const Texts& texts, std::string_view separator) {
    std::string joined;
    for (bool first = true; const auto& text : texts) {
        if (!first) joined += separator;
        joined += text;
        first = false;
    }
    return joined;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Where `pattern` first occurs, counted from 1; 0 when it does not, or is empty.
inline size_t al_strpos(std::string_view text, std::string_view pattern) {
    return pattern.empty() ? 0 : text.find(pattern) + 1;
}

/// The text between double quotes, unless it begins with one.
inline std::string al_quote(std::string_view text) {
    return text.starts_with('"') ? std::string(text) : std::string(1, '"').append(text) + '"';
}

/// The number that is the whole of `text`; nothing when it is anything else or does not fit.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text, int base = 10) {
    Integer value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

/// A hash table that is searched with a string_view.
template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace tarv
