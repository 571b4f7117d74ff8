/*
 * Loads print files as bytes and checks how they are split into options, pages and lines. A file
 * may open with a header, marked by escape and @, whose options set up the job; the rest is the
 * body, which is cut into pages by form feeds or a line count and carries escape sequences for
 * fonts, bins and barcodes. Damaged input is never an exception here: the body ends before the
 * fault, and what was read up to then stays. The fixture keeps one document for several loads in a
 * row, so many tests also show that a load leaves nothing of the one before. The last tests call
 * the sequence readers directly.
 */
#include "print/document.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "print/sequences.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The environment is declared first, so it is set up before the document and outlives it.
struct Document : testing::Test {
    test::TextEnvironment environment;
    CPrenvoDoc document;

    void load(std::string_view text) { document.Load(bytes(text)); }

    // The text includes the byte that ended the line, be it a line feed or a form feed. An index
    // out of range throws, which fails the test.
    std::string line_text(size_t page, size_t line) const {
        const auto& span = document.pages.at(page).lines.at(line).text;
        return {span.begin(), span.end()};
    }
    std::vector<size_t> lines_per_page() const {
        std::vector<size_t> counts;
        for (const CQzwPage& page : document.pages) counts.push_back(page.lines.size());
        return counts;
    }
};

TEST_F(Document, AnEmptyBodyHasNoPages) {
    // The three cases are a file with nothing in it, a header with nothing after its line feed,
    // and a header that the file ends without closing.
    for (std::string_view text : {"", "\x1b@-r title\n", "\x1b@-r title"}) {
        load(text);
        EXPECT_TRUE(document.pages.empty()) << text;
        EXPECT_TRUE(document.empty) << text;
    }
}

TEST_F(Document, WithoutTheMarkTheWholeFileIsBody) {
    load("-r x\nline\n");
    ASSERT_EQ(document.pages.size(), 1u);
    // Without the mark, what looks like an option is printed as text, and the title stays empty.
    EXPECT_EQ(line_text(0, 0), "-r x\n");
    EXPECT_EQ(document.options.title, u"");
    EXPECT_THAT(document.options.code_set, testing::StartsWith("CP"));
}

TEST_F(Document, TheHeaderSetsTheJobOptions) {
    load("\x1b@-r \"Paper bin test\" -f 1 -t 5\nbody\n");
    EXPECT_EQ(document.options.title, u"Paper bin test");
    // Naming a page range switches the printing of all pages off.
    EXPECT_FALSE(document.options.all_pages);
    EXPECT_EQ(document.options.from_page, 1);
    EXPECT_EQ(document.options.to_page, 5);
    EXPECT_EQ(line_text(0, 0), "body\n");
}

