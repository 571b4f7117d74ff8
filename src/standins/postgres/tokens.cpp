/*
 * Cuts a statement into tokens, compares them with blank-separated patterns and puts them together
 * again as text. tokenize asks next_token for the kind and length at the front of what is left,
 * where a length of 0 refuses the whole text, and notes how deep in parentheses each token stands.
 * begins_with, find_outermost and rewrite share match, which hands back pointers to the tokens
 * that its wildcards met. These point into the caller's tokens, which must outlive them. to_text
 * and marked_text place blanks by the same rule and must change together.
 */
#include "standins/postgres/tokens.h"

#include <algorithm>

#include "util/hex.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

using Kind = Token::Kind;

// The position, counted from the start of the text, of the first character from `from` on that
// does not belong, or the text's size; `from` may be that size but not more.
template <class Belongs>
size_t run_end(std::string_view text, size_t from, Belongs belongs) {
    return std::find_if_not(text.begin() + from, text.end(), belongs) - text.begin();
}

/// An exponent is part of the number only with its digits: 2G is the number 2 and the word G.
size_t number_length(std::string_view text) {
    // 1.5e-3 ends at 3 after the fraction, then at 6, as a digit follows the sign; 1e+ ends at 1,
    // and e and + become tokens of their own.
    size_t end = run_end(text, 0, is_digit);
    if (end < text.size() && text[end] == '.') end = run_end(text, end + 1, is_digit);
    if (end < text.size() && to_lower(text[end]) == 'e') {
        size_t digits = end + 1;
        if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
        if (const size_t exponent = run_end(text, digits, is_digit); exponent > digits) end = exponent;
    }
    return end;
}

/// 0 when the string is not closed.
size_t string_length(std::string_view text) {
    // A doubled quote belongs to the string: in 'a''b' the search finds position 2, skips the
    // pair, goes on from 4, finds 5 and gives the length 6.
    for (size_t quote = 0; (quote = text.find('\'', quote + 1)) != text.npos; ++quote) {
        if (!text.substr(quote).starts_with("''")) return quote + 1;
    }
    return 0;
}

/// 0 when the name is not closed, or holds its own closing character, which no name that we write does.
size_t quoted_name_length(std::string_view text) {
    const char closing = text.front() == '[' ? ']' : '"';
    const size_t end = text.find(closing, 1);
    if (end == text.npos || end == 1 || text.substr(end + 1).starts_with(closing)) return 0;
    return end + 1;
}

size_t symbol_length(std::string_view text, const Lexicon& lexicon) {
    // Must come before the single symbols, which include -, / and * and would let a comment
    // through as tokens.
    if (text.starts_with("--") || text.starts_with("/*")) return 0;
    // The first symbol that fits wins, so in a lexicon a symbol has to stand before any shorter
    // one that it begins with.
    for (const std::string_view symbol : lexicon.symbols) {
        if (text.starts_with(symbol)) return symbol.size();
    }
    for (const std::string_view pair : {"<=", ">=", "<>", "||"}) {
        if (text.starts_with(pair)) return 2;
    }
    // The comparison itself is the length: 1 for a known character, and 0, which refuses the text,
    // for another such as a semicolon.
    return std::string_view("(),.=<>+-*/").find(text.front()) != text.npos;
}

size_t word_length(std::string_view text, const Lexicon& lexicon) {
    return run_end(text, 0, [&](char c) {
        return is_letter(c) || is_digit(c) || c == '_' || c == '$' || (c == '#' && lexicon.hash_in_words);
    });
}

std::pair<Kind, size_t> next_token(std::string_view text, const Lexicon& lexicon) {
    const char first = text.front();
    if (lexicon.quoted_names && (first == '"' || first == '[')) return {Kind::kName, quoted_name_length(text)};
    if (is_letter(first)) return {Kind::kWord, word_length(text, lexicon)};
    // Must come before the plain number, which would cut 0x1F into the number 0 and the word x1F.
    if (lexicon.hex_numbers && first == '0' && text.size() > 1 && to_lower(text[1]) == 'x') {
        return {Kind::kNumber, run_end(text, 2, [](char c) { return hex_digit_value(to_upper(c)) >= 0; })};
    }
    if (is_digit(first)) return {Kind::kNumber, number_length(text)};
    if (first == '\'') return {Kind::kString, string_length(text)};
    if (first == '?' && !lexicon.named_markers) return {Kind::kMarker, 1};
    if (first == ':' && lexicon.named_markers && text.size() > 1 && (is_letter(text[1]) || is_digit(text[1]))) {
        return {Kind::kMarker, 1 + word_length(text.substr(1), lexicon)};
    }
    return {Kind::kSymbol, symbol_length(text, lexicon)};
}

std::optional<Kind> wildcard(std::string_view item) {
    if (item == "_") return Kind::kWord;
    if (item == "#") return Kind::kNumber;
    if (item == "'") return Kind::kString;
    if (item == "\"") return Kind::kName;
    return item == "?" ? std::optional(Kind::kMarker) : std::nullopt;
}

/// The number of tokens matched, or 0.
size_t match(std::span<const Token> tokens, std::string_view pattern, std::vector<const Token*>& captured) {
    captured.clear();
    size_t count = 0;
    for (; !pattern.empty(); ++count) {
        const std::string_view item = take_field(pattern, ' ');
        // A pattern longer than the tokens left is no match, even if all of them fitted.
        if (count == tokens.size()) return 0;
        const Token& token = tokens[count];
        if (const auto kind = wildcard(item)) {
            if (token.kind != *kind) return 0;
            captured.push_back(&token);
        } else if (token.kind == Kind::kTranslated || !equal_ignoring_case(token.text, item)) {
            return 0;
        }
    }
    return count;
}

