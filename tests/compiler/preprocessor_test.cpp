/*
 * Runs small sources through the preprocessor and scanner and compares the tokens and messages
 * that come out. Most tests are tables for expect_scans(), where a case has its source, its tokens
 * and part of its single message, or no message at all. Each case gets a new fixture, so macros,
 * switches and included files do not carry over to the next. Tests that expect several messages,
 * or look at switches and notes, build a ScannerFixture themselves.
 */
#include "compiler/scanner_fixture.h"

namespace tarv::compiler {
namespace {

// Joins the copies without a separator; a count of 0 gives an empty string.
std::string repeated(std::string_view text, int count) {
    return join(std::vector(count, text), "");
}

TEST(Preprocessor, MacrosExpand) {
    // Macros are told apart by their parameters, so f, f() and f(a) exist side by side, while f(a)
    // and f(b) are the same. Commas within parentheses or strings do not separate arguments. The
    // limits are passed on purpose: 255 commas make 256 arguments, and an argument of 8000
    // characters is accepted, but used 30 times it makes a body of 240000, which is not.
    expect_scans({
        {"#DEFINE Max 1 | note\n| more\n^ + \"a|\n^b\"\nmax", "1 + 'a|b'"},
        {"#define f 0\n#define f() e\n#define f(a) (a)\nf f () f((1,2)) f(\",)\")", "0 e ( ( 1 , 2 ) ) ( ',)' )"},
        {"#define f(a, ...) a [...]\nf(1) f( 1, 2 , 3)", "1 [ ] 1 [ 2 , 3 ]"},
        {"#define f(x, Y) x##Y x ## Y \"x\" x.y y\nf(a,b)", "ab a b 'a' x.y y"},
        {"#define f(x) -x\n#define g f\ng (1)", "- 1"},
        {"#define if 1\nif\n#undef if\nif", "1 if"},
        {"#define f(a) a\n#define f(b) b\nf(1)", "1"},
        {"#define a 1\n#define a 2\na", "2", "Warning: Macro 'a' redefined."},
        {"#define a a\na", "<ended>", "Macro recursion / Preprocessor stack overflow (While expanding macro 'a')"},
        // The end of the input ends a list; an expansion that calls its macro so again meets the same limit.
        {"#define f(a) [a]\nf(1, 2", "[ 1 ]"},
        {"#define f(n) f(l,\nf(2)", "<ended>",
         "Macro recursion / Preprocessor stack overflow (While expanding macro 'f')"},
        {"#define f(a) a\nf", "<ended>", "Macro 'f': Illegal number of arguments."},
        {"#define f(a, ...) a\nf()", "<ended>", "before ellipsis"},
        {"#define f(..., a) a", "", "should be the last argument"},
        {"#define f(a) a\nf(\"a\n\")", "<ended>", "New-line in string argument 1"},
        {"#define f(...) 1\nf(" + repeated(",", 255) + ")", "<ended>", "arguments (255) exceeded"},
        {"#define f(a, b) 1\nf(1," + repeated("x", 8190) + ")", "<ended>", "Argument 2 too large"},
        {"#define f(a) " + repeated("a ", 30) + "\nf(" + repeated("x", 8000) + ")", "<ended>", "Macro 'f': too large."},
        {"#define\na", "a", "#define: Missing macro name."},
        {"#define f(a) a\n#undef f(a, b)", "", "#undef: Macro 'f(a,b)' not defined."},
    });
}

TEST(Preprocessor, MacrosThatImitateBooleansGiveWayToTheKeywords) {
    // A skipped macro leaves the keyword, so "true" stays "true"; one with only a warning still
    // takes effect, so "false" becomes "- 1". Under strict_boolean the illegal body is an error.
    expect_scans(
        {
            {"#define TRUE 1 | yes\ntrue", "true", "Skipping illegal macro 'true' (1)"},
            {"#define false -1\nfalse", "- 1", "Warning: Macro 'false' has illegal body: -1"},
            {"#pragma strict_boolean\n#define true(x) 1\ntrue", "true", "Error: Macro 'true' has illegal body ("},
            {"#define bool long\nbool", "long", "do you mean boolean"},
        },
        {.tiv = 1000});
    // With this format and the default tiv the macro simply holds. All warning levels are on, to
    // show that nothing is reported.
    expect_scans({{"#define true 1\ntrue", "1"}}, {.format = object::Release::k61, .give_mask = kAllLevels});
}

TEST(Preprocessor, ConditionalsChooseLines) {
    // Once a branch is chosen, later conditions are not evaluated, so "#elif 1 / 0" passes
    // silently. Skipped lines still count nested conditionals, but an open quote, an unknown
    // directive or a #define in them has no effect: "c" stays "c". Of nested levels 49 are
    // accepted and the fiftieth ends the compilation.
    expect_scans({
        {"#define V 3\n#if V > 5\na\n#elif V = 3 | c\nb\n#elif 1 / 0\nc\n#else\nd\n#endif\ne", "b e"},
        {"#define f(x)\n#ifdef f and not g\na\n#endif\n#ifndef g\nb\n#endif", "a b"},
        {"#define os linux\n#if os = \"linux\"\na\n#endif", "a"},
        {"#if(none)\n \" #else\n #if 1\na\n#else\nb\n#endif\n#bad\n#define c d\n#else\nc\n#endif", "c"},
        {"#if 1\n#else\n#elif 1\na\n#endif", "", "#elif: Not allowed in #else block"},
        {"#else\na", "a", "#else: Not in conditional #if.. block"},
        {"#ifdef\n#endif", "", "#ifdef: Missing argument after '#ifdef'"},
        {"#if a := 1\n#endif", "", "Assingment not possible in #if"},
        {"\n#if 0\na", "", "missing #endif on #if.. at line 2"},
        {"#if 1\na", "a", "missing #endif on #if.. at line 1"},
        {repeated("#if 1\n", 49) + "a\n#if 1", "a <ended>", "Nesting of conditional #if.. too deep"},
    });
}

TEST(Preprocessor, IncludesAreReadOnceAndKeepTheirOwnState) {
    // "one" turns warnings off for itself only: its "hush" is silent, while the main file's
    // warning is shown. Its macro m outlives it.
    const ScannerFixture::Files includes = {
        {"one", "#define m 1\n#pragma nowarnings\n#pragma warning hush\nx"},
        {"open", "#pragma language sql start 5\n"},
    };
    // The "y" after the first #include is scanned once that file has ended, and the second
    // #include adds no further "x". The "100%s" must come out as it is and not be used as a
    // format. The zuv_stdlib case has no such file in the map, so trying to read it would throw.
    expect_scans(
        {
            {"#include \"one\" y\n#include <one>\nm\n#pragma warning 100%s", "x y 1", "main(   4): Warning: 100%s"},
            {"#include \"open\"", "", "open(   2): Error: #pragma sql language error: start '5' without end"},
            {"#pragma nozuv_stdlib\n#include <zuv_stdlib>", "", "NOT included"},
            {"#include (one) a", "a", "#include (file) not expected"},
            {"#include <one\na", "a", "#include: Missing '>'"},
            {"#include one", "one", "Filename not specified"},
        },
        {}, includes);
}

TEST(Preprocessor, AFileThatEndsInSkippedLinesClosesEveryLevel) {
    // The included file ends while its "#if 0" is skipping, which closes that level and also the
    // one opened in "main". Scanning then resumes with "a", and the #endif in "main" has nothing
    // left to close.
    ScannerFixture fixture("#if 1\n#include \"skipping\"\na\n#endif\nb", {}, {{"skipping", "x\n#if 0\ny"}});
    EXPECT_EQ(fixture.tokens(), "x a b");
    EXPECT_EQ(fixture.messages.text(),
              "skipping(   3): Error: missing #endif on #if.. at line 2\n"
              "skipping(   3): Error: missing #endif on #if.. at line 1\n"
              "main(   4): Error: #endif: Not in conditional #if.. block\n");
}

TEST(Preprocessor, IncludesNestAHundredDeep) {
    ScannerFixture::Files includes;
    // File n includes file n + 1. Starting at "1" opens 100 files on top of "main", which fits;
    // starting at "0" opens 101, which does not.
    for (int depth = 0; depth < 100; ++depth) includes[std::to_string(depth)] = formatted("#include \"%d\"", depth + 1);
    includes["100"] = "deep";
    expect_scans({{"#include \"1\"", "deep"}, {"#include \"0\"", "<ended>", "stack overflow"}}, {}, includes);
}

TEST(Preprocessor, PragmasAndOptionsReachTheCompiler) {
    ScannerFixture fixture(
        "#pragma used table \"tccom001\"\n#pragma used dll olib | why\n#pragma sticky\n#pragma variant=5\n"
        "#pragma language sql start 5\n#pragma nodebug\n#include \"i\"\n#include \"i\"\nlevel flag",
        {}, {{"i", "#pragma language sql start 6\n#pragma language sql end 6\n"}});
    // The first "=" separates name and value, so the value is "a=b"; without one, the value is 1.
    // The names are found in lower case by the source.
    fixture.preprocessor.pp_define_option("LEVEL=a=b");
    fixture.preprocessor.pp_define_option("Flag");
    fixture.scanner.lex_token();

    const Switches& switches = fixture.preprocessor.switches();
    EXPECT_TRUE(switches.sticky);
    EXPECT_FALSE(switches.line_records);
    EXPECT_EQ(switches.variant, '5');
    // The included file started and ended dialect 6, and dialect 5 of the main file is still in
    // force.
    EXPECT_EQ(switches.sql_dialect, '5');
    EXPECT_EQ(fixture.tokens(), "= b 1");
    EXPECT_THAT(fixture.notes,
                testing::ElementsAre("@(#)-DLEVEL=a=b", "@(#)-DFlag", "2 tccom001", "dll olib", "1 i", "1 i"));

    expect_scans({
        {"#pragma Sticky", "", "Unknown #pragma Sticky"},
        {"#pragma notransactions\n#pragma notransactions", "", "already defined"},
        {"#pragma used table", "", "Unknown #pragma used table"},
        {"#pragma language sql switch", "", "Unknown form of #pragma language sql switch"},
        {"#pragma language sql switch 7", "", "unsupported dialect '7'"},
        {"#pragma language sql begin 5", "", "Unknown keyword 'begin'"},
        {"#pragma language sql end 6", "", "End without start"},
        {"#pragma language sql start 5\n#pragma language sql end 6", "",
         "Dialect '6' does not match current dialect '5'"},
        {"#pragma fatal no way\na", "<ended>", "Fatal Error: no way"},
    });
}

}  // namespace
}  // namespace tarv::compiler
