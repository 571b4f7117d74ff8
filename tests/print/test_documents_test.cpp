/*
 * Checks the printer test documents byte by byte: control sequences, page breaks, barcode headers
 * and readable text. Small helpers take a document apart, by counting substrings, splitting at
 * form feeds and reading big-endian words, and the tests compare the pieces with the numbers that
 * the generators should have encoded. The last test writes a document to disk and watches a
 * recording message box for the error path.
 */
#include "print/test_documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/files.h"
#include "util/base64.h"

namespace tarv::print {
namespace {

// Counts without overlap, since the search resumes behind each hit: "aa" occurs once in "aaa". The
// text sought must not be empty, or the search would never advance.
size_t count_of(std::string_view text, std::string_view what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Drops the first line, which holds the document's command, and splits the rest at form feeds:
// "h\nA\fB" gives A and B. A form feed at the very end adds no empty page. The pages are views
// into the document, which must outlive them.
std::vector<std::string_view> pages_of(std::string_view document) {
    std::vector<std::string_view> pages;
    for (std::string_view rest = document.substr(document.find('\n') + 1); !rest.empty();) {
        const size_t end = std::min(rest.find('\f'), rest.size());
        pages.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return pages;
}

// The index counts words of four bytes, highest byte first, so 00 00 01 a2 reads as 0x1a2. The
// cast to an unsigned byte is needed because a char of 0x80 or more may be negative and would set
// the higher bits.
uint32_t word_at(std::string_view bytes, size_t index) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<uint8_t>(bytes[index * 4 + i]);
    return word;
}

TEST(TestDocuments, TheFontTestShowsEveryFontInOrderOnOnePage) {
    const std::string document = all_fonts_test_document();
    EXPECT_TRUE(document.starts_with("\x1b@-r \"Font test (fonttest.qzw)\"\n"));
    EXPECT_NE(document.find("25 possible printerfonts:\n"), std::string::npos);
    EXPECT_EQ(document.find('\f'), std::string::npos);
    size_t at = 0;
    // Each search starts at the previous hit, so finding all the selections also proves their
    // order. The font number is sent plus 0x20, which makes font 12 a comma; the title must follow
    // directly behind the four bytes of the selection.
    for (int font = 0; font < 25; ++font) {
        const std::string select = {'\x1b', '\x15', static_cast<char>(font + 0x20), '\x8b'};
        at = document.find(select, at);
        ASSERT_NE(at, std::string::npos) << font;
        const std::string title = "\nFont " + std::to_string(font) + " (";
        EXPECT_EQ(document.compare(at + 4, title.size(), title), 0) << font;
    }
    EXPECT_NE(document.find("\nFont 12 (old name: pfont4): The \x93quick\x8b brown fox\x8c jumps over the \x94lazy"),
              std::string::npos);
}

// Font 7 is selected by 0x27, the apostrophe, while the heading uses '#', font 3. The digits 3 and
// 2 of column 194 stand in the document as 0x24 and 0x23, each with 0x21 added.
TEST(TestDocuments, TheOneFontTestNamesItsFileAndSetsRulersByColumn) {
    const std::string document = font_test_document(7, "/tmp/fonttest7.qzw");
    EXPECT_TRUE(
        document.starts_with("\x1b@-r \"Font test (/tmp/fonttest7.qzw)\"\n\x1b\x15#\x8c"
                             "FONTTEST"));
    EXPECT_NE(document.find("\nFont 7 (old name: superscript):\n\n\x1b\x15'"), std::string::npos);
    // Column 194 is 3 × 64 + 2.
    EXPECT_NE(document.find("\x1b\x14\x24\x23"
                            "19.5\x1b\x14\x24\x2a\x89"),
              std::string::npos);
    EXPECT_EQ(count_of(document, "\x8a\x87\x87\x87\x87"), 80u);
    EXPECT_TRUE(document.ends_with("\x8a\n\x85\n\x85\n\x85\n\x85\n\x8a\x88\n"));
}

TEST(TestDocuments, TheBinTestHasTenPagesTheLastFiveLandscape) {
    const std::string document = bin_test_document();
    EXPECT_TRUE(document.starts_with("\x1b@-f 1 -t 5 -r \"Paper bin assignment (bintest.qzw)\"\nBINTEST\n"));
    const auto pages = pages_of(document);
    ASSERT_EQ(pages.size(), 10u);
    for (int page = 0; page < 10; ++page) {
        // Pages 5 to 9 go through the same five bins as pages 0 to 4, so page 6 is again on bin 1,
        // this time in landscape.
        const int bin = page % 5;
        const std::string_view text = pages[static_cast<size_t>(page)];
        const std::string select = {'\x1b', '\x13', static_cast<char>(0x20 + bin)};
        // Page 0 is the exception because pages_of removes only the command line and leaves the
        // BINTEST heading in front of the bin selection. On page 5, where landscape begins,
        // another sequence with '%' comes before the selection.
        EXPECT_EQ(text.starts_with(page == 5 ? "\x1b\x13%" + select : select), page != 0) << page;
        EXPECT_NE(text.find("Page " + std::to_string(page + 1) + " should appear:\n- on bin" + std::to_string(bin)),
                  std::string_view::npos);
        EXPECT_TRUE(text.ends_with(page < 5 ? "- in portrait mode" : "- in landscape mode")) << page;
    }
}

TEST(TestDocuments, EveryBarcodeRowCarriesItsSampleAndNoPageOverrunsTheLineCount) {
    const BarcodeNames names{[](int32_t type) { return type == 1 ? u"EAN-13" : u""; },
                             [](int32_t, int32_t mode) -> std::optional<std::u16string> {
                                 if (mode == 2) return u"Two";
                                 return std::nullopt;
                             }};
    for (const BarcodeKind kind : {BarcodeKind::kOneDimensional, BarcodeKind::kTwoDimensional}) {
        const std::string document = barcode_test_document(kind, names);
        const auto samples = barcode_samples(kind);
        size_t at = 0;
        for (const BarcodeSample& sample : samples) {
            at = document.find("\x1b\x19", at);
            ASSERT_NE(at, std::string::npos);
            // The header is four words, 16 bytes, which base64 turns into 24 characters. With the
            // two bytes of the escape sequence in front, the barcode's value starts at offset 26.
            const std::string header = base64_decode_alloc(document.substr(at + 2, 24));
            // One-dimensional barcodes carry the bits 0x22 on top of the sample's own options; the
            // 0x0001a2 expected for type 1 below contains them.
            const uint32_t options = sample.options | (kind == BarcodeKind::kOneDimensional ? 0x22 : 0);
            EXPECT_EQ(word_at(header, 0), static_cast<uint32_t>(sample.type));
            EXPECT_EQ(static_cast<int32_t>(word_at(header, 1)), sample.height);
            EXPECT_EQ(word_at(header, 2), sample.value.size());
            EXPECT_EQ(word_at(header, 3), options);
            // Compares by the sample's length, so a value may hold any bytes, zero included. The
            // font selection right behind it shows that the value ends where the header's length
            // says.
            EXPECT_EQ(document.compare(at + 26, sample.value.size(), sample.value), 0);
            EXPECT_EQ(document.compare(at + 26 + sample.value.size(), 3, "\x1b\x15\x22"), 0);
            at += 26;
        }
        EXPECT_EQ(count_of(document, "\x1b\x19"), samples.size());
        const auto pages = pages_of(document);
        // More than three pages are required so that the line limit below is tested on documents
        // that really had to be divided.
        EXPECT_GT(pages.size(), 3u);
        for (const std::string_view page : pages) EXPECT_LE(count_of(page, "\n"), 66u);
    }
    const std::string one = barcode_test_document(BarcodeKind::kOneDimensional, names);
    EXPECT_NE(one.find("Barcode type 1 (EAN-13), height=3, value='8710400018087', options=0x0001a2\n\n\x89 1:    "),
              std::string::npos);
    EXPECT_NE(one.find("Barcode type 67 (), height=fixed, value="), std::string::npos);
    EXPECT_NE(one.find("- calculate parity                         : 0x00000001 (BC_AUTOPARITY)\n"), std::string::npos);
    const std::string two = barcode_test_document(BarcodeKind::kTwoDimensional, names);
    EXPECT_NE(two.find("options=0x000080 (mode=2 (Two), security level=0, columns=0)"), std::string::npos);
    // The number fits 3 × 0x400 + 2 × 0x40 = 0xc80, for security level 3 and mode 2. Zero appears
    // as 00000000 without 0x, as printf's alternate form writes it.
    EXPECT_NE(two.find("options=0x000c80 (mode=2 (Two), security level=3, columns=0)"), std::string::npos);
    EXPECT_NE(two.find("options=00000000 (mode=0 (Unknown), security level=0, columns=0)"), std::string::npos);
    EXPECT_NE(
        two.find("  value range                              : 0x00 (BC2D_MINVAL_LEVEL) - 0x3f (BC2D_MAXVAL_LEVEL)\n"),
        std::string::npos);
}

// Records each box and answers OK at once, so a test can count the messages and never waits for a
// user.
class Boxes : public MessageBoxes {
public:
    Answer show(std::u16string_view text, std::u16string_view, BoxKind kind) override {
        shown.emplace_back(text);
        kinds.push_back(kind);
        return Answer::kOk;
    }
    std::vector<std::u16string> shown;
    std::vector<BoxKind> kinds;
};

TEST(TestDocuments, AFileIsReplacedWithoutFollowingALinkThere) {
    test::TemporaryDirectory directory;
    const std::string victim = directory.write("victim", "kept");
    const std::string path = directory.path("bintest.qzw");
    // The target path is now a link to the victim. A writer that simply opened the path would
    // overwrite the victim's "kept".
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    Boxes boxes;
    MessageSink messages(false, &boxes);
    const auto written = write_test_document(path, bin_test_document(), messages);
    ASSERT_TRUE(written);
    EXPECT_EQ(test::read_file(victim), "kept");
    struct stat status;
    // Uses lstat because stat would follow a link and report the regular file behind it, so the
    // check would pass even if the link were still there.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(test::read_file(path), bin_test_document());
    EXPECT_TRUE(boxes.shown.empty());

    // The directories do not exist, so the file cannot be created: the call yields a false result
    // and shows exactly one warning with the path and the system's error text.
    EXPECT_FALSE(write_test_document(directory.path("no/such/fonttest.qzw"), "x", messages));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], u"Failed to create file " + from_utf8(directory.path("no/such/fonttest.qzw")) +
                                  u" (error No such file or directory)");
    EXPECT_EQ(boxes.kinds[0], BoxKind::kWarning);
}

}  // namespace
}  // namespace tarv::print
