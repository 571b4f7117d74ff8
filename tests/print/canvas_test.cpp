/*
 * Checks the rounding between twips and device units, and that the recording canvas keeps each
 * drawn item with its text, extent and font.
 */
#include "print/canvas.h"

#include <gtest/gtest.h>

#include "print/recording_canvas.h"
#include "print/renderer.h"
#include "print/tss_cstring_w.h"

namespace tarv::print {
namespace {

TEST(Units, ConvertAsMulDivRoundsHalfAwayFromZero) {
    struct Case {
        int32_t a, b, c, expected;
    };
    // 1 * 720 / 1440 is 0.5 and gives 1, and -7 / 2 is -3.5 and gives -4, so halves go away from
    // zero on both sides. A zero divisor and a result beyond 32 bits both give -1, which a caller
    // cannot tell from a true -1.
    for (const Case& k : {Case{144, 300, 1440, 30}, Case{1, 720, 1440, 1}, Case{-1, 720, 1440, -1}, Case{7, 1, 2, 4},
                          Case{-7, 1, 2, -4}, Case{5, 5, 0, -1}, Case{0x7FFFFFFF, 2, 1, -1}})
        EXPECT_EQ(mul_div(k.a, k.b, k.c), k.expected) << k.a << " " << k.b << " " << k.c;
    EXPECT_EQ(twips_to_device(1440, 300), 300);
    EXPECT_EQ(device_to_twips(300, 300), 1440);
}

TEST(RecordingCanvas, KeepsWhatIsDrawnWithTheSelectedFont) {
    RecordingCanvas canvas({300, 300});
    const LogFont record{.height = -50, .width = 25, .pitch_and_family = kFixedPitch, .face = u"Courier New"};
    const auto font = canvas.make_font(record, canvas.resolution());
    canvas.select_font(font.get());
    canvas.text_out({10, 20}, u"abc", {}, kBlack, false);
    canvas.line({0, 0}, {5, 0}, kGrey, 2);
    ASSERT_EQ(canvas.items().size(), 2u);
    EXPECT_EQ(canvas.items()[0].text, u"abc");
    // The right edge is the start plus the font's width for each character: 10 + 3 * 25 = 85.
    EXPECT_EQ(canvas.items()[0].rect.right, 10 + 75);
    EXPECT_EQ(canvas.items()[0].font.face, u"Courier New");
    EXPECT_EQ(canvas.of_kind(DrawnItem::Kind::kLine).size(), 1u);
}

}  // namespace
}  // namespace tarv::print
