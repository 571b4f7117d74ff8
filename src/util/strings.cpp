#include "util/strings.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    return text;
}

std::string vformatted(const char* format, va_list arguments) {
    char buffer[256];
    va_list first_try;
    va_copy(first_try, arguments);
    const size_t length = std::max(std::vsnprintf(buffer, sizeof buffer, format, first_try), 0);
    va_end(first_try);
    if (length < sizeof buffer) return {buffer, length};

    std::string text(length, '\0');
    std::vsnprintf(text.data(), length + 1, format, arguments);
    return text;
}

std::string to_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = to_lower(c);
    return lower;
}

std::string to_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = to_upper(c);
    return upper;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return to_lower(x) == to_lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

std::string_view trim_left(std::string_view text, std::string_view characters) {
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view trim_right(std::string_view text, std::string_view characters) {
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string_view trim(std::string_view text, std::string_view characters) {
    return trim_left(trim_right(text, characters), characters);
}

std::string padded(std::string_view text, size_t width, char fill) {
    std::string field(text);
    field.resize(width, fill);
    return field;
}

bool copy_terminated(std::span<char> buffer, std::string_view text) {
    if (buffer.empty()) return false;
    const size_t length = text.copy(buffer.data(), buffer.size() - 1);
    buffer[length] = '\0';
    return length == text.size();
}

std::string_view take_field(std::string_view& rest, char separator) {
    const std::string_view field = rest.substr(0, rest.find(separator));
    rest.remove_prefix(std::min(field.size() + 1, rest.size()));
    return field;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::string_view rest = text; !rest.empty();) fields.push_back(take_field(rest, separator));
    if (text.ends_with(separator)) fields.push_back(text.substr(text.size()));
    return fields;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::string_view line = take_field(text, '\n');
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string replaced;
    for (size_t found; !from.empty() && (found = text.find(from)) != text.npos;) {
        replaced.append(text.substr(0, found)).append(to);
        text.remove_prefix(found + from.size());
    }
    return replaced.append(text);
}

}  // namespace tarv
