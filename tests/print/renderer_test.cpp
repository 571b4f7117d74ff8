/*
 * Loads short documents of control sequences, renders their pages onto a RecordingCanvas and
 * compares the recorded items with positions worked out by hand. Rendering also writes each line's
 * advance and extent back into the document, and later renders of the same page use them to skip
 * lines outside the clip, so the order of renders matters within a test. Other tests call
 * Barcodes, the unit conversions or BuildCellAdvances directly, without a page. The settings are
 * shared by reference, so a changed aspect ratio takes effect at the next barcode prepared.
 */
#include "print/renderer.h"

#include <gmock/gmock.h>

#include "print/recording_canvas.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

using Kind = DrawnItem::Kind;
using testing::ElementsAre;

// At 1440 dots per inch a device unit is a twip.
struct Renderer : testing::Test {
    test::TextEnvironment environment;
    DefaultRenderSettings settings;
    RecordingCanvas canvas{{1440, 1440}};
    // Built from settings and canvas, and used in turn by renderer, so the order of these members
    // must stay: C++ initialises them as they are declared.
    FontVariants fonts{settings, canvas, {1440, 1440}, {96, 96}};
    MessageSink messages;
    CPrenvoDoc document;
    Barcodes barcodes{settings, environment.path("lib/barcode_types")};
    PageRenderer renderer{document, settings, fonts, &barcodes, messages};

    void load(std::string_view text) { document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }
    int render(size_t page = 0, std::optional<DevicePoint> hit = std::nullopt) {
        // Without this, items of an earlier render would be counted with the new ones.
        canvas.clear();
        return renderer.RenderPage(document.pages.at(page), canvas, document.options.start_font,
                                   document.options.left_margin, {0, 0}, {0, 0, 20000, 30000}, hit);
    }
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> found;
        for (const DrawnItem& item : canvas.of_kind(Kind::kText)) found.push_back(item.text);
        return found;
    }
};

TEST_F(Renderer, LinesGoDownByTheirFontsLineHeight) {
    load("a\n\nb\x1b\x15\x20\nc\n");
    render();
    const auto& lines = document.pages[0].lines;
    EXPECT_EQ(lines[0].advance, 240);
    EXPECT_EQ(lines[1].advance, 240);  // an empty line too
    EXPECT_EQ(lines[2].advance, 240);
    // The font byte is the number plus 0x20, so 0x20 selects font 0. The change comes after the b,
    // which leaves that line at 240; the next line starts in font 0 and takes its 288.
    EXPECT_EQ(lines[3].font, 0);
    EXPECT_EQ(lines[3].advance, 288);
    const auto drawn = canvas.of_kind(Kind::kText);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].rect.top, 480);
    EXPECT_EQ(drawn[2].rect.top, 720);
}

TEST_F(Renderer, FontNumbersOutsideTheTableChangeNothing) {
    // With 0x20 taken off, 0x39 is font 25, just past the table, so a stays in font 1; 0x38 is 24,
    // the last one that exists.
    load(
        "\x1b\x15\x39"
        "a\x1b\x15\x38"
        "b\n");
    render();
    const auto drawn = canvas.of_kind(Kind::kText);
    ASSERT_EQ(drawn.size(), 2u);
    // b is proportional and goes out at once; a waits for the line's end to be merged
    EXPECT_EQ(drawn[0].text, u"b");
    EXPECT_EQ(drawn[0].font.height, -240);  // font 24
    EXPECT_EQ(drawn[1].font.height, -288);  // font 1
}