TEST_F(Document, OptionValuesAreKeptOrReplacedAsTheirRulesSay) {
    struct Case {
        std::string_view header;
        DocumentOptions expected;
    };
    // Builds the expected options from the defaults, so a case names only what its header changes
    // and anything else must stay as it was.
    const auto with = [](auto change) {
        DocumentOptions options;
        change(options);
        return options;
    };
    // The cases show several rules. -M counts before another option, but not with a value or at
    // the end. Numbers out of range are ignored for -c, -b and the index of -W, whereas -a 0
    // becomes 1 copy. The later of two -p options wins. Stray words, unknown options and an option
    // without its value change nothing, and a number too large for 32 bits is cut to 2147483647.
    const Case cases[] = {
        {"-M -r x ", with([](DocumentOptions& o) { o.right_to_left = true, o.title = u"x"; })},
        {"-r x -M ", with([](DocumentOptions& o) { o.title = u"x"; })},
        {"-M 1 ", {}},
        {"-c 30 ", {}},
        {"-c 0 ", with([](DocumentOptions& o) { o.start_font = 0; })},
        {"-b 7 ", {}},
        {"-b 3 ", with([](DocumentOptions& o) { o.bin = 3; })},
        {"-W0 80 -W25 80 ", {}},
        {"-W1 80 ", with([](DocumentOptions& o) { o.chars_per_line[1] = 80; })},
        {"-a 0 ", with([](DocumentOptions& o) { o.requested_copies = 1; })},
        {"-a 2 -k 1 ", with([](DocumentOptions& o) { o.requested_copies = 2, o.collate = 1; })},
        {"-k P -d l ", with([](DocumentOptions& o) { o.collate = 2, o.orientation = kOrientationLandscape; })},
        {"-k x -d x ", {}},
        {"-s -9 -l 60 -m 5 ", with([](DocumentOptions& o) { o.lines_per_page = 60, o.left_margin = 5; })},
        {"-p pdf -B dev -p ps ", with([](DocumentOptions& o) { o.printer_name = u"ps", o.device_name = u"dev"; })},
        {"x -z 1 -r ", {}},
        {"-l 99999999999 ", with([](DocumentOptions& o) { o.lines_per_page = 2147483647; })},
    };
    for (const Case& k : cases) {
        load("\x1b@" + std::string(k.header) + "\nx\n");
        DocumentOptions expected = k.expected;
        // The code set depends on the locale of the machine, so it is taken over from the result
        // here and left to a test of its own.
        expected.code_set = document.options.code_set;
        const DocumentOptions& got = document.options;
        EXPECT_EQ(got.right_to_left, expected.right_to_left) << k.header;
        EXPECT_EQ(got.title, expected.title) << k.header;
        EXPECT_EQ(got.printer_name, expected.printer_name) << k.header;
        EXPECT_EQ(got.device_name, expected.device_name) << k.header;
        EXPECT_EQ(got.start_font, expected.start_font) << k.header;
        EXPECT_EQ(got.bin, expected.bin) << k.header;
        EXPECT_EQ(got.chars_per_line, expected.chars_per_line) << k.header;
        EXPECT_EQ(got.requested_copies, expected.requested_copies) << k.header;
        EXPECT_EQ(got.collate, expected.collate) << k.header;
        EXPECT_EQ(got.orientation, expected.orientation) << k.header;
        EXPECT_EQ(got.paper_size, expected.paper_size) << k.header;
        EXPECT_EQ(got.lines_per_page, expected.lines_per_page) << k.header;
        EXPECT_EQ(got.left_margin, expected.left_margin) << k.header;
    }
}

TEST_F(Document, RightToLeftAndTheDriverCopiesStartAnewWithEveryLoad) {
    load("\x1b@-M -r x\nbody\n");
    ASSERT_TRUE(document.options.right_to_left);
    // These two are set from outside, not by a header, so only the reset at the next load can
    // bring them back to 0 and -1.
    document.driver_copies = 4;
    document.copies = 2;
    load("\x1b@-r x\nbody\n");
    EXPECT_FALSE(document.options.right_to_left);
    EXPECT_EQ(document.driver_copies, 0);
    EXPECT_EQ(document.copies, -1);
}

