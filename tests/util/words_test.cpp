/*
 * Checks how text is cut into words at separators or blanks, and how a pattern is located.
 */
#include "util/words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;

TEST(Words, EmptyOnesAreKeptUnlessDropped) {
    // A separator at the start or in a pair gives an empty word, one at the end does not.
    EXPECT_THAT(al_split_words(",a,, b c ,", ",", " "), ElementsAre("", "a", "", "b c"));
    EXPECT_THAT(al_split_words(",a,,b", ",", "", kSplitDropEmpty), ElementsAre("a", "b"));
    EXPECT_THAT(al_split_words("  a  b ", " ", " "), ElementsAre("a", "b"));
}

TEST(Words, AnyByteSeparatesOrIsSkipped) {
    // The literal is broken after \x9b because a c right behind it would be read as another hex
    // digit.
    EXPECT_THAT(al_split_words("a\xa7 b\xa7\xa7\x9b"
                               "c",
                               "\xa7", " \x9b"),
                ElementsAre("a", "b", "", "c"));
    EXPECT_THAT(al_split_words(std::string_view("a,b\0,c", 6), ","), ElementsAre("a", "b"));
}

TEST(Words, QuotesCountOnlyAtTheirEnds) {
    // A quote ends a word only before a blank or the end; inside a word it is ordinary.
    EXPECT_THAT(al_split_blanks(R"('x y' don't " a'b" 'it's so' "open end)"),
                ElementsAre("'x y'", "don't", "\" a'b\"", "'it's so'", "\"open end"));
}

TEST(Words, PositionsCountFromOne) {
    const std::tuple<const char*, const char*, size_t> cases[] = {
        {"abcabc", "ca", 3}, {"abc", "", 0}, {"abc", "abcd", 0}, {"abc", "a", 1}, {"", "a", 0}};
    for (const auto& [text, pattern, position] : cases) EXPECT_EQ(al_strpos(text, pattern), position) << text;
}

}  // namespace
}  // namespace tarv
