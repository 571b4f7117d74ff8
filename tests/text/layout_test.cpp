/*
 * Checks how text with line ends and escape sequences is measured, copied into fixed fields and
 * aligned. Widths count what is shown, while copies carry the sequences' bytes along and fill the
 * field with blanks.
 */
#include "text/layout.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace tarv {
namespace {

TEST(Layout, ControlSequencesTakeNoRoom) {
    const test::Environment environment;
    const std::string_view text = "ab\x1b\x14\nycd\nlast   ";
    // The sequence 0x14 takes two bytes, here the newline and the y, so the first line shows
    // "abcd". Blanks at the end of the text do not count, but those before a newline do, as the
    // next text shows.
    EXPECT_EQ(al_esc_text_scan(text).lines, 2);
    EXPECT_EQ(al_esc_text_scan(text).width, 4);
    EXPECT_EQ(al_esc_text_scan("ab  \nc ").width, 4);
    EXPECT_EQ(al_text_width("ab\x1b\x14xycd"), 4);

    std::string line(9, '?');
    EXPECT_EQ(al_esc_text_copy(text, 2, line), 4);
    EXPECT_EQ(line, "last     ");

    // From a line to the end, the line ends as blanks; a sequence's newline is no line end.
    std::string rest(12, '?');
    // The answer 4 is the width of "bc d", although seven bytes are copied.
    EXPECT_EQ(al_esc_text_copy_to_end("a\nb\x1b\x13\nc\nd  ", 2, rest), 4);
    EXPECT_EQ(rest, "b\x1b\x13\nc d     ");
    EXPECT_EQ(al_esc_text_copy_to_end("a\nb", 3, rest), 0);
    EXPECT_EQ(rest, std::string(12, ' '));
}

TEST(Layout, ParametersOfASequenceAreSingleBytes) {
    const test::Environment environment;
    // In the last case 0x22 announces two more bytes, 0x9B and a newline; only the second newline
    // ends the line.
    const struct {
        std::string_view text;
        int32_t lines, width;
    } cases[] = {
        {"a\x1b\x13\x9b\nbc", 2, 2},           // a parameter that would lead a four-byte character
        {"\x1b\x16xy\x20\x1b\x14\nzq", 1, 1},  // an empty counted sequence, then one whose parameter is a newline
        {"a\x1b\x17xy\x22\x9b\n\nb", 2, 1},
    };
    for (const auto& [text, lines, width] : cases) {
        EXPECT_EQ(al_esc_text_scan(text).lines, lines) << testing::PrintToString(text);
        EXPECT_EQ(al_esc_text_scan(text).width, width) << testing::PrintToString(text);
    }
    std::string line(4, '?');
    EXPECT_EQ(al_esc_text_copy(cases[0].text, 2, line), 2);
    EXPECT_EQ(line, "bc  ");
}

TEST(Layout, BlanksMoveRoundTheText) {
    // Centring three blanks puts the odd one on the right. In the last field the 0x20 is the
    // fourth byte of a character, not a blank, so nothing moves.
    const std::tuple<size_t (*)(std::span<char>), std::string, std::string> cases[] = {
        {text_shift_left, "  a b", "a b  "},
        {text_shift_right, "  abc", "  abc"},
        {text_shift_right, "abc  ", "  abc"},
        {text_shift_right, " a b ", "  a b"},
        {text_shift_right, "  ", "  "},
        {text_centre, "ab   ", " ab  "},
        {text_shift_right, "\x9b\xbc\x81 ", "\x9b\xbc\x81 "}};
    for (auto [align, field, expected] : cases) {
        align(field);
        EXPECT_EQ(field, expected);
    }
}

}  // namespace
}  // namespace tarv
