#pragma once

// Statements are translated token by token, so that nothing inside a literal is ever taken for SQL.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::postgres {

struct Token {
    enum class Kind { kWord, kNumber, kString, kMarker, kSymbol, kTranslated, kName };

    Kind kind;
    std::string text;  // a marker's is its number in PostgreSQL's form, such as $1
    int depth = 0;     // of parentheses around it
};
using Tokens = std::vector<Token>;

/// What a dialect's texts may hold beyond the forms that every dialect shares.
struct Lexicon {
    std::span<const std::string_view> symbols;  // tried before the shared ones
    /// A name in double quotes or in brackets is a kName, whose text is the name as it stands, without the quotes or
    /// brackets; else it refuses the whole text.
    bool quoted_names = false;
    /// Markers are written :1 or :name, and keep that text, in place of ? numbered $1, $2, ...
    bool named_markers = false;
    /// A word may hold #.
    bool hash_in_words = false;
    /// 0x and the hexadecimal digits that follow it are one kNumber, a binary value.
    bool hex_numbers = false;
};

/// Nothing for a text with anything else in it: a comment, a quoted name, a second statement, an open parenthesis.
std::optional<Tokens> tokenize(std::string_view sql, const Lexicon& lexicon = {});
std::string to_text(std::span<const Token> tokens);

/// A text as to_text gives it, cut at its markers: `pieces` has one more element than `markers`, which are their
/// numbers (1 for $1), so that a value can stand in each marker's place.
struct MarkedText {
    std::vector<std::string> pieces;
    std::vector<int> markers;
};
/// Nothing where a token other than a marker or a literal holds a '$', which may be a marker within a translation.
std::optional<MarkedText> marked_text(std::span<const Token> tokens);

/// A pattern is blank-separated words and symbols, which match in any case, and the wildcards
/// _ (a word), # (a number), ' (a string), ? (a marker) and " (a quoted name).
bool begins_with(std::span<const Token> tokens, std::string_view pattern);
/// The first place outside all parentheses where the pattern matches, or the number of tokens.
size_t find_outermost(std::span<const Token> tokens, std::string_view pattern);

/// In the replacement, %1 to %9 stand for what the pattern's wildcards matched.
struct Rule {
    std::string_view pattern;
    std::string_view replacement;
};
/// At each place the first rule that matches applies. Neither a replacement nor a name behind a dot is looked at.
Tokens rewrite(std::span<const Token> tokens, std::span<const Rule> rules);

}  // namespace tarv::postgres
