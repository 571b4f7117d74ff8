/*
 * Tests the values behind the print dialogs without any window: the choice of paper bins, the
 * aspect ratio, the position of the page and the spacing of text. The fields take typed text or
 * spin steps, keep whole twips (1440 to the inch, 20 to the point) and write their texts from
 * these. Most checks follow one object through several edits, so each starts from the value that
 * the previous one left.
 */
#include "print/dialog_values.h"

#include "print/paper_bins.h"

#include <gtest/gtest.h>

namespace tarv::print {
namespace {

using Field = SpacingFields::Field;

TEST(DialogValues, TheBinListPicksTheLastOfEqualNamesAndNumbers) {
    const PaperBin bins[] = {{u"Tray", 1}, {u"Manual", 4}, {u"Tray", 260}};
    // The name decides before the number, and 260 belongs to the later of the two trays. The
    // number passed in is used when the name is empty or there are no bins.
    EXPECT_EQ(chosen_bin(bins, u"Tray", 0), 260);
    EXPECT_EQ(chosen_bin(bins, u"", 7), 7);
    EXPECT_EQ(chosen_bin({}, u"Tray", 7), 7);
    EXPECT_EQ(selected_bin(bins, 4), u"Manual");
    EXPECT_EQ(selected_bin(bins, 15), u"");
}

TEST(DialogValues, APrintersTraysAreListedWithTheNumbersTheBinTableStores) {
    PrinterInfo printer;
    printer.sources = {"auto", "top", "tray-9", "manual", "bottom"};
    const auto bins = paper_bins(printer);
    ASSERT_EQ(bins.size(), 5u);
    EXPECT_EQ(bins[0].name, u"auto");
    EXPECT_EQ(bins[0].number, 15);
    EXPECT_EQ(bins[1].number, 1);
    EXPECT_EQ(bins[2].number, 258);
    // The source has no fixed number, so the printer's list is needed to turn 258 back into its
    // name.
    EXPECT_EQ(media_source_of(bins[2].number, printer), "tray-9");
    EXPECT_EQ(bins[3].number, 4);
    EXPECT_EQ(bins[4].number, 2);
    EXPECT_EQ(selected_bin(bins, default_bin_source(4)), u"auto");
}

TEST(DialogValues, TheAspectRatioStaysInItsRangeWhileTheTextStaysAsTyped) {
    AspectRatioField field(0.1);
    // One step is 0.1, so the ratio goes from 0.1 to 0.2.
    field.spun(1);
    EXPECT_DOUBLE_EQ(field.ratio(), 0.2);
    EXPECT_EQ(field.text(), "0.2 ");
    field.edited("150");
    // The ratio is limited to 100 while the text keeps 150, so the two differ until the next edit.
    EXPECT_DOUBLE_EQ(field.ratio(), 100);
    EXPECT_EQ(field.text(), "150");
    EXPECT_FALSE(field.confirmed());  // OK refuses what the field holds
    field.edited("0");
    // Zero is not raised to the lowest ratio: the edit leaves the last valid one in force.
    EXPECT_DOUBLE_EQ(field.ratio(), 100);
    field.edited("x");
    EXPECT_FALSE(field.confirmed());
    field.edited("2.35");
    EXPECT_EQ(field.confirmed(), 2.35);
    field.spun(-1000);
    EXPECT_DOUBLE_EQ(field.ratio(), 0.1);
}

TEST(DialogValues, ThePositionReadsInchesAndFollowsLegacyMode) {
    PositionFields fields({300, false}, 484, 16328);
    // 16328 / 1440 is 11.33889, and the margin of 300 / 1440 is 0.20833.
    EXPECT_EQ(fields.height_text(), "11.33889 in");
    EXPECT_EQ(fields.margin_text(), "0.20833 in");
    fields.margin_edited("0.5");
    EXPECT_EQ(fields.position(), (Position{720, false}));
    fields.margin_edited("nonsense");
    // Text that cannot be read counts as a margin of 0; the previous 720 is not kept.
    EXPECT_EQ(fields.position().top_margin, 0);
    // -0.0004 * 1440 is -0.576, which rounds to -1. The three steps after it are single twips and
    // lead to 2.
    fields.margin_edited("-0.0004 in");  // more than half a twip, away from zero
    EXPECT_EQ(fields.position().top_margin, -1);
    fields.spun(3);
    EXPECT_EQ(fields.position().top_margin, 2);
    fields.set_legacy(true);
    EXPECT_FALSE(fields.margin_editable());
    // Legacy mode puts the fixed margin of 484 twips in place of the edited one, and 484 / 1440 is
    // 0.33611. Edits have no effect while it is on.
    EXPECT_EQ(fields.position(), (Position{484, true}));
    EXPECT_EQ(fields.margin_text(), "0.33611 in");
    fields.margin_edited("1 in");
    EXPECT_EQ(fields.position().top_margin, 484);
}

TEST(DialogValues, SpacingTextsAndTheirReadings) {
    SpacingFields fields(144, 240, 11900, 16328);
    // The line height of 240 twips gives all three texts: 240 / 20 = 12 points, 1440 / 240 = 6
    // lines to the inch, and 16328 / 240 = 68.0333 lines to the page.
    EXPECT_EQ(fields.text(Field::kLineHeight), "12.00 pt");
    EXPECT_EQ(fields.text(Field::kLinesPerInch), "6.0000 lpi");
    EXPECT_EQ(fields.text(Field::kLinesPerPage), "68.0333");
    EXPECT_EQ(fields.printable_height_text(), "11.33889 in");

    struct Case {
        std::string_view typed;
        int32_t width;
    };
    // The width is 1440 divided by the typed number, rounded to whole twips: 1440 / 17.14 is 84.01
    // and gives 84. For 0.5 the result of 2880 is cut to the widest, 1440.
    for (const Case& c : {Case{"10", 144}, Case{"12", 120}, Case{"17.14", 84}, Case{"0.5", 1440}}) {
        fields.edited(Field::kCharsPerInch, c.typed);
        EXPECT_EQ(fields.char_width(), c.width) << c.typed;
    }
    EXPECT_FALSE(fields.edited(Field::kCharsPerInch, "0"));
    EXPECT_FALSE(fields.edited(Field::kCharsPerLine, "not a number"));

    // 0.3 points are 6 twips, and 1440 / 6 is 240 to the inch. Below, 0.01 points would round to 0
    // and are raised to 1, since the width is also a divisor.
    fields.edited(Field::kCharWidth, "0.3");
    EXPECT_EQ(fields.char_width(), 6);
    EXPECT_EQ(fields.text(Field::kCharsPerInch), "240.0000 cpi");
    EXPECT_EQ(fields.text(Field::kCharWidth), "0.30 pt");
    fields.edited(Field::kCharWidth, "0.01");
    EXPECT_EQ(fields.char_width(), 1);
    fields.edited(Field::kCharWidth, "500");
    EXPECT_EQ(fields.char_width(), 1440);

    fields.set_char_width(120);
    // More characters to the inch means narrower ones, so a step up here takes one twip off the
    // width, while a step up in the width adds one.
    EXPECT_TRUE(fields.spun(Field::kCharsPerInch, 1));
    EXPECT_EQ(fields.char_width(), 119);
    EXPECT_TRUE(fields.spun(Field::kCharWidth, 1));
    EXPECT_EQ(fields.char_width(), 120);
    // The text shown for 240 reads back as 240 although it is rounded: 16328 / 68.0333 is just
    // above 240 and rounds to it.
    fields.edited(Field::kLinesPerPage, "68.0333");
    EXPECT_EQ(fields.line_height(), 240);
}

}  // namespace
}  // namespace tarv::print
