// The scanner's reading of numeric literals.

#include <cstdlib>

#include "compiler/scanner/scanner.h"

namespace tarv::compiler {
namespace {

constexpr int kMaxExponent = 307;
// Three digits are enough to see that 308 is too large, and their value, at most 999, fits an int.
constexpr size_t kMaxExponentDigits = 3;

bool is_hex_digit(char c) {
    return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f');
}

}  // namespace

// A "." or an "e" is looked for before the label test, and the range is checked after it, so a
// number used as a label may be larger than a long.
bool Scanner::scan_number(bool is_first_on_line) {
    read_integer_digits();
    if (input_.peek() == '.') return scan_fraction();
    if (to_lower(input_.peek()) == 'e') return scan_exponent();
    if (starts_label(is_first_on_line)) return give_label();
    check_integer_range();
    return give(Token::LONG_CONSTANT);
}

/// Leaves the value in decimal, without leading zeros.
void Scanner::read_integer_digits() {
    std::string& text = current_.text;
    // Leading zeros are skipped, not collected: "007" leaves "7", while "000" leaves nothing and
    // becomes "0". "0xff" becomes "255"; a value above 0x7fffffff is an error and becomes "0".
    if (!input_.skip('0')) return read_digits();
    while (input_.skip('0')) {
    }
    if (!input_.skip('x') && !input_.skip('X')) {
        read_digits();
        if (text.empty()) text = "0";
        return;
    }
    while (is_hex_digit(input_.peek())) input_.collect(text);
    const auto value = parse_integer<int32_t>(text, 16);
    if (!value) diagnostics_.compile_error("Hexadecimal constant: '%s' cannot be converted to long.", text.c_str());
    text = std::to_string(value.value_or(0));
}

void Scanner::read_digits() {
    while (is_digit(input_.peek())) input_.collect(current_.text);
}

void Scanner::check_integer_range() {
    std::string& text = current_.text;
    const bool is_negated = previous_ && previous_->text == "-";
    // After "-" the value may reach 2147483648, otherwise 2147483647. Both sides are compared in
    // 64 bits because the absolute value of INT32_MIN does not fit 32. Digits too many even for 64
    // bits give no value and are reported too.
    const int32_t limit = is_negated ? INT32_MIN : INT32_MAX;
    const auto value = parse_integer<int64_t>(text);
    if (value && *value <= std::abs(int64_t{limit})) return;
    diagnostics_.compile_error("Long constant '%s%s' too large (MAX %d).", is_negated ? "-" : "", text.c_str(), limit);
    text = "1";
}

bool Scanner::scan_fraction() {
    current_.text += input_.take();
    const bool has_digits = is_digit(input_.peek());
    read_digits();
    // A "." at the start of a token leads here, so this is also where "..." is found.
    if (input_.skip('.')) return input_.skip('.') ? give(*find_operator("...")) : give_illegal(input_.peek());
    if (!has_digits) {
        diagnostics_.compile_error("Digit(s) expected after '.'");
        return false;
    }
    return to_lower(input_.peek()) == 'e' ? scan_exponent() : give(Token::DOUBLE_CONSTANT);
}

bool Scanner::scan_exponent() {
    std::string& text = current_.text;
    text += to_lower(input_.take());
    if (input_.peek() == '+' || input_.peek() == '-') text += input_.take();
    std::string digits;
    while (is_digit(input_.peek()) && digits.size() < kMaxExponentDigits) digits += input_.take();
    if (digits.empty()) {
        diagnostics_.compile_error("Digit(s) expected in exponent");
        return false;
    }
    // This error does not hold back the token, so the parser still gets a constant.
    if (parse_integer<int>(digits) > kMaxExponent) diagnostics_.compile_error("Exponent too large (Max. 307).");
    text += digits;
    return give(Token::DOUBLE_CONSTANT);
}

}  // namespace tarv::compiler