TEST_F(Renderer, OnlyMeasuredLinesOutsideTheClipAreSkipped) {
    load("a\nb\nc\n");
    auto render_clipped = [&] {
        canvas.clear();
        // The clip runs from 300 to 400 down the page. The lines stand at 0, 240 and 480, so b,
        // from 240 to 480, is the only one that meets it.
        return renderer.RenderPage(document.pages[0], canvas, 1, 0, {0, 0}, {0, 300, 20000, 400}, std::nullopt);
    };
    render_clipped();
    EXPECT_THAT(texts(), ElementsAre(u"a", u"b", u"c"));  // not measured yet
    render_clipped();
    EXPECT_THAT(texts(), ElementsAre(u"b"));
    // b keeps its place although a was skipped: a skipped line still moves the position down by
    // its stored advance.
    EXPECT_EQ(canvas.of_kind(Kind::kText)[0].rect.top, 240);
}

TEST_F(Renderer, AColumnCountsFromTheLineStart) {
    // After 0x21, the byte 0x22 means column 0 and 0x25 column 3, whatever has been written before
    // on the line.
    load("abc\x1b\x14\x21\x22x\x1b\x14\x21\x25y\n");
    render();
    // x stands over the a, so the texts go apart; y joins x at column 3
    EXPECT_THAT(texts(), ElementsAre(u"abc", u"x  y"));
    EXPECT_EQ(canvas.of_kind(Kind::kText)[1].rect.left, 0);
}

TEST_F(Renderer, FixedTextsOfOneFontAndColourBecomeOneText) {
    load(
        "ab\x1b\x14\x21\x27"
        "cd\n");
    render();
    // 0x27 is column 5; ab fills columns 0 and 1, so three blanks bridge the gap. Merged text
    // carries one advance per character, blanks included.
    EXPECT_THAT(texts(), ElementsAre(u"ab   cd"));
    const auto drawn = canvas.of_kind(Kind::kText);
    EXPECT_THAT(drawn[0].advances, ElementsAre(144, 144, 144, 144, 144, 144, 144));
}

TEST_F(Renderer, AnOverlappingOrRecolouredTextGoesOutApart) {
    // The carriage return puts xy back over abcd, where one merged string could not show both. On
    // the second line the change to colour 1 splits the text.
    load(
        "abcd\r"
        "xy\n"
        "ab\x1b\x31"
        "cd\n");
    render();
    EXPECT_THAT(texts(), ElementsAre(u"abcd", u"xy", u"ab", u"cd"));
    EXPECT_EQ(canvas.of_kind(Kind::kText)[3].colour, 0x0000FFu);
}

TEST_F(Renderer, ABoxRunDrawsJoinedStrokes) {
    load("\x80\x88\x88\x81\n");
    render();
    const auto lines = canvas.of_kind(Kind::kLine);
    // cells of 144 twips, a line of 240: the middle at 120
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect, (DeviceRect{72, 120, 72, 240}));    // lower half of the corner
    EXPECT_EQ(lines[1].rect, (DeviceRect{504, 120, 504, 240}));  // lower half of the other
    EXPECT_EQ(lines[2].rect, (DeviceRect{72, 120, 504, 120}));   // middle of the first cell to the middle of the last
}

TEST_F(Renderer, AColourLikeTheBackgroundIsComplemented) {
    EXPECT_EQ(colour_of(7, kWhite), kBlack);
    EXPECT_EQ(colour_of(0, kBlack), kWhite);
    EXPECT_EQ(colour_of(8, kLightGrey), kBlack);
    // Only a clash with the background changes a colour; red on white stays as it is.
    EXPECT_EQ(colour_of(1, kWhite), 0x0000FFu);
    load("\x1b\x37white\n");
    render();
    EXPECT_EQ(canvas.of_kind(Kind::kText).at(0).colour, kBlack);
}

TEST_F(Renderer, AProportionalFontAdvancesAtLeastItsCells) {
    load("\x1b\x15\x24iiii\x1b\x15\x21\x93x\n");
    render();
    const auto drawn = canvas.of_kind(Kind::kText);
    ASSERT_EQ(drawn.size(), 2u);
    // Proportional text is drawn with the font's own spacing, so no advances are passed along.
    EXPECT_TRUE(drawn[0].advances.empty());
    // The next text starts after four whole cells of 120, so the columns keep their places even
    // when the letters fall short.
    EXPECT_EQ(drawn[1].rect.left, 4 * 120);  // four i are narrower than four cells
}

