/*
 * Lays a decimal number out under an edit mask, and answers questions about masks. al_edit_numeric
 * parses the text into digits and splits the mask at the point. One Placer then fills the part
 * behind the point and after it the part before, reversed, so that both run outwards from the
 * point. The Placer carries the sign from the first pass into the second, so their order matters.
 * format_mask turns a field format into a mask, through the currency lines where needed.
 */
#include "env/formats/edit_masks.h"

#include <algorithm>
#include <utility>

#include "env/formats/formats.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {
namespace {

bool is_sign(char c) {
    return c == '+' || c == '-';
}

bool contains(std::string_view text, char c) {
    return text.find(c) != text.npos;
}

int32_t digit_positions(std::string_view mask) {
    return static_cast<int32_t>(std::ranges::count_if(mask, [](char c) { return contains("9Z+-", c); }));
}

// Callers list their choices by precedence; 0 comes back when none is set.
char first_set(std::initializer_list<char> choices) {
    for (const char choice : choices) {
        if (choice != 0) return choice;
    }
    return 0;
}

struct Number {
    bool negative;
    std::string whole, fraction;
};

// A '-' makes the number negative wherever it stands. Leading zeros and the trailing zeros of the
// fraction go, so "-0012.50" becomes negative, "12" and "5", and a blank text counts as zero. A
// leading '+' or a second point or comma gives nothing.
std::optional<Number> parse_number(std::string_view text) {
    Number number{contains(text, '-')};
    text = trim_left(text, " 0-");
    const std::string digits = replace_all(text.substr(0, text.find(' ')), "-", "");
    const size_t point = std::min(digits.find_first_of(".,"), digits.size());
    number.whole = digits.substr(0, point);
    if (point < digits.size()) number.fraction = trim_right(std::string_view(digits).substr(point + 1), "0");
    if (!std::ranges::all_of(number.whole + number.fraction, is_digit)) return std::nullopt;
    return number;
}

struct Mask {
    explicit Mask(std::string_view text) {
        if (text.starts_with('*')) {
            fill = '*';
            text.remove_prefix(1);
        }
        size_t split = 0;
        // A sign ends the whole part only after a digit position, because before one it floats:
        // "ZZ9V.99-" splits into "ZZ9" and ".99-", while "---9" stays in one piece.
        for (bool after_digit = false; split < text.size(); ++split) {
            const char c = text[split];
            if (c == 'V' || c == ')' || (is_sign(c) && after_digit)) break;
            after_digit |= c == '9' || c == 'Z';
        }
        whole = text.substr(0, split);
        trailer = text.substr(split);
        parentheses = contains(whole, '(') || trailer.starts_with(')');
        if (trailer.starts_with('V')) trailer.remove_prefix(1);
        shows_plus = contains(text, '+');
        trailing_sign = !trailer.empty() && is_sign(trailer.back());
    }

    std::string_view whole, trailer;
    char fill = ' ';
    bool parentheses, shows_plus, trailing_sign;
};

/// Places digits from the point outwards. A sign that finds no place behind the number floats in front of it.
class Placer {
public:
    Placer(const Mask& mask, SeparatorOverrides overrides) : mask_(mask), overrides_(overrides) {}

    char sign = ' ';

    /// Takes what it places off `digits`.
    std::string place(std::string_view positions, std::string_view& digits, bool in_fraction) {
        std::string out;
        for (size_t at = 0; at < positions.size(); ++at) {
            if (sign == ' ') sign = mask_.fill;
            const char position = positions[at];
            if (contains("9Z+-()", position) && !digits.empty()) {
                out += digits.front();
                digits.remove_prefix(1);
            } else if (contains(".,DT", position) && (!digits.empty() || contains(positions.substr(at), '9'))) {
                // The separator stays while digits or a 9 lie further out. For 12 under "Z,ZZ9"
                // neither is left at the comma, which becomes fill.
                out += separator(position, in_fraction);
            } else if (contains("Z+-().,DT", position)) {
                // The first free place takes the sign and leaves the fill for later ones, so the
                // sign appears once, next to the digits.
                out += in_fraction && holds_sign_back(position) ? mask_.fill : std::exchange(sign, mask_.fill);
            } else {
                out += position == '9' ? '0' : position;
            }
        }
        return out;
    }

private:
    // An override for '.' or ',' is chosen by the side of the point, not by the character: 1234.5
    // under "Z,ZZ9V.99" with decimal ',' and thousands '.' gives "1.234,50".
    char separator(char position, bool in_fraction) const {
        if (position == 'D') return first_set({overrides_.decimal, user_record().radixchar, 'D'});
        if (position == 'T') return first_set({overrides_.thousands, user_record().thousep, 'T'});
        return first_set({in_fraction ? overrides_.decimal : overrides_.thousands, position});
    }

