#include "print/view_layout.h"

#include <gtest/gtest.h>

#include "print/recording_canvas.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

TEST(ViewLayout, PagesStandOneBelowTheOtherWithAGap) {
    const PageMetrics page{.physical_width = 11900, .physical_height = 16838};
    const Resolution screen{96, 96};
    EXPECT_EQ(page_pitch(page, screen), 1123 + 10);
    const ScrollSizes seventy = scroll_sizes({.physical_width = 11900, .physical_height = 17550}, 70, screen, 800, 600);
    EXPECT_EQ(seventy.height, 1180 * 70 - 10);  // 32-bit coordinates: nothing is cut
    EXPECT_EQ(seventy.width, 793);
    EXPECT_EQ(seventy.line_x, 8);
    EXPECT_EQ(seventy.line_y, 16);
    EXPECT_EQ(seventy.page_y, 584);
    EXPECT_EQ(scroll_sizes(page, 0, screen, 800, 600).height, 1123);
}

struct Hits : testing::Test {
    Hits() {
        const std::string_view text = "\x1b@-c 3\nfirst line\n\fsecond page\n\n\x1b\x15\x25wide\n";
        document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    std::optional<ViewHit> at(int32_t x, int32_t y, bool full = true) {
        return HitTest(document, renderer, screen, page, {x, y}, {0, 0, 2000, 100000}, full);
    }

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
    const auto wide = at(150, pitch + 200 + 240 * 2 + 100);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->page, 1u);
    EXPECT_EQ(wide->target.font, 5);
    EXPECT_FALSE(at(150, 250, false)->target.font_hit);
}

}  // namespace
}  // namespace tarv::print
