#include "text/width.h"

#include <gtest/gtest.h>

#include "text/support/text_environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using namespace test;

TEST(Width, ClassicTextIsAsWideAsItsNativeForm) {
    const TextEnvironment environment(Store::kClassic, "KANJI-EUC");
    EXPECT_EQ(TSSmbs_width("AB\0331C\x8B\x80\t"), 4);
    EXPECT_EQ(TSSmbs_width(tss("a漢αｱ")), 6);
}

TEST(Width, UnicodeTextGoesByItsProperties) {
    const TextEnvironment environment(Store::kUnicode, "SJIS");
    EXPECT_EQ(TSSmbs_width(tss("漢\u0301😀") + "\x8B\x80"), 5);
    EXPECT_EQ(TSSmbs_width_default(tss("α")), 2);
    EXPECT_EQ(TSSmbs_width_narrow_ambiguous(tss("α")), 1);
}

TEST(Width, CellsAndCharactersLeadToEachOther) {
    const TextEnvironment environment(Store::kUnicode);
    const std::string text = tss("a漢\0331b");
    EXPECT_EQ(TSSmbs_width_n(text, 4), 3);
    EXPECT_EQ(TSSmbs_width_n(text, 5), -1);
    EXPECT_EQ(TSSmbs_char_at_column(text, 2), 1);
    EXPECT_EQ(TSSmbs_char_at_column(text, 3), 4);
    EXPECT_EQ(TSSmbs_char_at_column(text, 4), -1);
    EXPECT_EQ(TSSmbs_char_at_column("ab\0..."s, 5), 5);
    EXPECT_EQ(TSSmbs_char_at_column("ab\0..."s, 6), -1);
}

TEST(Width, FittingNeverSplitsACharacter) {
    const TextEnvironment environment(Store::kUnicode);
    const struct {
        std::string text;
        size_t room;
        int32_t cells;
        uint32_t flags;
        std::string fitted;
        int32_t characters;
    } cases[] = {
        {tss("ab漢"), 10, 3, kFitPadWithBlanks, "ab>", 2},
        {tss("ab漢"), 10, 4, 0, tss("ab漢"), 3},
        {tss("ab漢"), 5, 4, kFitPadWithBlanks, "ab  ", 2},
        {"ab\ncd", 10, 5, kFitPadWithBlanks, "ab   ", 2},
        {"abcdef", 3, 5, 0, "abc", 3},
        {"a\0331\x8B"
         "b",
         10, 1, 0, "a\0331\x8B", 2},
        {"\0331a\x8B\x80"
         "b",
         10, 5, kFitDropEscapes | kFitDropCodeFeatures | kFitDropLineDrawing, "ab", 2},
    };
    for (const auto& example : cases) {
        std::vector<char> out(example.room, '.');
        const FittedText result = TSSmbs_fit_width(out, example.text, example.cells, '>', example.flags);
        EXPECT_EQ(text_in(out), example.fitted);
        EXPECT_EQ(result.length, example.fitted.size());
        EXPECT_EQ(result.characters, example.characters) << example.fitted;
    }
}

}  // namespace
}  // namespace tarv
