/*
 * Splits a role condition text into tokens, one for each call of Next(). Next() skips blanks,
 * tries the operator table, and then lets the first byte decide between a word, a quoted string
 * and a number. Helpers only measure a token from `position`; Next() alone moves on and sets
 * `current`, which KeepCurrentText() can copy before the following call replaces it. A byte that
 * starts none of these becomes a token of its own, so scanning always advances and the grammar
 * gets to judge it.
 */
#include "sql/plan/roles/condition_scanner.h"

#include <array>

namespace tarv {
namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The point belongs to the word, so "tab.col" is one identifier. Next() does not let a digit or a
// point start one.
bool is_identifier_byte(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '.';
}

// Only `word` is folded to lower case, so `keyword` must be given in lower case.
bool equals_ignoring_case(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

struct Operator {
    std::string_view spelling;
    int32_t token;
};

// Two-byte spellings first, so that the longer match wins.
constexpr std::array kOperators = {
    Operator{">=", kRoleTokenGreaterOrEqual},
    Operator{"<=", kRoleTokenLessOrEqual},
    Operator{"<>", kRoleTokenNotEqual},
    Operator{"!=", kRoleTokenNotEqual},
    Operator{"&", kRoleTokenConcat},
    Operator{"*", kRoleTokenTimes},
    Operator{"\\", kRoleTokenModulo},
    Operator{"=", kRoleTokenEqual},
    Operator{">", kRoleTokenGreater},
    Operator{"(", kRoleTokenLeftParenthesis},
    Operator{"<", kRoleTokenLess},
    Operator{"-", kRoleTokenMinus},
    Operator{"+", kRoleTokenPlus},
    Operator{")", kRoleTokenRightParenthesis},
    Operator{"/", kRoleTokenDivide},
};

}  // namespace

// The text ends at its first zero byte; without one, find() gives npos and substr() keeps
// everything.
SQLRoleCondScanner::SQLRoleCondScanner(std::string_view text) : text(text.substr(0, text.find('\0'))) {}

const std::string& SQLRoleCondScanner::KeepCurrentText() {
    return kept.emplace_back(current);
}

// Answers the length including both quotes, or 0 when nothing closes the string. For 'it''s' it is
// 7. If the last quote is missing, as in 'it''s, the answer is 4: the token is 'it' and the next
// one starts at the second quote of the pair.
size_t SQLRoleCondScanner::QuotedLength() const {
    char quote = text[position];
    // A doubled quote may also close the string, followed by a quote that opens nothing: the longest string that
    // ends at a quote is the token when the rest of the line closes no longer one.
    size_t longest = 0;
    for (size_t end = position + 1; end < text.size(); ++end) {
        // A string cannot run over a line end; what was closed before it still counts.
        if (text[end] == '\n') return longest;
        if (text[end] != quote) continue;
        if (end + 1 < text.size() && text[end + 1] == quote) {
            longest = end + 1 - position;
            // Steps over the second quote of the pair, which would otherwise be taken for the
            // closing one.
            ++end;
            continue;
        }
        return end + 1 - position;
    }
    return longest;
}

// A number is real only with a point: "12" is an integer, "12." and ".5" are reals. An exponent is
// read only after a point, so "1e5" gives the integer 1 and then the identifier e5. `token` is
// left untouched when the answer is 0.
size_t SQLRoleCondScanner::NumberLength(int32_t& token) const {
    size_t end = position;
    while (end < text.size() && is_digit(text[end])) ++end;
    bool integral = end > position;
    if (end >= text.size() || text[end] != '.') {
        token = kRoleTokenInteger;
        return end - position;
    }
    size_t fraction = end + 1;
    size_t after = fraction;
    while (after < text.size() && is_digit(text[after])) ++after;
    if (!integral && after == fraction) return 0;  // a lone point
    token = kRoleTokenReal;
    end = after;
    if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
        size_t digits = end + 1;
        if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
        size_t exponent_end = digits;
        while (exponent_end < text.size() && is_digit(text[exponent_end])) ++exponent_end;
        // The exponent counts only if it has a digit; "2.5e+" gives 2.5 and leaves "e+" for the
        // following tokens.
        if (exponent_end > digits) end = exponent_end;
    }
    return end - position;
}

int32_t SQLRoleCondScanner::Next() {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n')) {
        if (text[position] == '\n') ++line;
        ++position;
    }
    // `position` stays at the end, so further calls answer the end token again.
    if (position >= text.size()) {
        at_end = true;
        current = {};
        return kRoleTokenEnd;
    }
    std::string_view rest = text.substr(position);
    int32_t token = 0;
    size_t length = 0;
    for (const Operator& candidate : kOperators) {
        if (rest.starts_with(candidate.spelling)) {
            token = candidate.token;
            length = candidate.spelling.size();
            break;
        }
    }
    char first = rest.front();
    if (length == 0 && (is_letter(first) || first == '_')) {
        while (length < rest.size() && is_identifier_byte(rest[length])) ++length;
        // One "$" may end a word but not continue it: "abc$d" gives "abc$" and then "d".
        if (length < rest.size() && rest[length] == '$') ++length;
        std::string_view word = rest.substr(0, length);
        // The whole word is compared, so "order" and "or$" remain identifiers.
        token = equals_ignoring_case(word, "and")  ? kRoleTokenAnd
                : equals_ignoring_case(word, "or") ? kRoleTokenOr
                                                   : kRoleTokenIdentifier;
    } else if (length == 0 && (first == '"' || first == '\'')) {
        length = QuotedLength();
        token = kRoleTokenString;
    } else if (length == 0 && (is_digit(first) || first == '.')) {
        length = NumberLength(token);
    }
    // Also reached by a quote that nothing closes and by a lone point, whose measured length is 0.
    // The cast keeps the token positive for bytes above 127, for example 233 for 0xE9, where a
    // signed char would give a negative number.
    if (length == 0) {
        length = 1;
        token = static_cast<unsigned char>(first);
    }
    current = rest.substr(0, length);
    position += length;
    return token;
}

}  // namespace tarv
