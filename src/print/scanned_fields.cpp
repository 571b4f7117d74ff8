/*
 * Steps through a format and a text side by side, consuming both from the front as string views.
 * scan_fields matches blanks and literal characters itself and leaves numbers to read_integer and
 * read_real, which shorten the text only on success. Assign then converts the value to the type of
 * the target.
 */
#include "print/scanned_fields.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "util/strings.h"

namespace tarv::print {

namespace {

void skip_blanks(std::string_view& text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

// The sign is returned as a view of the original text, so it remains valid after the text is
// shortened; it is empty if there is none.
std::string_view take_sign(std::string_view& text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return {};
    const std::string_view sign = text.substr(0, 1);
    text.remove_prefix(1);
    return sign;
}

// Works on a copy, so a sign without digits leaves the text untouched.
bool read_integer(std::string_view& text, int64_t& value) {
    std::string_view rest = text;
    const bool negative = take_sign(rest) == "-";
    size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    if (digits == 0) return false;
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    int64_t number = 0;
    // Capping at every digit keeps long numbers from overflowing. The cap is one above the highest
    // value so that -2147483648 can be read; 99999999999 becomes 2147483647.
    for (const char digit : rest.substr(0, digits)) number = std::min(number * 10 + (digit - '0'), kHighest + 1);
    value = negative ? -number : std::min(number, kHighest);
    text = rest.substr(digits);
    return true;
}

bool read_real(std::string_view& text, double& value) {
    std::string_view rest = text;
    const bool negative = take_sign(rest) == "-";
    // std::from_chars accepts a minus of its own, so without this check "--5" would be read as 5.
    if (rest.starts_with('-') || rest.starts_with('+')) return false;
    double number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error == std::errc::invalid_argument) return false;
    if (error == std::errc::result_out_of_range) number = 0;  // the text is used up all the same
    value = negative ? -number : number;
    text = rest.substr(static_cast<size_t>(end - rest.data()));
    return true;
}

// std::visit picks the overload by the target's type, while the conversion character decides which
// value is used. A real stored in an integer target loses its fraction: 2.9 becomes 2.
struct Assign {
    int64_t integer;
    double real;
    bool is_real;

    void operator()(int* target) const { *target = static_cast<int>(is_real ? real : integer); }
    void operator()(long* target) const { *target = static_cast<long>(is_real ? real : integer); }
    void operator()(float* target) const { *target = static_cast<float>(is_real ? real : integer); }
    void operator()(double* target) const { *target = is_real ? real : static_cast<double>(integer); }
};

}  // namespace

// For "12;3" and the format "%d,%d" the first field gets 12, the semicolon fails to match, and 1
// is returned.
int scan_fields(std::string_view text, std::string_view format, std::span<const ScanTarget> targets) {
    int assigned = 0;
    while (!format.empty()) {
        const char next = format.front();
        if (is_space(next)) {
            skip_blanks(text);
            format.remove_prefix(1);
            continue;
        }
        if (next != '%') {
            if (text.empty() || text.front() != next) return assigned;
            text.remove_prefix(1);
            format.remove_prefix(1);
            continue;
        }
        format.remove_prefix(1);
        // The length letter is dropped because the target's own type decides the width.
        if (format.starts_with("l")) format.remove_prefix(1);
        if (format.empty() || static_cast<size_t>(assigned) >= targets.size()) return assigned;
        const char conversion = format.front();
        format.remove_prefix(1);
        skip_blanks(text);
        Assign value{0, 0, conversion == 'f'};
        if (!(value.is_real ? read_real(text, value.real) : read_integer(text, value.integer))) return assigned;
        std::visit(value, targets[static_cast<size_t>(assigned)]);
        ++assigned;
    }
    return assigned;
}

}  // namespace tarv::print
