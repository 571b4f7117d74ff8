#include "util/words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarv {
namespace {

using testing::ElementsAre;

TEST(Words, EmptyOnesAreKeptUnlessDropped) {
    EXPECT_THAT(al_split_words(",a,, b c ,", ",", " "), ElementsAre("", "a", "", "b c"));
    EXPECT_THAT(al_split_words(",a,,b", ",", "", kSplitDropEmpty), ElementsAre("a", "b"));
    EXPECT_THAT(al_split_words("  a  b ", " ", " "), ElementsAre("a", "b"));
}

TEST(Words, QuotesCountOnlyAtTheirEnds) {
    EXPECT_THAT(al_split_blanks(R"('x y' don't " a'b" 'it's so' "open end)"),
                ElementsAre("'x y'", "don't", "\" a'b\"", "'it's so'", "\"open end"));
}

}  // namespace
}  // namespace tarv
