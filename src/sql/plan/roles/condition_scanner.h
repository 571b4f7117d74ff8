// The scanner of the conditions that table roles put on the rows of a table: "qty >= 10 OR name = 'abc'".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tarv {

/// The token numbers of the role-condition language. Any other byte is returned as its own value, which no rule of
/// the grammar accepts; 0 ends the text.
enum SQLRoleCondToken : int32_t {
    kRoleTokenEnd = 0,
    kRoleTokenAnd = 258,
    kRoleTokenOr = 259,
    kRoleTokenConcat = 260,
    kRoleTokenTimes = 261,
    kRoleTokenModulo = 262,
    kRoleTokenEqual = 263,
    kRoleTokenGreater = 264,
    kRoleTokenGreaterOrEqual = 265,
    kRoleTokenIdentifier = 266,
    kRoleTokenLeftParenthesis = 267,
    kRoleTokenLess = 268,
    kRoleTokenLessOrEqual = 269,
    kRoleTokenMinus = 270,
    kRoleTokenNotEqual = 271,
    kRoleTokenPlus = 272,
    kRoleTokenRightParenthesis = 273,
    kRoleTokenDivide = 274,
    kRoleTokenString = 275,
    kRoleTokenInteger = 276,
    kRoleTokenReal = 277,
    kRoleTokenReserved = 278,  // declared, never returned
};

/// Splits one condition text, up to its first NUL byte, into tokens: the longest match at each position, the
/// earlier rule on a tie. Blanks, tabs and new lines separate tokens; a new line counts a line.
class SQLRoleCondScanner {
public:
    explicit SQLRoleCondScanner(std::string_view text);

    /// The next token; kRoleTokenEnd at the end, then again at every call.
    int32_t Next();
    /// The bytes of the token that Next answered last (quotes included for a string); empty at the end.
    std::string_view CurrentText() const { return current; }
    bool AtEnd() const { return at_end; }
    int32_t GetLine() const { return line; }
    /// A copy of the current token's text that lives as long as the scanner.
    const std::string& KeepCurrentText();

private:
    size_t QuotedLength() const;
    size_t NumberLength(int32_t& token) const;

    std::string_view text;
    size_t position = 0;
    int32_t line = 1;
    std::string_view current;
    bool at_end = false;
    std::deque<std::string> kept;
};

}  // namespace tarv