TEST_F(Renderer, AGreyBoxAndAnUnderlineGoOutAtOnce) {
    load(
        "\x8f"
        "ab\x93"
        "cd\n");
    render();
    const auto fills = canvas.of_kind(Kind::kFill);
    ASSERT_EQ(fills.size(), 1u);
    // The fill covers the two cells of ab, 2 * 144 = 288. There is no second one, since 0x93 ends
    // the grey as it starts the underline.
    EXPECT_EQ(fills[0].rect, (DeviceRect{0, 0, 288, 240}));
    EXPECT_EQ(fills[0].colour, kLightGrey);
    const auto drawn = canvas.of_kind(Kind::kText);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].font.underline, 1);
}

TEST_F(Renderer, ATextRunLongerThanItsBufferGoesOutWhole) {
    load(std::string(10000, 'a') + "\x1b\x31" + "\n");
    render();
    size_t total = 0;
    // The run may be split into several texts, so their lengths are summed instead of expecting
    // one item.
    for (const std::u16string& text : texts()) total += text.size();
    EXPECT_EQ(total, 10000u);
}

TEST_F(Renderer, PassThroughReachesOnlyAPrinterThatTakesIt) {
    // The byte 0x23 less 0x20 is the length, 3, so xyz is passed through and b is text again. It
    // still merges with the a before the sequence.
    load("a\x1b\x22\x23xyzb\n");
    canvas.set_pass_through(true);
    render();
    const auto passed = canvas.of_kind(Kind::kPassThrough);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_THAT(passed[0].bytes, ElementsAre('x', 'y', 'z'));
    EXPECT_THAT(texts(), ElementsAre(u"ab"));

    // This canvas accepts pass-through as well; what keeps the bytes from it is the false, which
    // makes it a screen.
    RecordingCanvas screen({1440, 1440}, false);
    screen.set_pass_through(true);
    renderer.RenderPage(document.pages[0], screen, 1, 0, {0, 0}, {0, 0, 20000, 30000});
    EXPECT_TRUE(screen.of_kind(Kind::kPassThrough).empty());
}

TEST_F(Renderer, ABarcodeTallerThanItsLineOverlapsTheNext) {
    // Each byte less 0x20 gives type 1, a height of 5 lines and 8 characters of data.
    load(
        "\x1b\x16\x21\x25\x28"
        "12345678\nnext\n");
    render();
    const auto& line = document.pages[0].lines[0];
    EXPECT_EQ(line.advance, 240);
    // The line still advances by one text line; extent alone holds the full height, 5 * 240 =
    // 1200, so the next line is drawn at 240, across the bars.
    EXPECT_EQ(line.extent, 5 * 240);
    const auto pictures = canvas.of_kind(Kind::kPicture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].rect, (DeviceRect{0, 0, 16 * 144, 1200}));
    EXPECT_EQ(canvas.of_kind(Kind::kText).at(0).rect.top, 240);
}

TEST_F(Renderer, ABarcodeIsAsWideAsItsDataOrItsAspectRatio) {
    BarcodeRequest request{
        .type = 1, .flags = 0, .height_lines = 3, .data = u"0123456789", .line_height = 240, .cell_width = 144};
    // The ten digits need 18 cells of 144. The ratio counts in tenths: 40 asks for 4.0 times the
    // height of 3 * 240 = 720, which is 2880, and the larger width wins.
    EXPECT_EQ(barcodes.prepare(request).width, 2592);
    settings.aspect_ratio = 40;
    EXPECT_EQ(barcodes.prepare(request).width, 2880);
}

