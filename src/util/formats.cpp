/*
 * Formats into fixed buffers and compares printf formats by the arguments they read. A format is
 * reduced to a list of argument types, and a candidate fits when its list is the start of the
 * original's: "%s" fits "%s: %d", as "s," begins "s,d,".
 */
#include "util/formats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxWidthDigits = 4;

std::string_view take_any(std::string_view& text, std::string_view characters) {
    const std::string_view taken = text.substr(0, text.find_first_not_of(characters));
    text.remove_prefix(taken.size());
    return taken;
}

bool take(std::string_view& text, char c) {
    if (!text.starts_with(c)) return false;
    text.remove_prefix(1);
    return true;
}

bool read_width(std::string_view& format, std::string& types) {
    // A missing width passes as zero digits, and one of five or more is refused. A * takes an int
    // argument of its own, hence the "d,".
    if (!take(format, '*')) return take_any(format, "0123456789").size() <= kMaxWidthDigits;
    types += "d,";
    return true;
}

// Conversions that take the same kind of argument share the first letter of their group, so %x and
// %u both count as d.
std::optional<char> argument_class(char conversion) {
    for (const std::string_view conversions : {"diouxXc", "feEFgGaA", "s", "p"}) {
        if (conversions.find(conversion) != std::string_view::npos) return conversions.front();
    }
    return std::nullopt;
}

/// The types that a format reads, each followed by a comma; nothing when it holds what no message needs, such as %n.
std::optional<std::string> argument_types(std::string_view format) {
    std::string types;
    for (size_t percent; (percent = format.find('%')) != std::string_view::npos;) {
        format.remove_prefix(percent + 1);
        if (take(format, '%')) continue;

        take_any(format, "-+ #0");
        // %-5.*ld is recorded as "d,ld,": the * first, then the value.
        if (!read_width(format, types) || (take(format, '.') && !read_width(format, types))) return std::nullopt;
        types += take_any(format, "hlLzjt");
        const auto type = format.empty() ? std::nullopt : argument_class(format.front());
        if (!type) return std::nullopt;
        types += {*type, ','};
        format.remove_prefix(1);
    }
    return types;
}

}  // namespace

int al_snprintf(std::span<char> buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    // vsnprintf gives the length of the whole text without its NUL, so a length equal to the
    // buffer's size already means a cut: four letters do not fit in four bytes.
    return length < std::ssize(buffer) ? length : -1;
}

bool format_fits(std::string_view candidate, std::string_view original) {
    const auto wanted = argument_types(up_to_nul(candidate));
    const auto given = argument_types(up_to_nul(original));
    return wanted && given && given->starts_with(*wanted);
}

}  // namespace tarv
