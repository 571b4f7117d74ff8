/*
 * Checks how code page names choose a character set, and how FontVariants, working on a
 * RecordingCanvas instead of a device, sizes fonts for printer or screen while measured widths
 * stay in twips.
 */
#include "print/fonts.h"

#include <gmock/gmock.h>

#include "print/recording_canvas.h"

namespace tarv::print {
namespace {

TEST(Charsets, TheConvertersCodePageGivesTheFontsCharacterSet) {
    struct Case {
        const char* converter;
        uint8_t charset;
    };
    // A name whose code page has no entry, or that has no number after CP, falls back to 1.
    for (const Case& k : {Case{"CP1255", 177}, Case{"CP437", 1}, Case{"CP1252", 0}, Case{"CP932", 128},
                          Case{"CP1361", 130}, Case{"ISO88591", 1}, Case{"CP", 1}, Case{"CPx", 1}})
        EXPECT_EQ(charset_of_converter(k.converter), k.charset) << k.converter;
}

TEST(FontVariants, AreMadeAtThePrintersResolutionAndMeasuredThere) {
    DefaultRenderSettings settings;
    RecordingCanvas printer({600, 600});
    FontVariants fonts(settings, printer, {600, 600}, {96, 96});
    const auto& bold = dynamic_cast<const RecordingFont&>(fonts.variant(1, kAttributeBold | 0x4));
    EXPECT_EQ(bold.font().height, -120);  // -288 twips at 600 dpi
    // The cell of 144 twips becomes 144 * 600 / 1440 = 60 dots.
    EXPECT_EQ(bold.font().width, 60);
    EXPECT_EQ(bold.font().weight, kWeightBold);
    const auto& underline = dynamic_cast<const RecordingFont&>(fonts.variant(1, kAttributeUnderline));
    EXPECT_EQ(underline.font().underline, 1);
    EXPECT_EQ(fonts.measured(1).average_width, 144);
    EXPECT_TRUE(fonts.measured(1).fixed_pitch);
    EXPECT_FALSE(fonts.measured(4).fixed_pitch);

    // On screen the printer's font is matched at the screen's resolution.
    fonts.set_printer_mode(false);
    const auto& screen = dynamic_cast<const RecordingFont&>(fonts.variant(1, 0));
    // The 120 printer dots become (11520 + 300) / 600 = 19 screen dots, truncated from 19.7; the
    // measured width does not follow the switch.
    EXPECT_EQ(screen.font().height, -(120 * 96 + 300) / 600);
    EXPECT_EQ(fonts.measured(1).average_width, 144);
}

}  // namespace
}  // namespace tarv::print
