/*
 * Feeds texts to SQLScanner and compares the tokens it cuts, mostly in both the normal and the
 * ANSI mode. The helper scan() sets the input, calls Next until the end token and collects each
 * token's code and value; a table of cases drives it. Other tests call the scanner directly to
 * look at its line count and at the source text between two tokens. The last one pins the numeric
 * codes of the keyword table, on which the scanner's keyword tokens rest.
 */
#include "sql/parser/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sql/parser/tokens.h"

namespace tarv {
namespace {

// One token as the tests compare it: its code and its value, which can differ from the source
// text. TRUE, for example, comes out as an integer literal with the value 1.
struct Scanned {
    int32_t token;
    std::string text;
    bool operator==(const Scanned&) const = default;
};

// Lets a failed comparison print tokens readably, such as 404 '/'.
std::ostream& operator<<(std::ostream& out, const Scanned& scanned) {
    return out << scanned.token << " '" << scanned.text << "'";
}

// Scans the whole text in one mode. The loop stops at a zero token, so it relies on kSQLTokenEnd
// being zero; the extra Next after it checks that asking again at the end yields the end once
// more. Each value is copied into a string before the scanner moves on.
std::vector<Scanned> scan(std::string_view text, bool ansi) {
    SQLScanner scanner;
    scanner.SetInput(text);
    std::vector<Scanned> tokens;
    while (int32_t token = scanner.Next(ansi)) tokens.push_back({token, std::string(scanner.CurrentValue())});
    EXPECT_EQ(scanner.Next(ansi), kSQLTokenEnd) << "the end stays the end";
    EXPECT_TRUE(scanner.CurrentText().empty());
    return tokens;
}

constexpr int32_t kIdentifier = kSQLToken_IDENTIFIER;
constexpr int32_t kDotted = kSQLToken_DOTTED_IDENTIFIER;
constexpr int32_t kHost = kSQLToken_HOST_VARIABLE;
constexpr int32_t kInteger = kSQLToken_INTEGER_LITERAL;
constexpr int32_t kReal = kSQLToken_REAL_LITERAL;
constexpr int32_t kString = kSQLToken_STRING_LITERAL;

// Since an empty ansi list stands for the normal one, a case cannot state that ANSI mode yields no
// tokens where the normal mode yields some.
struct Case {
    std::string_view text;
    std::vector<Scanned> normal;
    std::vector<Scanned> ansi;  // empty: as in the normal mode
};

TEST(SQLScanner, CutsTextsIntoTheLongestTokensOfEachMode) {
    // Numbers show the longest-match rule well. 2147483647 is the largest 32-bit integer, so
    // 2147483648 becomes a real; leading zeros do not count, so 0000000001 stays an integer. An
    // exponent is taken only after a decimal point: 1.e5 is one real, but 1E5 is the integer 1 and
    // the identifier E5. AS has a code of its own before SET WITH or PREPARED SET, whereas in "AS
    // SET" and before SETX it is the plain one.
    const Case kCases[] = {
        {"select a from t",
         {{kSQLToken_SELECT, "select"}, {kIdentifier, "a"}, {kSQLToken_FROM, "from"}, {kIdentifier, "t"}}},
        {"SeLeCt selectx", {{kSQLToken_SELECT, "SeLeCt"}, {kIdentifier, "selectx"}}},
        {"date.num date.numx DATE.TO.NUM date.to",
         {{kSQLToken_DATE_NUM, "date.num"},
          {kDotted, "date.numx"},
          {kSQLToken_DATE_TO_NUM, "DATE.TO.NUM"},
          {kDotted, "date.to"}}},
        {"a$b $x _", {{kIdentifier, "a$b"}, {kSQLToken_DOLLAR, "$"}, {kIdentifier, "x"}, {kIdentifier, "_"}}},
        {"t.col a..b t.12 a.b. a.$",
         {{kDotted, "t.col"},
          {kDotted, "a..b"},
          {kDotted, "t.12"},
          {kDotted, "a.b"},
          {kSQLToken_PERIOD, "."},
          {kIdentifier, "a"},
          {kSQLToken_PERIOD, "."},
          {kSQLToken_DOLLAR, "$"}}},
        {":12 :abc :a.b. :1a ::a",
         {{kHost, ":12"},
          {kHost, ":abc"},
          {kHost, ":a.b."},
          {kHost, ":1"},
          {kIdentifier, "a"},
          {kSQLToken_COLON, ":"},
          {kHost, ":a"}}},
        {"2147483647 2147483648 12345678901 0000000001 00002147483648",
         {{kInteger, "2147483647"},
          {kReal, "2147483648"},
          {kReal, "12345678901"},
          {kInteger, "0000000001"},
          {kReal, "00002147483648"}}},
        {"1E5 1.5.6 0x1F 1.e5 .5e-3 2.5E",
         {{kInteger, "1"},
          {kIdentifier, "E5"},
          {kReal, "1.5"},
          {kReal, ".6"},
          {kInteger, "0"},
          {kIdentifier, "x1F"},
          {kReal, "1.e5"},
          {kReal, ".5e-3"},
          {kReal, "2.5"},
          {kIdentifier, "E"}}},
        {"TRUE false", {{kInteger, "1"}, {kInteger, "0"}}},
        {"'it''s' 'open", {{kString, "'it''s'"}, {'\'', "'"}, {kIdentifier, "open"}}},
        {"C'a\\'b'", {{kSQLToken_ESCAPE_STRING_LITERAL, "C'a\\'"}, {kIdentifier, "b"}, {'\'', "'"}}},
        {"c'x' X'1f' x\"AB\" X'' X'g'",
         {{kSQLToken_ESCAPE_STRING_LITERAL, "c'x'"},
          {kSQLToken_RAW_LITERAL, "X'1f'"},
          {kSQLToken_RAW_LITERAL, "x\"AB\""},
          {kIdentifier, "X"},
          {kString, "''"},
          {kIdentifier, "X"},
          {kString, "'g'"}}},
        {"<=> #>= #< != <> # ! ;",
         {{kSQLToken_LESS_EQUAL, "<="},
          {kSQLToken_GREATER, ">"},
          {kSQLToken_OUTER_GREATER_EQUAL, "#>="},
          {kSQLToken_OUTER_LESS, "#<"},
          {kSQLToken_NOT_EQUAL, "!="},
          {kSQLToken_NOT_EQUAL, "<>"},
          {'#', "#"},
          {'!', "!"},
          {kSQLToken_SEMICOLON, ";"}}},
        {"a || b -- c\nd",
         {{kIdentifier, "a"}, {kIdentifier, "d"}},
         {{kIdentifier, "a"}, {kSQLToken_CONCAT, "||"}, {kIdentifier, "b"}, {kIdentifier, "d"}}},
        {"\"x\"\"y\" | c",
         {{kString, "\"x\"\"y\""}},
         {{kSQLToken_DELIMITED_IDENTIFIER, "\"x\"\"y\""}, {'|', "|"}, {kIdentifier, "c"}}},
        {"coalesce substring INT year",
         {{kIdentifier, "coalesce"}, {kIdentifier, "substring"}, {kIdentifier, "INT"}, {kIdentifier, "year"}},
         {{kSQLToken_COALESCE, "coalesce"},
          {kSQLToken_SUBSTRING, "substring"},
          {kSQLToken_INTEGER, "INT"},
          {kSQLToken_YEAR, "year"}}},
        {"AS SET WITH 5 ROWS",
         {{kSQLToken_AS_BEFORE_SET, "AS"},
          {kSQLToken_SET, "SET"},
          {kSQLToken_WITH, "WITH"},
          {kInteger, "5"},
          {kSQLToken_ROWS, "ROWS"}}},
        {"as prepared\tset",
         {{kSQLToken_AS_BEFORE_SET, "as"}, {kSQLToken_PREPARED, "prepared"}, {kSQLToken_SET, "set"}}},
        {"AS SET", {{kSQLToken_AS, "AS"}, {kSQLToken_SET, "SET"}}},
        {"AS SETX ASC", {{kSQLToken_AS, "AS"}, {kIdentifier, "SETX"}, {kSQLToken_ASC, "ASC"}}},
        {"AS --c\nSET ",
         {{kSQLToken_AS, "AS"},
          {kSQLToken_MINUS, "-"},
          {kSQLToken_MINUS, "-"},
          {kIdentifier, "c"},
          {kSQLToken_SET, "SET"}},
         {{kSQLToken_AS, "AS"}, {kSQLToken_SET, "SET"}}},
        {"CROSS \x80 \x9B", {{kSQLToken_CROSS, "CROSS"}, {0x80, "\x80"}, {0x9B, "\x9B"}}},
        {"\f", {{'\f', "\f"}}},
    };
    // The modes differ, among other things, in what starts a comment. For "a || b -- c\nd" the
    // normal mode drops everything from the first bar to the line feed and gives a, d; ANSI mode
    // reads || as an operator and drops the text from the two dashes on, giving a, ||, b, d.
    for (const Case& c : kCases) {
        EXPECT_EQ(scan(c.text, false), c.normal) << "normal mode: " << c.text;
        EXPECT_EQ(scan(c.text, true), c.ansi.empty() ? c.normal : c.ansi) << "ANSI mode: " << c.text;
    }
}

TEST(SQLScanner, TakesAFourByteCharacterWholeInsideQuotes) {
    // The byte 0x9B leads a character of four bytes, here 9B ' x y. The quote inside it therefore
    // does not close the string; the last one does.
    const std::string wide = "'a\x9B'xy'";
    EXPECT_EQ(scan(wide, false), (std::vector<Scanned>{{kString, wide}}));
    // The lead byte three bytes before the end would reach past the text: the string is not terminated.
    EXPECT_EQ(scan("'\x9B''", false), (std::vector<Scanned>{{'\'', "'"}, {0x9B, "\x9B"}, {kString, "''"}}));
    // The length is passed because the text holds a NUL, at which a plain C string would end. The
    // scanner ends there too: ab and the closing quote yield no tokens.
    const std::string cut_at_nul("'\x9B\0ab'", 6);
    EXPECT_EQ(scan(cut_at_nul, false), (std::vector<Scanned>{{'\'', "'"}, {0x9B, "\x9B"}}));
    // A line feed among the four bytes keeps them from forming one character, so the string stays
    // open. The quote and the lead byte come out as single tokens, and scanning goes on after
    // them.
    EXPECT_EQ(scan("'\x9B\n12'", false),
              (std::vector<Scanned>{{'\'', "'"}, {0x9B, "\x9B"}, {kInteger, "12"}, {'\'', "'"}}));
    // A quoted string cannot run over a line feed either: the opening quote becomes a token by
    // itself and the contents are scanned as ordinary text.
    EXPECT_EQ(scan("'a\nb'", false),
              (std::vector<Scanned>{{'\'', "'"}, {kIdentifier, "a"}, {kIdentifier, "b"}, {'\'', "'"}}));
}

TEST(SQLScanner, CountsEveryLineFeedOnce) {
    SQLScanner scanner;
    scanner.SetInput("select a\n  from t\n where @");
    int32_t token = 0;
    while ((token = scanner.Next(false)) != '@') ASSERT_NE(token, kSQLTokenEnd);
    EXPECT_EQ(scanner.CurrentLine(), 3);

    scanner.SetInput("x AS |note\nSET y");
    EXPECT_EQ(scanner.Next(false), kIdentifier);
    EXPECT_EQ(scanner.Next(false), kSQLToken_AS_BEFORE_SET);
    EXPECT_EQ(scanner.CurrentLine(), 1);
    EXPECT_EQ(scanner.Next(false), kSQLToken_SET);
    EXPECT_EQ(scanner.CurrentLine(), 2);
    EXPECT_EQ(scanner.Next(false), kIdentifier);
    EXPECT_EQ(scanner.Next(false), kSQLTokenEnd);
    EXPECT_EQ(scanner.CurrentLine(), 2);
}

TEST(SQLScanner, JoinsTheTextsOfTwoTokens) {
    SQLScanner scanner;
    scanner.SetInput("INTERVAL '5'  DAY)");
    ASSERT_EQ(scanner.Next(true), kSQLToken_INTERVAL);
    ASSERT_EQ(scanner.Next(true), kString);
    std::string_view literal = scanner.CurrentText();
    ASSERT_EQ(scanner.Next(true), kSQLToken_DAY);
    // The result runs from the start of the first text to the end of the second and keeps the two
    // spaces between them, but not the parenthesis that follows.
    EXPECT_EQ(scanner.TextFromTo(literal, scanner.CurrentText()), "'5'  DAY");
}

TEST(SQLTokens, KeywordsKeepTheirCodes) {
    // Adding or removing a keyword changes this count and may shift the codes below, which must
    // keep their values.
    EXPECT_EQ(sql_keywords().size(), 112u);
    EXPECT_EQ(sql_find_keyword("alike")->token, 258);
    EXPECT_EQ(sql_find_keyword("Year")->token, 369);
    EXPECT_TRUE(sql_find_keyword("year")->ansi_only);
    EXPECT_EQ(sql_find_keyword("INT")->token, sql_find_keyword("integer")->token);
    // TRUE is not in the table: the scanner turns it into an integer literal instead.
    EXPECT_EQ(sql_find_keyword("TRUE"), nullptr);
    EXPECT_EQ(kSQLToken_SLASH, 404);
    EXPECT_EQ(kSQLToken_UNUSED_TOKEN, 408);
}

}  // namespace
}  // namespace tarv
