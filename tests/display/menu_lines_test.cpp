/*
 * Checks how one text line of a menu description is split into a keyword, label, item number and
 * mnemonic. Whole lines go through ds_split_menu_line first, then lines with overlong fields. The
 * token routines are tested last and on their own, by the position they return and the text they
 * leave in the caller's string.
 */
#include <gtest/gtest.h>

#include "display/menus.h"

namespace tarv {
namespace {

TEST(MenuLines, SplitIntoKeywordLabelNumberAndMnemonic) {
    struct Case {
        std::string_view line;
        DsMenuLine fields;
    };
    // Keywords are lowercased, beyond ASCII too: byte C4 becomes E4. A number that does not parse
    // gives 0, and a missing or blank mnemonic falls back to the label's first character, so
    // "Exit" gives 0 and "E". An empty label ends the split, so ",7,x" yields neither 7 nor x.
    const Case cases[] = {
        {"MenuItem Open...,11,O", {"menuitem", "Open...", 11, "O"}},
        {"menuitem Save as, 12, a", {"menuitem", "Save as", 12, "a"}},
        {"menuitem Quit\t99", {"menuitem", "Quit", 99, "Q"}},
        {"menuitem ,7,x", {"menuitem", "", 0, ""}},
        {"menuitem Back\\tslash,-3 zz", {"menuitem", "Back\tslash", -3, "z"}},
        {"menuitem Exit", {"menuitem", "Exit", 0, "E"}},
        {"popup \xC4rger,x1", {"popup", "\xC4rger", 0, "\xC4"}},
        {"\xC4NDERN X,1", {"\xE4ndern", "X", 1, "X"}},
        {"  #indented x", {"#indented", "x", 0, "x"}},
        {"menu", {"menu", "", 0, ""}},
        {"menuitem A,1,   ", {"menuitem", "A", 1, "A"}},
    };
    for (const Case& c : cases) {
        const DsMenuLine fields = ds_split_menu_line(c.line);
        EXPECT_EQ(fields.keyword, c.fields.keyword) << c.line;
        EXPECT_EQ(fields.label, c.fields.label) << c.line;
        EXPECT_EQ(fields.item, c.fields.item) << c.line;
        EXPECT_EQ(fields.mnemonic, c.fields.mnemonic) << c.line;
    }
}

TEST(MenuLines, FieldsOverTheirWidthsAreCut) {
    const std::string long_field(40, 'k');
    const DsMenuLine fields = ds_split_menu_line(long_field + " " + std::string(90, 'l') +
                                                 ",0000000000000000000000000000000000042," + std::string(40, 'm'));
    EXPECT_EQ(fields.keyword, std::string(kDsMenuFieldWidth, 'k'));
    EXPECT_EQ(fields.label, std::string(kDsMenuLabelWidth, 'l'));
    // The number's first 31 digits are all zeros.
    EXPECT_EQ(fields.item, 0);
    EXPECT_EQ(fields.mnemonic, "m");
    // A character may span several bytes: one that begins with 9B is taken here as four, so a
    // mnemonic cannot simply be the first byte.
    EXPECT_EQ(ds_first_character("\x9B\x41\x42\x43rest"), "\x9B\x41\x42\x43");
}

TEST(MenuLines, TokenRoutinesStopWhereTheySay) {
    std::string token;
    // The comma at index 4 ends the token and is stepped over, giving 5. A token ended by a blank,
    // as in "  ab  x", returns the blank's own index, 4.
    EXPECT_EQ(ds_next_token("  ab, cd", 0, token, " ", ","), 5u);
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(ds_next_token("  ab", 0, token, " ", ","), std::nullopt);
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(ds_next_token("  ab  x", 0, token, " ", ""), 4u);
    EXPECT_EQ(ds_next_token(" ,ab", 0, token, " ", ","), std::nullopt);
    EXPECT_EQ(token, "");
    EXPECT_EQ(ds_copy_token("ab", std::nullopt, token, " ", ","), std::nullopt);
    EXPECT_EQ(ds_copy_token("ab cd", 0, token, " ", ","), 2u);
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(ds_skip_chars("   ", 0, " ", ""), std::nullopt);
    // The stop set wins over the skip set: the comma is in both, and the skip still halts on it at
    // index 2.
    EXPECT_EQ(ds_skip_chars("  ,", 0, " ,", ","), 2u);
    std::string text = "abc  \t";
    ds_trim_chars(text, " \t");
    EXPECT_EQ(text, "abc");
    text = "   ";
    ds_trim_chars(text, " ");
    EXPECT_EQ(text, "");
    EXPECT_EQ(ds_after_dash("ab-cd"), 3u);
    EXPECT_EQ(ds_after_dash("abcd"), std::nullopt);
}

}  // namespace
}  // namespace tarv