    // Behind the point, a Z does not take a + or -, which is then still there to float before the
    // whole part. A trailing sign in the mask lifts this.
    bool holds_sign_back(char position) const {
        if (mask_.trailing_sign) return false;
        if (position == 'Z') return is_sign(sign);
        return contains("DT", position) || (contains(".,", position) && sign == '-');
    }

    const Mask& mask_;
    SeparatorOverrides overrides_;
};

std::string reversed(std::string_view text) {
    return {text.rbegin(), text.rend()};
}

}  // namespace

EditedNumber al_edit_numeric(std::string_view number_text, std::string_view mask_text, SeparatorOverrides overrides) {
    const char overflow = first_set({user_record().overflow_ch, '!'});
    const auto number = parse_number(number_text);
    if (!number) return {std::string(1, overflow), false};

    const Mask mask(mask_text);
    const bool bracketed = number->negative && mask.parentheses;
    Placer placer(mask, overrides);
    placer.sign = bracketed ? ')' : number->negative ? '-' : mask.shows_plus ? '+' : ' ';

    // The place of a trailing sign must not count, or the Placer would put a surplus decimal
    // there: ".99-" has three positions and takes two decimals.
    std::string_view fraction =
        std::string_view(number->fraction).substr(0, digit_positions(mask.trailer) - mask.trailing_sign);
    const std::string behind = placer.place(mask.trailer, fraction, true);
    if (bracketed) placer.sign = '(';
    const std::string backwards = reversed(number->whole);
    std::string_view whole = backwards;
    const std::string text = reversed(placer.place(reversed(mask.whole), whole, false)) + behind;

    const bool shows_sign = bracketed ? contains(text, '(') && contains(text, ')') : contains(text, '-');
    // Digits left over, or a minus that found no place, turn the whole width into overflow
    // characters: 1234 under "ZZ9" becomes "!!!" by default.
    if (!trim(whole, "0").empty() || (number->negative && !shows_sign))
        return {std::string(text.size(), overflow), false};
    return {text, true};
}

MaskDigits al_mask_digits(std::string_view mask) {
    mask = trim(mask, " ");
    if (mask.empty()) return {};
    const size_t point = std::min(mask.find('V'), mask.size());
    MaskDigits digits{digit_positions(mask.substr(0, point)), digit_positions(mask.substr(point))};
    // One sign position is kept for the sign itself, so "---9V99" has three digits before the
    // point and two after.
    if (is_sign(mask.back()) && point < mask.size()) {
        --digits.after;
    } else if (is_sign(mask.back()) || is_sign(mask.front())) {
        --digits.before;
    }
    return digits;
}

// V takes no character of the output: "ZZ9V.99" is six wide.
int32_t al_mask_width(std::string_view mask) {
    return static_cast<int32_t>(mask.size()) - contains(mask, 'V');
}

std::optional<std::string> format_mask(std::string_view format, int32_t company, MissingFormat missing) {
    constexpr size_t kCodeLength = 3;
    if (!format.starts_with('%')) return std::string(format);
    const size_t kind = format.find_first_of("@A");
    if (kind == format.npos) return std::nullopt;
    std::string_view rest = format.substr(kind + 1);
    if (format[kind] == '@')
        return contains(rest, '@') ? std::optional(std::string(take_field(rest, '@'))) : std::nullopt;

    // "%A001,EUR" leads to the line "001EUR"; without a currency, the company's own completes the
    // key.
    const std::string code(take_field(rest, ',').substr(0, kCodeLength));
    const auto currency =
        rest.empty() ? get_format_entry_nr(UDF_CURRENCY, company, missing) : std::string(rest.substr(0, kCodeLength));
    if (!currency) return std::nullopt;
    // The currency's own entry must be there before its amount mask counts.
    const std::string key = code + *currency;
    return get_format_entry(UDF_CURRENCY, 0, key, missing) ? get_format_entry(UDF_CURRENCY, 1, key, missing)
                                                           : std::nullopt;
}

MaskDigits format_mask_digits(std::string_view format, int32_t company, MissingFormat missing) {
    return al_mask_digits(format_mask(format, company, missing).value_or(""));
}

int32_t al_last_pos(std::string_view text, std::string_view pattern) {
    // When nothing is found, npos + 1 wraps around to 0.
    return pattern.empty() ? 0 : static_cast<int32_t>(text.rfind(pattern) + 1);
}

}  // namespace tarv