/// The first item of a pattern: a wildcard's kind, or a word or symbol to be met in any case.
struct FirstItem {
    std::optional<Kind> kind;
    std::string_view literal;
};

FirstItem first_item(std::string_view pattern) {
    const std::string_view item = take_field(pattern, ' ');
    return {wildcard(item), item};
}

/// False only where `match` would fail at the first token.
bool may_begin(const FirstItem& first, const Token& token) {
    if (first.kind) return token.kind == *first.kind;
    return token.kind != Kind::kTranslated && equal_ignoring_case(token.text, first.literal);
}

/// A replacement that is one captured token keeps that token's kind, for later rules to match.
Token fill_in(std::string_view replacement, std::span<const Token* const> captured, int depth) {
    Token token{replacement == "%1" ? captured[0]->kind : Kind::kTranslated, "", depth};
    // Each % must be followed by a digit from 1 to the number of wildcards in the rule's pattern;
    // whoever writes a rule has to keep to this.
    for (size_t percent; (percent = replacement.find('%')) != replacement.npos;
         replacement.remove_prefix(percent + 2)) {
        token.text.append(replacement.substr(0, percent)).append(captured[replacement[percent + 1] - '1']->text);
    }
    token.text += replacement;
    return token;
}

}  // namespace

std::optional<Tokens> tokenize(std::string_view sql, const Lexicon& lexicon) {
    Tokens tokens;
    int depth = 0, markers = 0;
    if (sql.find('\0') != sql.npos) return std::nullopt;
    while (!(sql = trim_left(sql)).empty()) {
        const auto [kind, length] = next_token(sql, lexicon);
        const std::string_view text = sql.substr(0, length);
        // A closing parenthesis lowers the depth before it is noted and an opening one raises it
        // after, so both carry the depth outside them: ( a ) has 0, 1, 0. `text` still has its
        // quotes here, so a literal ')' is not counted.
        if (text == ")") --depth;
        if (length == 0 || depth < 0) return std::nullopt;
        const bool numbered = kind == Kind::kMarker && !lexicon.named_markers;
        const std::string spelled = numbered              ? formatted("$%d", ++markers)
                                    : kind == Kind::kName ? std::string(text.substr(1, text.size() - 2))
                                                          : std::string(text);
        tokens.push_back({kind, spelled, depth});
        if (text == "(") ++depth;
        sql.remove_prefix(length);
    }
    return depth == 0 ? std::optional(tokens) : std::nullopt;
}

std::string to_text(std::span<const Token> tokens) {
    std::string text;
    for (const Token& token : tokens) {
        if (!text.empty() && !text.ends_with('.') && token.text != ".") text += ' ';
        text += token.text;
    }
    return text;
}

std::optional<MarkedText> marked_text(std::span<const Token> tokens) {
    MarkedText marked{{""}, {}};
    bool empty = true;
    for (const Token& token : tokens) {
        // `empty` speaks of the whole text, not of the last piece, which is empty again behind
        // each marker: a = $1 and b gives the pieces "a = " and " and b".
        if (!empty && !marked.pieces.back().ends_with('.') && token.text != ".") marked.pieces.back() += ' ';
        empty = false;
        if (token.kind != Kind::kMarker) {
            if (token.kind != Kind::kString && token.text.find('$') != std::string::npos) return std::nullopt;
            marked.pieces.back() += token.text;
            continue;
        }
        // A marker kept as :1 or :name has no $ and refuses the text.
        const auto number = token.text.starts_with('$') ? parse_integer<int>(token.text.substr(1)) : std::nullopt;
        if (!number || *number < 1) return std::nullopt;
        marked.markers.push_back(*number);
        marked.pieces.emplace_back();
    }
    return marked;
}

bool begins_with(std::span<const Token> tokens, std::string_view pattern) {
    if (tokens.empty() || !may_begin(first_item(pattern), tokens.front())) return false;
    std::vector<const Token*> captured;
    return match(tokens, pattern, captured) != 0;
}

size_t find_outermost(std::span<const Token> tokens, std::string_view pattern) {
    const FirstItem first = first_item(pattern);
    std::vector<const Token*> captured;
    size_t at = 0;
    // Just the first token must stand outside the parentheses; the rest of the pattern may lead
    // into them.
    while (at < tokens.size() && (tokens[at].depth != 0 || !may_begin(first, tokens[at]) ||
                                  match(tokens.subspan(at), pattern, captured) == 0))
        ++at;
    return at;
}

Tokens rewrite(std::span<const Token> tokens, std::span<const Rule> rules) {
    // Most rules fail at their first item, which is told apart once here rather than read again at every token.
    std::vector<FirstItem> firsts;
    firsts.reserve(rules.size());
    for (const Rule& rule : rules) firsts.push_back(first_item(rule.pattern));

    Tokens result;
    result.reserve(tokens.size());
    std::vector<const Token*> captured;
    while (!tokens.empty()) {
        size_t length = 0;
        size_t chosen = rules.size();
        // Behind a dot the token is copied as it stands: in t.date, a rule for date does not
        // apply.
        const bool is_name = !result.empty() && result.back().text == ".";
        for (size_t at = 0; !is_name && at < rules.size(); ++at) {
            if (!may_begin(firsts[at], tokens.front())) continue;
            if ((length = match(tokens, rules[at].pattern, captured)) != 0) {
                chosen = at;
                break;
            }
        }
        // `captured` still holds what the chosen rule met, as the loop stops at the first match.
        result.push_back(chosen == rules.size() ? tokens.front()
                                                : fill_in(rules[chosen].replacement, captured, tokens.front().depth));
        // Without a match the length is 0, and one token is passed all the same, which keeps the
        // loop moving.
        tokens = tokens.subspan(std::max<size_t>(length, 1));
    }
    return result;
}

}  // namespace tarv::postgres