TEST_F(Renderer, AStackedSymbolsRowsFollowTheYUnit) {
    BarcodeRequest request{.type = 1003, .flags = 0, .height_lines = 0, .data = u"8710400018087"};
    const Barcodes::Made plain = barcodes.make(request, nullptr, 0, 0);
    request.flags = 6 << 24;  // rows six x units high
    const Barcodes::Made tall = barcodes.make(request, nullptr, 0, 0);
    ASSERT_TRUE(plain.picture && tall.picture) << plain.error << tall.error;
    EXPECT_EQ(tall.width, plain.width);
    EXPECT_GT(tall.height, plain.height * 3 / 2);
    // Without a multiple the rows are 0.9 mm high, whatever the x unit.
    request.flags = 20 << 16;
    const Barcodes::Made narrow = barcodes.make(request, nullptr, 0, 0);
    ASSERT_TRUE(narrow.picture) << narrow.error;
    // Assigning the flags anew has dropped the row multiple. An x unit of 20 gives two thirds of
    // the plain width, so the default acts as 30, while the height stays within a hundredth of a
    // millimetre or so.
    EXPECT_EQ(narrow.width, plain.width * 2 / 3);
    EXPECT_NEAR(narrow.height, plain.height, 1);
}

TEST_F(Renderer, APdf417IsAtLeastAsWideAsItsMinimumAspectRatio) {
    for (const int32_t type : {1003, 1007}) {
        BarcodeRequest request{.type = type, .flags = 0, .height_lines = 0, .data = u"87104000180878710400018087"};
        // prepare changes the request itself, copying the minimum ratio from the settings into it;
        // make then reads it there.
        EXPECT_TRUE(barcodes.prepare(request).has_aspect_ratio);
        EXPECT_EQ(request.min_aspect_ratio, 1) << type;
        const Barcodes::Made kits = barcodes.make(request, nullptr, 0, 0);
        settings.aspect_ratio = 50;
        barcodes.prepare(request);
        const Barcodes::Made wide = barcodes.make(request, nullptr, 0, 0);
        // Put back for the next type, whose first prepare is expected to find 1 again.
        settings.aspect_ratio = 1;
        ASSERT_TRUE(kits.picture && wide.picture) << kits.error << wide.error;
        EXPECT_LT(kits.width, kits.height * 5) << type;
        // 50 is in tenths too, so the symbol must be at least 5.0 times as wide as it is high.
        EXPECT_GE(wide.width, wide.height * 5) << type << ": " << wide.width << " x " << wide.height;
        // Columns that the flags give stay.
        request.flags = 1 << 28;
        // Set by hand without prepare: one column from the flags holds even against a minimum of
        // 5.0.
        request.min_aspect_ratio = 50;
        const Barcodes::Made one_column = barcodes.make(request, nullptr, 0, 0);
        ASSERT_TRUE(one_column.picture) << one_column.error;
        EXPECT_LT(one_column.width, one_column.height * 5) << type;
    }
    BarcodeRequest qr{.type = 1001, .flags = 0, .height_lines = 0, .data = u"8710400018087"};
    settings.aspect_ratio = 50;
    barcodes.prepare(qr);
    // The ratio applies to the stacked types above; for this square symbol prepare leaves none,
    // whatever the settings say.
    EXPECT_EQ(qr.min_aspect_ratio, 0);
}

TEST_F(Renderer, ABarcodeStandsOnABackgroundOfItsOwnUnlessItIsTransparent) {
    struct Case {
        int32_t type, transparent;
        std::u16string_view data;
    };
    // The bit that means transparent depends on the type: 0x02 for type 1, 0x01 for type 1001.
    for (const Case& k : {Case{1, 0x02, u"8710400018087"}, Case{1001, 0x01, u"8710400018087"}}) {
        BarcodeRequest request{.type = k.type, .flags = 0, .height_lines = 0, .data = std::u16string(k.data)};
        const Barcodes::Made opaque = barcodes.make(request, nullptr, 0, 0);
        request.flags = k.transparent;
        const Barcodes::Made transparent = barcodes.make(request, nullptr, 0, 0);
        ASSERT_TRUE(opaque.picture && transparent.picture) << k.type;
        const PictureShape& first = opaque.picture->shapes.at(0);
        EXPECT_TRUE(first.white && first.x == 0 && first.y == 0) << k.type;
        EXPECT_EQ(first.width, opaque.picture->width) << k.type;
        EXPECT_EQ(first.height, opaque.picture->height) << k.type;
        // Transparency takes away exactly one shape, the white rectangle that stands first and
        // covers the whole picture; the bars are the same in number.
        EXPECT_EQ(transparent.picture->shapes.size() + 1, opaque.picture->shapes.size()) << k.type;
    }
}

