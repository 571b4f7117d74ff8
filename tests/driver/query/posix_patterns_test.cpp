/*
 * Checks which patterns read the same in the query language and as POSIX patterns. One table feeds
 * qp_reads_as_posix_pattern, which judges the pattern text alone. The other feeds
 * qp_mark_posix_pattern, which also weighs the anchors and leaves its verdict as kMarkPosixPattern
 * in the operand's marks.
 */
#include "driver/framework/query/posix_patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/framework/sql/operands.h"

namespace tarv::driver::test {
namespace {

TEST(PosixPatterns, PassOnlyWhatBothDialectsReadAlike) {
    // The pattern is a std::string because one case holds a zero byte: a plain char pointer would
    // end there and test "a" in place of the three bytes that must fail.
    const struct {
        std::string pattern;
        bool alike;
    } kCases[] = {
        // Items and their repeats.
        {"abc", true},
        {"a.c", true},
        {"a*b*", true},
        {"a{2}", true},
        {"a{2,}", true},
        {"a{0,254}", true},
        {"a{255}", false},  // 255 is the query language's open end
        {"a{3,2}", false},
        {"a{2,3,4}", false},
        {"a{x}", false},
        {"a{}", false},
        {"a{2", false},
        {"a**", false},
        {"a*{2}", false},
        {"*a", false},
        {"{2}", false},
        // Escapes: a character special in either stands for itself in both; others differ.
        {"a\\.b", true},
        {"\\*\\[\\]\\(\\)\\{\\}\\^\\$\\\\\\+\\?\\|", true},
        {"\\d", false},
        {"\\n", false},
        {"\\1", false},
        {"a\\", false},
        // Special in one dialect only.
        {"a+", false},
        {"a?", false},
        {"a|b", false},
        {"(a)", false},
        {"^a", false},
        {"a$", false},
        {"a]", false},
        {"a}", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"", false},
        // Bracket expressions.
        {"[abc]", true},
        {"[^abc]", true},
        {"[]a]", true},
        {"[^]a]", true},
        {"[a-z0-9_]", true},
        {"[-a]", true},
        {"[a-]", true},
        {"[a^]", true},
        {"[a-c-e]", false},
        {"[z-a]", false},
        {"[a\\]]", false},
        {"[[:digit:]]", false},
        {"[a", false},
        {"[]", false},
        {"[a\nb]", false},
        {"[\xE9-\xFA]", false},  // ranges only between plain ASCII ends
        {"[\xE9\xFA]", true},
        // A four-byte character is one character, whatever its bytes.
        {"\x9B\x01\x2A\x5B*", true},
        {"[\x9B\x01\x2A\x5B]", true},
        {"\x9B\x01", false},
    };
    for (const auto& each : kCases) {
        EXPECT_EQ(qp_reads_as_posix_pattern(each.pattern), each.alike) << '"' << each.pattern << '"';
    }
}

TEST(PosixPatterns, AreMarkedWithoutTheAnchorsThatAViewWritesIntoThem) {
    using enum PatternAnchors;
    // With kWithin the pattern must bring both anchors itself, and what lies between them must
    // pass on its own: "^an.*$" leaves "an.*", while "^^a$" leaves "^a" and "^$" leaves nothing,
    // which both fail. In "^a\$" the last dollar is escaped, so the closing anchor is absent. With
    // kAround the text must come without anchors.
    const struct {
        const char* pattern;
        PatternAnchors anchors;
        bool marked;
    } kCases[] = {
        {"an.*", kAround, true},  {"^an.*$", kAround, false}, {"^an.*$", kWithin, true},
        {"an.*", kWithin, false}, {"^an.*", kWithin, false},  {"^a\\$", kWithin, false},
        {"^^a$", kWithin, false}, {"^$", kWithin, false},     {"^a+$", kWithin, false},
    };
    for (const auto& each : kCases) {
        // Made anew for each case, so that no mark from the case before can show up here.
        qp_operand operand;
        qp_mark_posix_pattern(operand, each.pattern, each.anchors);
        EXPECT_EQ((operand.marks & kMarkPosixPattern) != 0, each.marked) << each.pattern;
    }
}

}  // namespace
}  // namespace tarv::driver::test
