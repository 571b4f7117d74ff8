#include "compiler/scanner_fixture.h"

namespace tarv::compiler {
namespace {

using namespace std::string_literals;

TEST(Scanner, NamesOperatorsAndLabels) {
    expect_scans({
        {"", ""},
        {"a\r\nb\0c"s, "a b"},
        {"WhIle Ab.Cd a$b \xC9t\xDF \x9B"
         "AB\nx",
         "while ab.cd a$ b \xE9t\xDF \x9B"
         "AB\nx"},
        {"=> =< >< <> >= < = f(...)| comment", ">= <= <> <> >= < = f ( ... )"},
        {"  here: a:\n10: goto 20 30 goto if\ndefault:", "here@ : a : 10@ : goto 20@ 30 goto if@ default :"},
        {"c ?\nd: e", "c ? d : e"},
        {"#IDENT \"i\"\n# 12 \"f\"\n#context_off\na #if", "#ident 'i' #line 12 'f' #context_off a #line if"},
        {"a ! b", "a ILLEGAL CHAR b", "Illegal char ASCII: ! (33)"},
        {"..x", "ILLEGAL CHAR x", "Illegal char ASCII: x (120)"},
        {"a\x9B"
         "b",
         "<ended>", "Fatal Error: Corrupted multibyte"},
        {std::string(8190, 'a') + "\n", "<ended>", "Line buffer overflow"},
        {"|" + std::string(9000, 'a'), "<ended>", "Text buffer overflow"},
    });
    expect_scans({{"long true", "long <ended>", "Keyword 'true' not allowed for 6.1"}},
                 {.format = object::Release::k61});
}

TEST(Scanner, Literals) {
    expect_scans({
        {"007 000 0x1F 0X7FFFFFFF - 2147483648", "7 0 31 2147483647 - 2147483648"},
        {"1.5E3 .5 00.25e-12 1e123", "1.5e3 .5 0.25e-12 1e123"},
        {"0x80000000", "0", "Hexadecimal constant: '80000000' cannot"},
        {"2147483648", "1", "Long constant '2147483648' too large (MAX 2147483647)."},
        {"-99999999999999999999", "- 1", "'-99999999999999999999' too large (MAX -2147483648)."},
        {"1.e5", "e5", "Digit(s) expected after '.'"},
        {"1e+x", "x", "Digit(s) expected in exponent"},
        {"1e3081", "1e308 1", "Exponent too large"},
        {"\"a\"\"B|\" \"\" \"x\n^y\"", "'a\"B|' '' 'xy'"},
        {"\"open\nnext", "next", "main(   1): Error: '\"' expected at end of string."},
    });
}

TEST(Scanner, ALogicalLineHasTheNumberOfItsFirstLine) {
    ScannerFixture fixture("a\n^ b\n^ c\nd\n#define m(x) x\n^ + 1\n| note\nm(\ne)\nf");
    std::vector<int> lines;
    while (fixture.scanner.lex_token() != Token::END_OF_FILE) lines.push_back(fixture.diagnostics.position().line);
    EXPECT_THAT(lines, testing::ElementsAre(1, 1, 1, 4, 9, 9, 9, 10));
}

TEST(Scanner, AnErrorAtAnIllegalCharacterEndsTheCompilation) {
    ScannerFixture fixture("@");
    EXPECT_EQ(fixture.scanner.lex_token(), Token::ILLEGAL_CHAR);
    EXPECT_THROW(fixture.diagnostics.parse_error(fixture.scanner.current().text, false), CompilationEnded);
}

TEST(Scanner, RecoveryDropsTheRestOfTheLogicalLine) {
    ScannerFixture fixture("#define m a b\nm \"c\n^ d\ne");
    fixture.scanner.lex_token();
    fixture.scanner.skip_rest_of_line();
    EXPECT_EQ(fixture.tokens(), "e");
}

TEST(Scanner, SqlTextRunsUpToAKeywordInTheRange) {
    ScannerFixture fixture("#define KEY t.k\nselect KEY, 1.5 | selectdo\n where A = \"it\"\"s\"\n^ or b\nSELECTDO x");
    fixture.scanner.lex_token();
    const SqlText sql = fixture.scanner.lex_sql_text(Token::WHEREBIND, Token::ENDSELECT);
    EXPECT_EQ(sql.text, " t.k, 1.5 \n where a = \"it\"\"s\"^ or b\n\n");
    EXPECT_FALSE(sql.is_cut);
    EXPECT_EQ(fixture.tokens(), "selectdo x");

    ScannerFixture large(std::string(SqlText::kMaxSize, '1') + "endselect");
    EXPECT_TRUE(large.scanner.lex_sql_text(Token::WHEREBIND, Token::ENDSELECT).is_cut);
}

TEST(Scanner, QuotedSqlTextKeepsItsCase) {
    // A quote left open ends with its line.
    ScannerFixture fixture("select A where b = 'It''s KEY | ENDSELECT' or C = 'X\nOr D endselect");
    fixture.scanner.lex_token();
    const SqlText sql = fixture.scanner.lex_sql_text(Token::WHEREBIND, Token::ENDSELECT);
    EXPECT_EQ(sql.text, " a where b = 'It''s KEY | ENDSELECT' or c = 'X\nor d ");
}

TEST(Scanner, OnlyTheFirstWordOfALineClosesAUsageBlock) {
    ScannerFixture fixture("dllusage\nSay \"enddllusage | or\n  EndDllUsage x\nfunctionusage\ndllusage");
    fixture.scanner.lex_token();
    EXPECT_EQ(fixture.scanner.lex_usage_text(UsageKind::kDll), "Say \"enddllusage | or\n  ");
    EXPECT_EQ(fixture.scanner.lex_token(), Token::NAME);
    fixture.scanner.lex_token();
    EXPECT_EQ(fixture.scanner.lex_usage_text(UsageKind::kFunction), std::nullopt);
    EXPECT_EQ(fixture.messages.text(),
              "main(   5): Error: Missing 'endfunctionusage' for 'functionusage' at line 4.\n");
}

TEST(Scanner, PreprocessedTextIsWrittenOnRequest) {
    const ScannerFixture::Files includes = {{"sys", "#define twice(x) x * 2\nlong s\n"}};
    const std::string source = "#include <sys>\n#define Q \"a\"\"b\"\nA = twice(Q) |why\n#if 0\nb\n#endif\nc";

    ScannerFixture all(source, {.writes_all_text = true}, includes);
    all.tokens();
    EXPECT_EQ(all.trace.text(),
              "\n\n\n\n# 2 \"sys\"\nlong s\n\n\n\n# 3 \"main\"\na = \"a\"\"b\" * 2 \n\n# 6 \"main\"\n\nc");

    ScannerFixture user(source, {.writes_user_text = true}, includes);
    user.tokens();
    EXPECT_EQ(user.trace.text(),
              "\n\n# 1 \"main\"\n#include <sys>\n#define q\t\"a\"\"b\"\na = twice( Q) |why\n\n# 6 \"main\"\n\nc");

    ScannerFixture tokens("if", {.writes_tokens = true});
    tokens.tokens();
    EXPECT_THAT(tokens.trace.text(),
                testing::StartsWith("\n----------- main(1) ---------\n285 -- if                   "));
}

}  // namespace
}  // namespace tarv::compiler