TEST_F(Renderer, SizesGoBetweenTwipsAndTheKitsHundredthsOfAMillimetre) {
    EXPECT_EQ(twips_to_hundredths(1440), 2540);
    EXPECT_EQ(twips_to_hundredths(1), 1);  // 1.76, truncated
    EXPECT_EQ(twips_to_hundredths(-1440), -2540);
    EXPECT_EQ(hundredths_to_twips(2540), 1440);
    EXPECT_EQ(hundredths_to_twips(100), 56);  // (1440000 + 127) / 25400
    // This conversion rounds to the nearest twip, 566.9 to 567 and 850.4 to 850, whereas 100
    // hundredths, 56.7 twips, gave 56 above. The two are not interchangeable for the same length.
    EXPECT_EQ(millimetres_to_twips(10), 567);
    EXPECT_EQ(millimetres_to_twips(15), 850);
}

TEST_F(Renderer, ATwoDimensionalBarcodeWithoutAHeightTakesTheKitsSizeAndProportions) {
    BarcodeRequest request{.type = 1001, .flags = 0, .height_lines = 0, .data = u"8710400018087", .line_height = 240};
    PreparedBarcode prepared = barcodes.prepare(request);
    // Zero means that the size is still open; DrawBarcode then fills in width and height through
    // its reference parameters.
    EXPECT_EQ(prepared.height, 0);
    EXPECT_EQ(prepared.width, 0);
    const Barcodes::Made kits = barcodes.make(request, nullptr, 0, 0);
    ASSERT_TRUE(kits.picture);
    int32_t width = prepared.width, height = prepared.height;
    ASSERT_TRUE(barcodes.DrawBarcode(request, settings.font(1), canvas, 0, 0, width, height, true, false));
    EXPECT_EQ(height, hundredths_to_twips(kits.height));
    // The width is worked out from the height already converted to twips, multiplying before
    // dividing so that the proportion is not truncated away.
    EXPECT_EQ(width, height * kits.width / kits.height);
    // With a height, the width keeps the kit's proportions.
    request.height_lines = 3;
    // The height in lines is turned into twips by prepare, so it has to run again after the
    // change: 3 * 240 = 720.
    prepared = barcodes.prepare(request);
    width = prepared.width, height = prepared.height;
    ASSERT_TRUE(barcodes.DrawBarcode(request, settings.font(1), canvas, 0, 0, width, height, false, false));
    EXPECT_EQ(height, 720);
    EXPECT_EQ(width, 720 * kits.width / kits.height);
}

TEST_F(Renderer, AnAztecMenuSymbolIsEncodedForAReadersProgramming) {
    const auto bars = [this](int32_t flags) {
        BarcodeRequest request{.type = 1009, .flags = flags | 0x01, .height_lines = 0, .data = u"8710400018087"};
        const Barcodes::Made made = barcodes.make(request, nullptr, 0, 0);
        // Tuples compare member by member, so two symbols can be compared whole.
        std::vector<std::tuple<float, float, float, float>> shapes;
        for (const PictureShape& shape : made.picture->shapes)
            shapes.emplace_back(shape.x, shape.y, shape.width, shape.height);
        return shapes;
    };
    EXPECT_NE(bars(0x04), bars(0));
    EXPECT_EQ(bars(0x08), bars(0));  // reverse video: the kit has none
}

