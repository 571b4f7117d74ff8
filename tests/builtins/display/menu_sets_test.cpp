// The pieces of a menu set that need no display server: the menus made from their files, the texts that lead from
// one menu to another, and what lies under a screen position.
#include <gtest/gtest.h>

#include "builtins/display/menu_sets.h"

namespace tarv::builtins {
namespace {

ScreenText text(int column, int row, int attribute, std::string words) {
    return {static_cast<uint8_t>(column), static_cast<uint8_t>(row), static_cast<uint8_t>(attribute), std::move(words)};
}

TEST(MenuSets, TextsAreFoundWithTheColumnBeforeThemUnlessAnotherTextStandsThere) {
    const std::vector<ScreenText> background{text(2, 1, 0, "<- Main ->"), text(10, 3, 4, "Sales"),
                                             text(4, 3, 4, "Buy  x")};
    const auto arrow = mnu_find_text(background, "->");
    ASSERT_TRUE(arrow);
    // The blank before the arrow has the same attribute: the link takes it.
    EXPECT_EQ(arrow->col, 9);
    EXPECT_EQ(arrow->row, 1);
    EXPECT_EQ(arrow->width, 2);
    const auto sales = mnu_find_text(background, "  Sales ");
    ASSERT_TRUE(sales);
    // The column before stands in "Buy  x", whose character there is an 'x'.
    EXPECT_EQ(sales->col, 10);
    EXPECT_EQ(sales->attribute, 4);
    const auto first = mnu_find_text(background, "<-");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->col, 1);  // nothing covers the column before
    EXPECT_FALSE(mnu_find_text(background, "   "));
    EXPECT_FALSE(mnu_find_text(background, "Stock"));
}

TEST(MenuSets, LinksLeadToNeighboursAndToTheMenuWhoseTextIsHighlighted) {
    std::vector<MenuRecord> menus(3);
    for (int n = 0; n < 3; ++n) {
        menus[n].menu_number = n + 1;
        menus[n].background = {text(1, 1, 0, "<- Menu ->"), text(1, 2, n == 0 ? 4 : 0, "Sales")};
    }
    mnu_build_links(menus);
    EXPECT_EQ(menus[0].links[kPreviousMenuLink].target, 0);
    EXPECT_EQ(menus[0].links[kNextMenuLink].target, 2);
    EXPECT_EQ(menus[2].links[kNextMenuLink].target, 0);
    EXPECT_EQ(menus[2].links[kPreviousMenuLink].target, 2);
    EXPECT_EQ(menus[1].links[kFirstOtherMenuLink].target, 1);
    EXPECT_EQ(menus[0].links[kFirstOtherMenuLink].target, 0);
    EXPECT_EQ(mnu_link_at(menus[1], 1, 2), 1);
    EXPECT_EQ(mnu_link_at(menus[1], 6, 2), -1);
    EXPECT_EQ(mnu_link_at(menus[0], 8, 1), 2);
}

TEST(MenuSets, ItemsAreHitOverTheirNumberAndLabel) {
    MenuRecord menu;
    MenuItem item;
    item.row = 4;
    item.col = 2;
    item.label_width = 5;
    item.text_col = 6;
    menu.items = {item};
    EXPECT_EQ(mnu_item_at(menu, 2, 4, false), 0u);
    EXPECT_EQ(mnu_item_at(menu, 10, 4, false), 0u);
    EXPECT_FALSE(mnu_item_at(menu, 11, 4, false));
    EXPECT_FALSE(mnu_item_at(menu, 2, 5, false));
    // Right to left the span starts at the label.
    EXPECT_FALSE(mnu_item_at(menu, 2, 4, true));
    EXPECT_EQ(mnu_item_at(menu, 14, 4, true), 0u);
}

}  // namespace
}  // namespace tarv::builtins