TEST_F(Document, PagesEndByFormFeedOrByTheLineCount) {
    // Seven lines at three to the page give 3, 3 and 1, while a count of 0 sets no limit.
    load("\x1b@-l 3 \n1\n2\n3\n4\n5\n6\n7\n");
    EXPECT_EQ(lines_per_page(), (std::vector<size_t>{3, 3, 1}));
    load("\x1b@-l 0 \n1\n2\n3\n4\n5\n6\n7\n");
    EXPECT_EQ(lines_per_page(), (std::vector<size_t>{7}));
    // A form feed at the very end starts no empty page, and neither do the escape bytes and the
    // carriage return that follow one in the next case.
    load("a\fb\f");
    EXPECT_EQ(lines_per_page(), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(line_text(1, 0), "b\f");
    load("a\f\x1b\x30\x8c\r");
    EXPECT_EQ(lines_per_page(), (std::vector<size_t>{1}));
    // With one line to the page, the line feed has already filled the first page. The form feed
    // then stands alone on the second, and b comes on the third.
    load("\x1b@-l 1 \na\n\fb");
    EXPECT_EQ(lines_per_page(), (std::vector<size_t>{1, 1, 1}));
    EXPECT_EQ(line_text(1, 0), "\f");
}

TEST_F(Document, OrientationAndBinApplyToAPageOnlyBeforeItsText) {
    // The first setting stands before any text and turns page one to landscape, which page two
    // inherits. The two settings after the c come too late for page two, so its bin stays 0, and
    // they take effect on page three.
    load("\x1b\x13%a\nb\fc\x1b\x13&\x1b\x13\x22\fd\n");
    ASSERT_EQ(document.pages.size(), 3u);
    EXPECT_EQ(document.pages[0].orientation, kOrientationLandscape);
    EXPECT_EQ(document.pages[1].orientation, kOrientationLandscape);
    EXPECT_EQ(document.pages[1].bin, 0);
    EXPECT_EQ(document.pages[2].orientation, kOrientationPortrait);
    EXPECT_EQ(document.pages[2].bin, 2);
}

TEST_F(Document, ALineStartsWithTheStateInForce) {
    // The changes stand after the x, inside the first line, so that line still reports font 3 from
    // the header. The second line starts with all of them in force; its font is the byte ( less
    // 0x20, 0x28 - 0x20 = 8.
    load("\x1b@-c 3 \nx\x1b\x15(\x8c\x1b\x34\ny\n");
    ASSERT_EQ(document.pages[0].lines.size(), 2u);
    const CQzwLine& first = document.pages[0].lines[0];
    const CQzwLine& second = document.pages[0].lines[1];
    EXPECT_EQ(first.font, 3);
    EXPECT_EQ(second.font, 8);
    EXPECT_EQ(second.attributes, 1);
    EXPECT_EQ(second.colour, 4);
    EXPECT_EQ(second.extent, -1);
}

TEST_F(Document, ALineFeedInsideASequenceEndsNoLine) {
    // The three line feeds after the byte 0x23 are data of the sequence (0x23 - 0x20 = 3), so only
    // the last one in the text ends a line. Searching for line feeds without measuring the
    // sequences would give four lines.
    load("a\x1b\x16\x21\x22\x23\n\n\nb\n");
    ASSERT_EQ(document.pages[0].lines.size(), 1u);
    EXPECT_EQ(line_text(0, 0), "a\x1b\x16\x21\x22\x23\n\n\nb\n");
}

TEST_F(Document, ADamagedSequenceEndsTheBody) {
    struct Case {
        std::string_view body;
        std::string_view kept;
    };
    // The body is cut right before the escape that starts the damaged sequence, not at the start
    // of its line: of the first case, "cd" stays. A sequence that is complete exactly at the end
    // of the body is kept whole, while the same one without its last two characters is dropped.
    const Case cases[] = {
        {"ab\ncd\x1b", "ab\ncd"},
        {"ab\x1b\x22\x25xy", "ab"},
        {"ab\x1b\x22\x10xyz\n", "ab"},
        {"ab\x1b\x16\x21\x22\x1fxyz\n", "ab"},
        {"ab\x1b\x19"
         "AAAAAAAAAAAAAAAAAAAAAA==",
         "ab\x1b\x19"
         "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"ab\x1b\x19"
         "AAAAAAAAAAAAAAAAAAAAAA",
         "ab"},
        {"ab\x1b\x19"
         "AAAAAAAAAAA/////AAAAAA==xyz",
         "ab"},
        {"ab\x1b\x19"
         "AAAAAAAAAAAAAAAKAAAAAA==xyz",
         "ab"},
        {"ab\x1b\x14\x21", "ab"},
    };
    for (const Case& k : cases) {
        load(k.body);
        const auto body = document.body();
        // The failing body is printed with its control bytes escaped, as they could not be read
        // otherwise.
        EXPECT_EQ(std::string(body.begin(), body.end()), k.kept) << testing::PrintToString(std::string(k.body));
    }
}

TEST_F(Document, AnIncompleteCharacterInTheHeaderEmptiesTheBody) {
    // The character is cut off by the line feed. Options that stand before it are kept, but no
    // body is taken from the rest.
    load("\x1b@-r x -f 2 \x9b\x41\nbody\n");
    EXPECT_EQ(document.options.title, u"x");
    EXPECT_EQ(document.options.from_page, 2);
    EXPECT_TRUE(document.pages.empty());
    EXPECT_TRUE(document.empty);
}

TEST_F(Document, AnEmptyQuotedValueIsAValueAsAnyOther) {
    // The later empty values replace the earlier title and printer. As numbers they count as 0, so
    // the copies are raised to 1 and the first page is 0, which still switches all pages off.
    load("\x1b@-r x -p pdf -r \"\" -p \"\" -a \"\" -f \"\" -k \"\" -d \"\" \nbody\n");
    EXPECT_EQ(document.options.title, u"");
    EXPECT_EQ(document.options.printer_name, u"");
    EXPECT_EQ(document.options.requested_copies, 1);
    EXPECT_EQ(document.options.from_page, 0);
    EXPECT_FALSE(document.options.all_pages);
    EXPECT_EQ(document.options.collate, kCollateUndecided);
    EXPECT_EQ(document.options.orientation, kOrientationUnset);
}

TEST_F(Document, AnIncompleteCharacterInTheHeaderIsReportedAsAFatalTextFault) {
    // Stands in for the real message boxes: it keeps each text and answers at once, so a load
    // never waits for a user.
    struct Boxes : MessageBoxes {
        Answer show(std::u16string_view text, std::u16string_view, BoxKind) override {
            shown.emplace_back(text);
            return Answer::kOk;
        }
        std::vector<std::u16string> shown;
    } boxes;
    MessageSink sink(false, &boxes);
    document.messages = &sink;
    load("\x1b@-r x \x9b\x41\x42");
    EXPECT_THAT(boxes.shown,
                testing::ElementsAre(u"TSS fatal error: Incomplete multibyte string in option header detected"));
    // The texts are cleared so that the check after the second load sees only its own. There the
    // character has all its four bytes, and no message may come.
    boxes.shown.clear();
    load("\x1b@-r x \x9b\x41\x42\x43\nbody\n");
    EXPECT_THAT(boxes.shown, testing::IsEmpty());
    EXPECT_EQ(line_text(0, 0), "body\n");
}

TEST_F(Document, TheCodeSetIsTheLocaleThatTheTextSupportKnows) {
    const std::string ansi = ansi_code_set();
    // No name, an unknown name and the bare suffix all fall back to the locale of the system. A
    // known code page gets the suffix added, while a longer name that already has it is taken as
    // written, even if it is otherwise unknown.
    const std::pair<std::string_view, std::string> cases[] = {
        {"", ansi},           {"-L nosuch ", ansi},           {"-L nosuch_WIN32 ", "nosuch_WIN32"},
        {"-L _WIN32 ", ansi}, {"-L CP1250 ", "CP1250_WIN32"},
    };
    for (const auto& [header, expected] : cases) {
        load("\x1b@" + std::string(header) + "\nx\n");
        EXPECT_EQ(document.options.code_set, expected) << header;
    }
}

TEST_F(Document, AHeaderEndsAtACarriageReturnOrASecondMark) {
    load("\x1b@-r x\r\nbody\n");
    // A line feed that ends the header is swallowed, but a carriage return stays, so the body
    // starts with a line holding just the line end. The second mark below is swallowed too, and
    // the body goes on directly after it.
    EXPECT_EQ(line_text(0, 0), "\r\n");
    load("\x1b@-r x \x1b@body\n");
    EXPECT_EQ(document.options.title, u"x");
    EXPECT_EQ(line_text(0, 0), "body\n");
}

TEST_F(Document, PostScriptIsKnownByItsFirstBytes) {
    load("%!PS-Adobe-3.0\nshowpage\n");
    EXPECT_TRUE(document.postscript);
    // The first four characters alone are not enough; this is printed as plain text.
    load("%!PS\n");
    EXPECT_FALSE(document.postscript);
}

TEST_F(Document, SavingWritesTheBytesRead) {
    const std::string text = "\x1b@-r x\nline\x1b\x15\x21\n\fmore";
    const std::string path = environment.path("tmp/in.qzw");
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(document.OnOpenDocument(path), LoadError::kNone);
    const std::string copy = environment.path("tmp/out.qzw");
    // Saving must give back the header and the sequences too, which the pages alone could not
    // supply byte for byte.
    ASSERT_TRUE(document.Save(copy));
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST_F(Document, TheOpenedFileIsRemovedWithTheContentsWhenAsked) {
    const std::string path = environment.path("tmp/in.qzw");
    std::ofstream(path) << "x\n";
    ASSERT_EQ(document.OnOpenDocument(path), LoadError::kNone);
    // Without the flag only the contents go and the file stays.
    document.DeleteContents();
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(document.OnOpenDocument(path), LoadError::kNone);
    document.remove_file = true;
    document.DeleteContents();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The flag holds for one file only. Left set, it would delete the next one opened as well.
    EXPECT_FALSE(document.remove_file);
    EXPECT_EQ(document.OnOpenDocument(path), LoadError::kCannotRead);
    // A failed open leaves an empty document, not the contents of an earlier one.
    EXPECT_TRUE(document.empty);
}

TEST_F(Document, AFileOfFourGigabytesOrMoreIsRefused) {
    const std::string path = environment.path("tmp/huge.qzw");
    std::ofstream(path) << "x\n";
    // This is exactly the first size that does not fit into 32 bits. The 1 has to be a 64-bit
    // number, since shifting an int by 32 is undefined.
    std::filesystem::resize_file(path, uint64_t{1} << 32);  // sparse: it takes no room
    EXPECT_EQ(document.OnOpenDocument(path), LoadError::kTooLarge);
    EXPECT_TRUE(document.empty);
    std::filesystem::remove(path);
}

TEST(Sequences, TheLongBarcodeHeaderIsBase64OfFourBigEndianWords) {
    const std::string text = "AAAD6QAAAAMAAAAFAAAAIA==";  // 1001, 3, 5, 0x20
    const auto header = decode_barcode_header(bytes(text));
    ASSERT_TRUE(header);
    const Bytes body = bytes("\x1b\x19" + text + "hello");
    // The reader is given the start and the whole length of the sequence, as escape_length
    // measures it, data included. The third word of the header, 5, is the length of "hello"; the
    // other words give the type, the height and the flags.
    const auto barcode = read_barcode(body, 0, escape_length(body, 0));
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->type, 1001);
    EXPECT_EQ(barcode->height, 3);
    EXPECT_EQ(barcode->flags, 0x20);
    EXPECT_EQ(std::string(barcode->data.begin(), barcode->data.end()), "hello");
}

TEST(Sequences, ShortBarcodeFormsCompleteTheirFlags) {
    // Small numbers are stored with 0x20 added, so the byte 0x25 stands for type 5.
    const Bytes check = bytes("\x1b\x17\x25\x23\x22x ab");
    const auto a = read_barcode(check, 0, escape_length(check, 0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, 5);
    EXPECT_EQ(a->flags, 0x40 | 0x01 | 0x04 | 0x22);
    const Bytes flagged = bytes("\x1b\x18\x21\x20\x21\x30z");
    const auto b = read_barcode(flagged, 0, escape_length(flagged, 0));
    ASSERT_TRUE(b);
    // The flags byte 0x30 gives 0x10, and the reader adds 0x22 to it, which makes 0x32. The height
    // byte 0x20 stands for 0.
    EXPECT_EQ(b->flags, 0x10 | 0x22);
    EXPECT_EQ(b->height, 0);
}

}  // namespace
}  // namespace tarv::print
