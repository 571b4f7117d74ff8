/*
 * Feeds the loader and the renderer a document cut off at each byte, so that every kind of
 * sequence gets broken by the end of the data. Each piece passes through a fresh document and
 * PageRenderer, while the canvas, fonts, barcodes and messages are shared by the pieces of one
 * test. Apart from the bounds of the line texts no result is checked, so a failure shows mainly as
 * a crash.
 */
#include <gmock/gmock.h>

#include "print/recording_canvas.h"
#include "print/renderer.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

/// A document that holds every sequence of the format, short lengths among them.
std::string every_sequence() {
    std::string text = "\x1b@-p pdf -B dev -r \"t\x9b\x41\x42\x43itle\" -a 2 -k 1 -l 60 -c 3 -m 5 -W4 30 -M -d L\n";
    text += "plain \x9b\x41\x42\x43 wide\r back\x8c bold\x8f grey\x93 under\x8b\n";
    text += "\x80\x88\x84\x88\x81\n\x86\x88\x8a\x88\x85\n\x82\x88\x87\x88\x83\x89\n";
    for (char font : {'\x03', '\x04', '\x05', '\x06', '\x08', '\x0a', '\x07', '\x0b'})
        text += std::string("\x1b") + font + "f";
    // The literals are split because a hex escape takes in every hex digit after it: \x20a would
    // be one character, not a blank followed by an a.
    text +=
        "\x1b\x15\x20"
        "a\x1b\x15\x38"
        "b\x1b\x15\x39"
        "c\x1b\x14\x21\x2a"
        "col\n";
    for (char colour = '0'; colour <= '9'; ++colour) text += std::string("\x1b") + colour + "c";
    text += "\x1b\x0e\x1b\x0f\x1b\x13\x22\x1b\x13%\x1b\x13&\x1b\x13z\n";
    text +=
        "\x1b\x16\x21\x23\x2d"
        "8710400018087\x1b\x64\xff\n";
    text += "\x1b\x17\x28\x22\x26! abcdef\n";
    text += "\x1b\x18\x21\x20\x20\x30\n";
    text +=
        "\x1b\x19"
        "AAAD6QAAAAMAAAAFAAAAIA==hello\x1b\x64\xff\n";
    text += "\x1b\x22\x23xyz (a-b)\n\x1b\x22\x20\n";
    text += "\x1b\x16\x21\x23\x20\n";  // no data
    text += "%!PS-Adobe\f\f\x0c\x9b\x41\n\x9b\x00\x9b";
    return text;
}

struct Prefixes : testing::Test {
    test::TextEnvironment environment;
    DefaultRenderSettings settings;
    RecordingCanvas canvas{{300, 300}};
    // Members are initialised in the order they are declared, so settings and canvas must stand
    // above fonts.
    FontVariants fonts{settings, canvas, {300, 300}, {96, 96}};
    MessageSink messages;
    Barcodes barcodes{settings, environment.path("lib/barcode_types")};

    void load_and_draw(std::string_view bytes) {
        CPrenvoDoc document;
        document.Load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        PageRenderer renderer(document, settings, fonts, &barcodes, messages);
        for (CQzwPage& page : document.pages) {
            for (const CQzwLine& line : page.lines) {
                // Line texts point into the document's raw bytes, so both ends must lie within
                // them. A failed ASSERT leaves only this call, and the test's loop goes on with
                // the next piece.
                ASSERT_GE(line.text.data(), document.raw().data());
                ASSERT_LE(line.text.data() + line.text.size(), document.raw().data() + document.raw().size());
            }
            canvas.clear();
            renderer.RenderPage(page, canvas, document.options.start_font, document.options.left_margin, {0, 0},
                                {0, 0, 3000, 4000});
            // The second pass takes the hit path over lines that the first has already measured.
            renderer.RenderPage(page, canvas, document.options.start_font, document.options.left_margin, {0, 0},
                                {0, 0, 3000, 4000}, DevicePoint{40, 40});
        }
    }
};

TEST_F(Prefixes, EveryPrefixOfADocumentLoadsAndDraws) {
    const std::string text = every_sequence();
    // Both ends are included: length 0 is the empty document, text.size() the whole one.
    for (size_t length = 0; length <= text.size(); ++length) load_and_draw(std::string_view(text).substr(0, length));
    // And without the header's line feed, and without any header at all.
    const std::string unterminated = "\x1b@-r x -l 2";
    for (size_t length = 0; length <= unterminated.size(); ++length)
        load_and_draw(std::string_view(unterminated).substr(0, length));
    const std::string body = text.substr(text.find('\n') + 1);
    // Here the data can begin in the middle of a sequence, with its leading bytes gone.
    for (size_t start = 0; start < body.size(); ++start) load_and_draw(std::string_view(body).substr(start));
}

}  // namespace
}  // namespace tarv::print
