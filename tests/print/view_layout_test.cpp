/*
 * Checks how pages are stacked in a scrolling view, how the printable area is cut to the visible
 * part, and what a point in the view hits. The first two tests hand plain metrics and resolutions
 * to free functions and compare the numbers. The last two share a fixture that loads a two-page
 * document afresh for each test and calls HitTest through one helper, so that only the point and
 * the full flag vary.
 */
#include "print/view_layout.h"

#include <gtest/gtest.h>

#include "print/recording_canvas.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

TEST(ViewLayout, PagesStandOneBelowTheOtherWithAGap) {
    const PageMetrics page{.physical_width = 11900, .physical_height = 16838};
    const Resolution screen{96, 96};
    // 16838 twips at 96 dots an inch are 16838 * 96 / 1440 = 1122.5 pixels, rounded to 1123, and
    // the gap adds 10.
    EXPECT_EQ(page_pitch(page, screen), 1123 + 10);
    const ScrollSizes seventy = scroll_sizes({.physical_width = 11900, .physical_height = 17550}, 70, screen, 800, 600);
    // A page of 17550 is 1170 pixels high, so the pitch is 1180. No gap follows the last page,
    // hence the 10 taken off; the result, 82590, would not fit in 16 bits.
    EXPECT_EQ(seventy.height, 1180 * 70 - 10);  // 32-bit coordinates: nothing is cut
    EXPECT_EQ(seventy.width, 793);
    EXPECT_EQ(seventy.line_x, 8);
    EXPECT_EQ(seventy.line_y, 16);
    EXPECT_EQ(seventy.page_y, 584);
    // With no pages at all the height is still that of one page.
    EXPECT_EQ(scroll_sizes(page, 0, screen, 800, 600).height, 1123);
}

TEST(ViewLayout, ThePrintableAreaIsThePagesWithinTheClipBox) {
    // At 1440 dots an inch device units are twips: offset (300, 600), printable 9000 by 12000.
    const PageMetrics page{.physical_width = 11900,
                           .physical_height = 16838,
                           .printable_width = 9000,
                           .printable_height = 12000,
                           .offset_x = 300,
                           .offset_y = 600};
    const Resolution twips{1440, 1440};
    struct Case {
        int32_t top;
        DeviceRect clip, area;
    };
    // The printable rectangle is moved down by top, then cut to clip: for the second page 600 +
    // 16848 = 17448, and 12000 more give 29448. An empty result has two equal edges at the clip's
    // border instead of crossed ones.
    const Case cases[] = {
        {0, {0, 0, 20000, 20000}, {300, 600, 9300, 12600}},        // the whole page in view
        {16848, {0, 0, 20000, 40000}, {300, 17448, 9300, 29448}},  // the second page
        {0, {1000, 2000, 5000, 6000}, {1000, 2000, 5000, 6000}},   // a view within the area
        {0, {0, 12000, 400, 20000}, {300, 12000, 400, 12600}},     // a corner of it
        {0, {9500, 0, 12000, 20000}, {9500, 600, 9500, 12600}},    // right of it: empty
        {0, {0, 13000, 20000, 20000}, {300, 13000, 9300, 13000}},  // below it: empty
    };
    for (const Case& c : cases) EXPECT_EQ(printable_area(page, twips, c.top, c.clip), c.area) << c.top;
    // At the screen's resolution the area scales as the page does.
    EXPECT_EQ(printable_area(page, {96, 96}, 0, {0, 0, 2000, 2000}), (DeviceRect{20, 40, 620, 840}));
}

struct Hits : testing::Test {
    Hits() {
        // The form feed starts the second page, whose third line is the one with "wide".
        const std::string_view text = "\x1b@-c 3\nfirst line\n\fsecond page\n\n\x1b\x15\x25wide\n";
        document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    std::optional<ViewHit> at(int32_t x, int32_t y, bool full = true) {
        return HitTest(document, renderer, screen, page, {x, y}, {0, 0, 2000, 100000}, full);
    }

    // The order of the members matters: fonts is built from settings and screen, and renderer from
    // document, settings, fonts and messages, so those must be declared first.
    test::TextEnvironment environment;
    DefaultRenderSettings settings;
    RecordingCanvas screen{{1440, 1440}, false};
    FontVariants fonts{settings, screen, {1440, 1440}, {1440, 1440}};
    MessageSink messages;
    CPrenvoDoc document;
    PageRenderer renderer{document, settings, fonts, nullptr, messages};
    PageMetrics page{.physical_width = 11900, .physical_height = 16838, .offset_x = 100, .offset_y = 200};
};

TEST_F(Hits, OutsideThePagesNothingIsHit) {
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_FALSE(at(500, -1));
    const int32_t pitch = page_pitch(page, screen.resolution());
    EXPECT_FALSE(at(500, 2 * pitch));     // just below the last page
    EXPECT_FALSE(at(500, 1000 * pitch));  // far below it
    EXPECT_FALSE(at(500, INT32_MAX));
    // The last row of the second pitch lies in the gap below the page, yet still counts as that
    // page.
    EXPECT_EQ(at(500, 2 * pitch - 1)->page, 1u);
}

TEST_F(Hits, ATextGivesItsFontAndWhiteSpaceOnlyThePage) {
    const auto text = at(150, 250);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->page, 0u);
    EXPECT_TRUE(text->target.font_hit);
    EXPECT_EQ(text->target.font, 3);
    EXPECT_TRUE(text->target.barcode_type.empty());

    const auto blank = at(150, 10000);
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->target.font_hit);

    const int32_t pitch = page_pitch(page, screen.resolution());
    // From the top of the second page: 200 for the offset, two lines of 240 each, and 100 more to
    // land inside the third line.
    const auto wide = at(150, pitch + 200 + 240 * 2 + 100);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->page, 1u);
    EXPECT_EQ(wide->target.font, 5);
    EXPECT_FALSE(at(150, 250, false)->target.font_hit);
}

}  // namespace
}  // namespace tarv::print
