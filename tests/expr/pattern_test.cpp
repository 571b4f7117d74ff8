/*
 * Checks the two pattern compilers, `yy_regcomp` and `yy_likecomp`, whose program strings are both
 * run by `yy_regexec`. Tables fix the dialect and its error numbers, and random patterns are
 * compared with `std::regex` where the two dialects agree. Error messages go through the shared
 * log hook, and the tools version is global state that changes how a reversed range compiles.
 */
#include "expr/pattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "env/system/tools_version.h"
#include "expr/messages.h"

namespace tarv {
namespace {

using test::take_expression_messages;

// Four bytes that match as one character: `^.{2}$` accepts an `a` followed by it, and its last
// byte cannot be matched alone.
#define WIDE "\x9B\xBC\x81\xE9"
// Sorts after WIDE, so a class can hold a rising range from one to the other.
#define WIDER "\x9B\xBC\x82\x80"

/// The text that matches, or "-".
std::string match(const std::string& pattern, const std::string& subject) {
    std::string program;
    EXPECT_TRUE(yy_regcomp(pattern, program)) << pattern;
    // An empty match gives an empty text, which stays distinct from the "-" of no match.
    const std::optional<PatternMatch> found = yy_regexec(subject, program);
    return found ? subject.substr(found->start, found->length) : "-";
}

bool like(std::string_view subject, std::string_view pattern) {
    std::string program;
    EXPECT_TRUE(yy_likecomp(pattern, program, '\\')) << pattern;
    return yy_regexec(subject, program).has_value();
}

TEST(Patterns, MatchAsTheDialectSays) {
    // A repeat with nothing repeatable before it is literal: a star that opens a pattern or group,
    // and also one after a group, so `(a){2}` finds the text `a{2}`. A back reference can repeat:
    // in `(a*)b\1*c` the group holds `aa`, taken twice more before the `c`. Where the group is
    // empty, that repeat must still end. A newline ends the pattern.
    const std::array<const char*, 3> cases[] = {
        {"^abc$", "abc", "abc"},
        {"^b", "abc", "-"},
        {"a$x^", "a$x^", "a$x^"},
        {"x*", "abc", ""},
        {"*a(*)*", "*a**", "*a**"},
        {"x(**)", "x*", "-"},
        {"x(**)", "x***", "x**"},
        {"{*", "{{", "-"},
        {"{*", "{*", "{*"},
        {"a{2,}", "baaaa", "aaaa"},
        {"(a){2}", "aa{2}", "a{2}"},
        {"a{1}{2}", "aa{2}", "a{2}"},
        {"(a*)b\\1*c", "aabaaaac", "aabaaaac"},
        {"(x*)\\1*y", "y", "y"},
        {"[]a-c-]*", "]b-d", "]b-"},
        {"[a\\-c\\]]*", "a-]b", "a-]"},
        {"a\\nb\\.\\", "a\nb.\\", "a\nb.\\"},
        {"ab\nignored", "abc", "ab"},
        {"^.{2}$", "a" WIDE, "a" WIDE},
        {".*\xE9", WIDE, "-"},
        {"[^abc]", "a" WIDE, WIDE},
        {"[\x01-\xFF]", WIDE, "-"},
        {"[a" WIDE "-" WIDER "]*", WIDER "a" WIDE "b", WIDER "a" WIDE},
        {"[^" WIDE "]", WIDE WIDER, WIDER},
    };
    for (const auto& [pattern, subject, expected] : cases) EXPECT_EQ(match(pattern, subject), expected) << pattern;
}

TEST(Patterns, AgreeWithTheStandardLibraryOnRandomOnes) {
    const char* const atoms[] = {"a", "b", ".", "[ab]", "[^a]"};
    const char* const repeats[] = {"", "*", "*", "{2}", "{0,2}", "{1,}"};
    // The fixed seed yields the same patterns on each run, so a mismatch can be reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 1500; ++round) {
        // Anchors are added only at the ends and repeats only after single atoms, where both
        // dialects read them alike.
        std::string pattern = random() % 4 == 0 ? "^" : "";
        for (auto count = random() % 6 + 1; count > 0; --count) {
            pattern.append(atoms[random() % std::size(atoms)]).append(repeats[random() % std::size(repeats)]);
        }
        pattern += std::array{"", "$", "c"}[random() % 3];
        std::string subject;
        for (auto count = random() % 14; count > 0; --count) subject += "aaaabbc"[random() % 7];

        std::smatch expected;
        const bool found = std::regex_search(subject, expected, std::regex(pattern));
        ASSERT_EQ(match(pattern, subject), found ? expected.str() : "-") << pattern << " on " << subject;
    }
}

TEST(Patterns, ErrorsHaveTheirNumbers) {
    test::collect_expression_messages();
    const std::pair<const char*, int32_t> cases[] = {
        {"a{300}", 11},   {"a{x}", 16},
        {"a{2", 16},      {"(a\\1)", 25},
        {"a\\\n", 36},    {"", 41},
        {"(a(b))", 42},   {"a)", 42},
        {"a{2,3,4}", 44}, {"a{3,2}", 46},
        {"[ab", 49},      {"[a\nb]", 49},
        {"[a][b]", 50},   {"()()()()()()()()()()", 43},
    };
    for (const auto& [pattern, number] : cases) {
        std::string program;
        EXPECT_FALSE(yy_regcomp(pattern, program, 60)) << pattern;
        EXPECT_EQ(expr_err(), number) << pattern;
    }
    // The messages of all rows pile up in one text, so only the first row's can be matched at the
    // start.
    EXPECT_THAT(take_expression_messages(),
                testing::StartsWith("Regular expression error nr 11 (Overflow in {n,m}) in 'a{300}'\n"));
}

TEST(Patterns, AReversedRangeIsAnErrorOnlyWithNewerTools) {
    test::collect_expression_messages();
    dt_version_from_text("da7.1_z");
    // With this version a reversed range stands for its two ends: `a` and `z` match, and the `b`
    // between them stops the match.
    EXPECT_EQ(match("[z-a]*", "azb"), "az");
    EXPECT_EQ(take_expression_messages(), "");
    EXPECT_EQ(match("[" WIDE "-a]", "ba"), "a");
    EXPECT_THAT(take_expression_messages(), testing::HasSubstr("warning nr 60"));

    dt_version_from_text("du7.6_r");
    std::string program;
    EXPECT_FALSE(yy_regcomp("[z-a]", program));
}

TEST(Patterns, LikeMatchesWholeSubjects) {
    // `_` takes the whole wide character, and the match must cover the subject, so `b%` fails on
    // `abc`. A dot is an ordinary character here.
    EXPECT_TRUE(like("a" WIDE "cde", "a_c%"));
    EXPECT_FALSE(like("abc", "b%"));
    EXPECT_FALSE(like("abc", "a."));
    EXPECT_TRUE(like("a%\\", "a\\%\\\\"));
    EXPECT_TRUE(like("", ""));

    std::string program;
    // The escape may precede a wildcard or itself; before `b` it is an error.
    EXPECT_FALSE(yy_likecomp("a\\b", program, '\\'));
    EXPECT_EQ(expr_err(), 61);
}

TEST(Patterns, LongOnesNeitherOverflowTheStackNorTakeForever) {
    std::string stars;
    for (int i = 0; i < 100000; ++i) stars += "a*";
    // Recursion for each of the 100000 items could exhaust the stack.
    EXPECT_EQ(match(stars + "b", "aab"), "aab");

    std::string percents;
    for (int i = 0; i < 30; ++i) percents += "%a";
    // The subject has no `b`, so plain backtracking would try every way to spread thirty `a`s over
    // 5000 places before failing.
    EXPECT_FALSE(like(std::string(5000, 'a'), percents + "%b"));
}

}  // namespace
}  // namespace tarv
