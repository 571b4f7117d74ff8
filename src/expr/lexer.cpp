/*
 * Splits the text of an expression into tokens in one pass from left to right. What has been read
 * is taken off the front of the remaining text, and tokens are appended to the result, with their
 * texts in one shared string area. Names and keywords are put in lower case, so their case does
 * not matter. The kind of a string depends on the token before it, so tokens have to be added in
 * the order of the text. Malformed text does not stop the result from being closed with an end
 * token.
 */
#include "expr/lexer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "expr/pattern.h"
#include "text/case.h"
#include "text/encoding.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {

namespace {

using enum ExprTokenKind;

// Counted in bytes. The lexer cuts a longer text here without an error, and the rest yields no
// tokens.
constexpr size_t kMaxTextLength = 32766;

struct Spelling {
    std::string_view text;
    ExprTokenKind kind;
};

// Rows must be in lower case, because names are lowered before the search; a row with a capital
// would never be found.
constexpr Spelling kKeywords[] = {
    {"abs", kAbs},     {"acos", kAcos},   {"and", kAnd},   {"asc", kAsc},     {"asin", kAsin}, {"atan", kAtan},
    {"chr", kChr},     {"cos", kCos},     {"cosh", kCosh}, {"date", kDate},   {"edit", kEdit}, {"exp", kExp},
    {"false", kFalse}, {"fmax", kFmax},   {"fmin", kFmin}, {"in", kIn},       {"int", kInt},   {"len", kLen},
    {"log", kLog},     {"log10", kLog10}, {"max", kMax},   {"min", kMin},     {"not", kNot},   {"or", kOr},
    {"pi", kPi},       {"pos", kPos},     {"pow", kPow},   {"round", kRound}, {"rpos", kRpos}, {"sin", kSin},
    {"sinh", kSinh},   {"sqrt", kSqrt},   {"str", kStr},   {"strip", kStrip}, {"tan", kTan},   {"tanh", kTanh},
    {"time", kTime},   {"true", kTrue},   {"utc", kUtc},   {"val", kVal},
};
// The binary search in `scan_name` relies on this order; with a misplaced row, some keywords could
// be read as plain names.
static_assert(std::ranges::is_sorted(kKeywords, {}, &Spelling::text));

/// Longer ones before those that they begin with.
constexpr Spelling kOperators[] = {
    {"$$", kOperand},
    {":=", kAssign},
    {">=", kGreaterOrEqual},
    {"=>", kGreaterOrEqual},
    {"<=", kLessOrEqual},
    {"=<", kLessOrEqual},
    {"<>", kNotEqual},
    {"><", kNotEqual},
    {",", kComma},
    {"(", kOpenParenthesis},
    {")", kCloseParenthesis},
    {"[", kOpenBracket},
    {"]", kCloseBracket},
    {";", kSemicolon},
    {":", kColon},
    {"?", kQuestionMark},
    {">", kGreater},
    {"<", kLess},
    {"=", kEqual},
    {"-", kMinus},
    {"+", kPlus},
    {"&", kConcatenate},
    {"\\", kRemainder},
    {"/", kDivide},
    {"*", kMultiply},
    {"^", kPower},
};

// Beyond ASCII, a character from 0xC0 up counts as a letter, except the two signs: 0xE9 starts a
// name, 0xD7 does not.
bool starts_name(tss_char c) {
    constexpr tss_char kFirstLatin1Letter = 0xC0;
    constexpr tss_char kMultiplicationSign = 0xD7;
    constexpr tss_char kDivisionSign = 0xF7;
    if (is_ascii(c)) return is_letter(static_cast<char>(c)) || c == '_';
    return c >= kFirstLatin1Letter && c != kMultiplicationSign && c != kDivisionSign;
}

// Digits, `$` and `.` are accepted after the first character, so `a.b$2` is one name, and so is
// `x.5`.
bool continues_name(tss_char c) {
    return starts_name(c) || (c >= '0' && c <= '9') || c == '$' || c == '.';
}

/// Where the digits that start at `from` end.
size_t end_of_digits(std::string_view text, size_t from) {
    while (from < text.size() && is_digit(text[from])) ++from;
    return from;
}

/// The length of the number that starts `text`; 0 when there is none.
size_t length_of_number(std::string_view text) {
    const auto has_at = [&](size_t index, std::string_view any_of) {
        return index < text.size() && any_of.find(text[index]) != any_of.npos;
    };
    // May be 0, as in ".5", which is still a number because digits follow the point.
    const size_t integer_end = end_of_digits(text, 0);
    // An exponent is looked for only after a fraction: "1e5" is the number 1 followed by the name
    // `e5`.
    if (!has_at(integer_end, ".")) return integer_end;

    const size_t fraction_end = end_of_digits(text, integer_end + 1);
    // A point without digits behind it is not part of the number: "1." gives length 1, and a lone
    // "." gives 0.
    if (fraction_end == integer_end + 1) return integer_end;
    if (!has_at(fraction_end, "eE")) return fraction_end;

    // Skips the letter and a sign, if there is one. In "1.5e-3" the fraction ends at 3, the
    // exponent digits start at 5, and the length is 6.
    const size_t exponent_start = fraction_end + (has_at(fraction_end + 1, "+-") ? 2 : 1);
    const size_t exponent_end = end_of_digits(text, exponent_start);
    return exponent_end > exponent_start ? exponent_end : integer_end;
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : rest_(up_to_nul(text.substr(0, kMaxTextLength))) {}

    // Can be called only on an expiring lexer, because it moves the result out.
    ScannedExpression scan() && {
        while (scan_token()) {
        }
        // Added after an unclosed string too; code that walks the tokens relies on this to stop.
        add(kEnd);
        return std::move(result_);
    }

private:
    /// False at the end of the text.
    bool scan_token() {
        rest_ = trim_left(rest_, " \t");
        const tss_char first = first_character(rest_);
        if (first == 0) return false;
        if (first == '"') return scan_string();

        // Tried before operators, so that ".5" does not begin with a lone point. A sign is a token
        // of its own: "-5" gives `kMinus` and 5.
        if (const size_t length = length_of_number(rest_); length > 0) {
            add_number(take(length));
        } else if (starts_name(first)) {
            scan_name();
        } else {
            scan_operator();
        }
        return true;
    }

    void add_number(std::string_view digits) {
        // Digits too large for 32 bits fall through to a real, as 2147483648 does, along with
        // numbers that have a fraction.
        if (const std::optional<int32_t> integer = parse_integer<int32_t>(digits)) {
            add(kInteger).integer = *integer;
        } else {
            add(kReal).real = al_atof(digits);
        }
    }

    void scan_name() {
        std::string_view after = rest_;
        while (continues_name(first_character(after))) take_character(after);
        const std::string name = with_case(take(rest_.size() - after.size()), LetterCase::kLower);

        const Spelling* keyword = std::ranges::lower_bound(kKeywords, std::string_view(name), {}, &Spelling::text);
        // The search returns the first keyword that is not less than the name, so equality must be
        // checked: `lo` lands on `log`.
        if (keyword != std::end(kKeywords) && keyword->text == name) {
            add(keyword->kind);
        } else {
            add_text(kName, name);
        }
    }

    /// False when the closing quote is missing.
    bool scan_string() {
        std::string text;
        take(1);
        for (tss_char c = take_character(rest_); c != 0; c = take_character(rest_)) {
            if (c == '"') {
                // A doubled quote stands for one quote within the string: `"a""b"` gives `a"b`. A
                // single one ends it.
                if (!rest_.starts_with('"')) {
                    add_string(text);
                    return true;
                }
                take(1);
            }
            append_character(text, c);
        }
        // The text read so far is dropped and the scan ends: `x + "ab` gives the tokens of `x +`.
        return false;
    }

    void add_string(std::string_view text) {
        const ExprTokenKind previous = result_.tokens.empty() ? kEnd : result_.tokens.back().kind;
        std::string program;
        // In `x in "a" "b"` the first string follows `kIn` and the second follows `kRegex`, so
        // both are compiled. If the first fails, it stays a `kString`, and the second is then not
        // compiled either.
        if ((previous == kIn || previous == kRegex) && yy_regcomp(text, program)) {
            add_text(kRegex, program);
        } else {
            add_text(kString, text);
        }
    }

    void scan_operator() {
        for (const auto& [text, kind] : kOperators) {
            if (rest_.starts_with(text)) {
                take(text.size());
                add(kind);
                return;
            }
        }
        // An unknown character becomes a token whose kind is its own code, and taking it keeps the
        // scan moving.
        add(static_cast<ExprTokenKind>(take_character(rest_)));
    }

    std::string_view take(size_t length) {
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return taken;
    }

    // The reference holds until the next token is added, which may move the vector's storage.
    ExprToken& add(ExprTokenKind kind) { return result_.tokens.emplace_back(ExprToken{.kind = kind}); }

    void add_text(ExprTokenKind kind, std::string_view text) {
        ExprToken& token = add(kind);
        token.length = static_cast<uint32_t>(text.size());
        // An offset, not a pointer, because the area may move as it grows. The NUL is not part of
        // the length: after "ab" at 0, the next text starts at 3.
        token.offset = result_.string_area.size();
        result_.string_area.append(text).push_back('\0');
    }

    std::string_view rest_;
    ScannedExpression result_;
};

}  // namespace

ScannedExpression scan_expression(std::string_view text) {
    return Lexer(text).scan();
}

}  // namespace tarv