TEST_F(Renderer, AFailingBarcodeTypeIsLoggedOnce) {
    load(
        "\x1b\x16\x21\x23\x23"
        "abc\n\x1b\x16\x21\x23\x23"
        "xyz\n");
    render();
    EXPECT_TRUE(canvas.of_kind(Kind::kPicture).empty());
    // Both lines hold letters, which type 1 cannot encode. Neither draws a picture, and the type
    // is noted once although it failed twice.
    EXPECT_THAT(barcodes.reported(), ElementsAre(1));
}

TEST_F(Renderer, AHitFindsTheFontUnderThePoint) {
    load(
        "ab\x1b\x15\x22"
        "cd\n\x1b\x16\x21\x25\x28"
        "12345678\n");
    // The two cells of ab end at 288, so x = 300 falls on the c, which is in font 2.
    EXPECT_EQ(render(0, DevicePoint{300, 100}), 1);
    EXPECT_EQ(renderer.hit().font, 2);
    // A hit test neither measures nor draws: extent keeps its unmeasured value of -1 and the
    // canvas stays empty.
    EXPECT_EQ(document.pages[0].lines[0].extent, -1);
    EXPECT_TRUE(canvas.items().empty());
    EXPECT_EQ(render(0, DevicePoint{100, 400}), 1);
    EXPECT_TRUE(renderer.hit().barcode);
    EXPECT_EQ(renderer.hit().barcode_type, u"BARCODE_EANX");
    // Right of everything on the line, so nothing is hit and the result is 0.
    EXPECT_EQ(render(0, DevicePoint{5000, 100}), 0);
}

TEST_F(Renderer, CellAdvancesCarryTheirRoundingAlong) {
    // 120 twips at 96 dpi are 8 device units; at 100 dpi 8.33, which rounding must not let drift.
    const auto advances = BuildCellAdvances(u"abcdef", 0, 120, 100, false);
    int32_t sum = 0;
    for (const int32_t advance : advances) sum += advance;
    // Six cells are 720 twips, 50 dots at 100 dpi. Rounding each 8.33 to 8 by itself would give 48
    // and leave the end of the text two dots short.
    EXPECT_EQ(sum, twips_to_device(6 * 120, 100));
    EXPECT_THAT(BuildCellAdvances(u"ab", 0, 120, 96, false), ElementsAre(8, 8));
    // The Chinese character takes two cells, hence 288 between two of 144.
    EXPECT_THAT(BuildCellAdvances(u"a\u6f22b", 0, 144, 1440, false), ElementsAre(144, 288, 144));
}

TEST_F(Renderer, ARightToLeftLayoutMarksSignsBracketsAndColumns) {
    // The text may go out in several pieces, so they are joined before comparing.
    auto drawn_text = [this](std::string_view document_text) {
        load(document_text);
        render();
        std::u16string all;
        for (const std::u16string& text : texts()) all += text;
        return all;
    };
    const std::u16string plain = drawn_text("\x1b@-r x\n(1-2)\x1b\x14\x21\x28x\n");
    const std::u16string marked = drawn_text("\x1b@-M -r x\n(1-2)\x1b\x14\x21\x28x\n");
    // Both calls load into the same document, so this sees the options of the second, the one with
    // -M.
    ASSERT_TRUE(document.options.right_to_left);
    // Before ( and -, after ), and where the column starts: four markers, whatever character each becomes.
    auto without_blanks = [](std::u16string text) {
        // Blanks fill the gap up to the column and could differ in number between the layouts, so
        // they are left out of the count.
        std::erase(text, u' ');
        return text;
    };
    std::u16string markers = without_blanks(marked);
    std::erase_if(markers, [&](char16_t unit) { return plain.find(unit) != std::u16string::npos; });
    EXPECT_EQ(markers.size(), 4u) << testing::PrintToString(marked);
    // Together with the four new characters found above, this shows that no other character was
    // added or lost.
    EXPECT_EQ(without_blanks(marked).size(), without_blanks(plain).size() + 4);
}

}  // namespace
}  // namespace tarv::print
