/*
 * Builds the documents that try out the printer's fonts, paper bins and barcodes, and writes them
 * to disk. Each builder fills a Writer with plain text mixed with one-byte attributes and escape
 * sequences, then hands out the bytes. The barcode samples are parsed from compact text rows at
 * compile time, so a malformed table cannot get into the program. Builders touch no files: a
 * caller takes the bytes from one of them, a file name and a directory from the small functions at
 * the end, and passes the joined path to write_test_document.
 */
#include "print/test_documents.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "env/files/directories.h"
#include "platform/file.h"
#include "print/document.h"
#include "print/render_settings.h"
#include "print/strings.h"
#include "text/conversion.h"
#include "util/base64.h"

namespace tarv::print {

namespace {

constexpr char kHeaderStart[] = "\x1b@";
// These bytes lie above 0x7F, so they go out through byte() or repeat(). Sent through wide(), they
// would make the text count as non-ASCII and be converted. An attribute stays in force until the
// next one replaces it, which is why the builders return to kNormal after a marked passage.
constexpr char kNormal = '\x8b';
constexpr char kBold = '\x8c';
constexpr char kUnderline = '\x93';
constexpr char kBoldUnderline = '\x94';
constexpr char kTeeLeft = '\x85';
constexpr char kTeeUp = '\x87';
constexpr char kHorizontal = '\x88';
constexpr char kVertical = '\x89';
constexpr char kCross = '\x8a';
constexpr int kPageLines = 66;
// The rows set aside on the page for a sample whose height is below 1, since its drawn height is
// not known when the document is built.
constexpr int kRowsOfUnsizedBarcode = 6;
constexpr uint32_t k1dTestOptions = 0x22;  // transparent background, caption text

// A 2D option word: the mode in bits 6-9, the security level in 10-15, the columns in 28-31.
constexpr int mode_of(uint32_t options) {
    // The shift binds tighter than the mask. For 0xC80, 0xC80 >> 6 is 0x32 and the low four bits
    // give mode 2.
    return static_cast<int>(options >> 6 & 0xF);
}
constexpr int level_of(uint32_t options) {
    // For the same 0xC80, the shift by 10 leaves 3, so the level is 3.
    return static_cast<int>(options >> 10 & 0x3F);
}
constexpr int columns_of(uint32_t options) {
    // The 2D samples below leave these top bits clear, so their descriptions print columns=0.
    return static_cast<int>(options >> 28 & 0xF);
}

// The samples as the rows "type/height/options/value", separated by commas; the value is the rest of its row.
constexpr std::string_view k1dSampleRows =
    "1/3/0x180/8710400018087,2/4/0/87291803,3/5/0x80/871687100000200,4/6/0/501234567890012345,"
    "5/7/0x80/123456789012,6/3/0x1/012345,7/4/0/01234567890123,8/5/0x40/123456,9/6/0x141/1,9/6/0x141/10,"
    "9/6/0x141/100,10/7/0x80/012345678,11/3/0x80/1234567,12/4/0x80/0123456789,13/5/0/010203040506,"
    "14/6/0x41/012345678,15/7/0x80/012345678,16/3/0/1234567890,17/4/0/1234567890,18/5/0x41/1234567890,"
    "19/6/0xC1/1234567890,20/7/0x80/98761234567890,21/5/0x80/98761234567890123,22/3/0/8710400418,"
    "23/4/0/8729180345678,24/5/0x1/87146381,25/6/0x81/87146381123,26/7/0xC1/123487172829,27/3/0x80/1234567,"
    "28/4/0xC1/01234567890123,29/5/0xC1/02981,30/6/0x41/012345678,31/6/0x41/01234567891,32/7/0xC1/fixed code,"
    "33/3/0/fixed code,34/4/0xC1/fixed code,35/5/0/010203040506,36/6/0x41/012345678,37/7/0x80/012345678,"
    "38/3/0xC1/1234567890,39/3/0xC1/1234512345,40/4/0x41/012345678,41/5/0x80/123456,42/6/0/89764312,"
    "43/7/0/fixed code,44/3/0xC1/456456,45/4/0x80/1234-5678();1-H,46/4/0x80/09876543210987,"
    "47/5/0x80/12345678901,48/6/0x80/0123456781234,49/4/0x80/012345678,50/4/0x80/012345678,"
    "51/4/0x81/01234567890123456,52/1/0xC1/012345,53/2/0xC1/01234567890AB01,54/3/0x10/0-9371755-955,"
    "55/3/0x4/0-9371755-955,56/3/0/90-6233-92200,57/3/0x4/0-9371755-955,58/3/0/012345678901,59/2/0/012345,"
    "60/3/0/012345678901,61/3/0/1234,62/3/0/01234567094987654321,63/2/0xC1/012345678901,"
    "64/3/0x4/012345678901,65/4/0/042100005264,66/3/0/142100005264,67/2/0/012345672301040200000,"
    "67/-1/0/012345672301040200000,68/3/0/012345,69/3/0/01234567890123,70/3/0/01234567890123,"
    "71/3/0/01234567890123,72/4/0x100/0101010110011001,73/3/0/12345,74/3/0/12345";
// Some string literals are split right after a hex escape on purpose: \x takes in all hex digits
// that follow, so "\x1e" directly followed by "01" in one literal would be read as a single
// number. A value may hold control characters or a '/', but not a comma, which would end the row.
constexpr std::string_view k2dSampleRows =
    "1001/3/0/8710400018087,1001/3/0x320000/8710400018087,1001/-1/0x4320000/8710400018087,"
    "1001/2/0x40/8710400018087,1001/3/0x140/8710400018087,1001/3/0/8710400018087,1001/5/0x81/8710400018087,"
    "1002/3/0x1/87654321,1002/3/0/87654321,1003/3/0/8710400018087,1003/3/0x40/8710400018087,"
    "1003/3/0xC80/8710400018087,1003/3/0x80/8710400018087,1003/4/0xC0/8710400018087,"
    "1003/3/0x100/8710400018087,1003/2/0x140/8710400018087,1004/3/0x40/012345,1004/4/0/012345,"
    "1004/5/0xC0/012345,1005/5/0/8710400018087,1005/5/0x40/8710400018087,"
    // A MaxiCode's carrier message: "[)>" RS "01" GS "9601" GS "123" GS "45" GS "999" EOT.
    "1006/-1/0x80/[)>\x1e"
    "01\x1d"
    "9601\x1d"
    "123\x1d"
    "45\x1d"
    "999\x04,"
    "1006/-1/0xC0/[)>\x1e"
    "01\x1d"
    "9601\x1d"
    "123\x1d"
    "45\x1d"
    "999\x04,"
    "1006/2/0x100/8710400018087,1006/-1/0x100/8710400018087,1006/2/0x140/8710400018087,"
    "1006/3/0x180/8710400018087,1007/3/0/8710400018087,1007/3/0x40/8710400018087,1007/3/0x80/8710400018087,"
    "1008/1/0/8710400018087,1008/1/0x40/8710400018087,1008/1/0x80/15012345678907,"
    "1008/1/0x5000080/15012345678907,1008/1/0x5140080/15012345678907,1008/1/0xC0/8710400018087,"
    "1008/1/0x100/8710400018087,1008/2/0x140/8710400018087,1008/2/0x180/8710400018087,1009/3/0/8710400018087,"
    "1010/3/0xC00/8710400018087,1010/3/0xC40/8710400018087,1010/3/0xC80/8710400018087,1011/4/0/8710400018087";

// Reads "-1", "3" or "0x180" (384). Being consteval, it runs only in the compiler, where reaching
// a throw is a compile error instead of an exception. An empty text gives 0.
consteval int64_t number_of(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const int base = text.starts_with("0x") ? 16 : 10;
    if (base == 16) text.remove_prefix(2);
    int64_t value = 0;
    for (const char c : text) {
        // Letters get values from 10 up, so in a decimal number the check below turns down an 'a'
        // or 'A' as too large for the base.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
        if (digit < 0 || digit >= base) throw "not a number";
        value = value * base + digit;
    }
    return negative ? -value : value;
}

/// The first field of `row`, which loses it and its '/'.
consteval std::string_view field_of(std::string_view& row) {
    // Only the three leading fields are taken this way. What remains in the row afterwards is the
    // value, which therefore needs no closing '/'.
    const size_t end = row.find('/');
    if (end == std::string_view::npos) throw "a row wants four fields";
    const std::string_view field = row.substr(0, end);
    row.remove_prefix(end + 1);
    return field;
}

// N must equal the number of rows exactly: too few or too many stop the build. Whoever adds or
// removes a row changes the count at the definition of the array as well.
template <size_t N>
consteval std::array<BarcodeSample, N> samples_of(std::string_view rows) {
    std::array<BarcodeSample, N> samples{};
    for (BarcodeSample& sample : samples) {
        if (rows.empty()) throw "fewer rows than samples";
        // The last row has no comma, so find gives npos and the minimum turns that into the rest
        // of the text. The second minimum, below, keeps the removal from running one past the end.
        const size_t end = std::min(rows.find(','), rows.size());
        std::string_view row = rows.substr(0, end);
        rows.remove_prefix(std::min(end + 1, rows.size()));
        // These calls must stay in this order, as each field_of cuts its field off the front of
        // the row. "1/3/0x180/8710400018087" gives type 1, height 3, options 0x180 and leaves the
        // digits as the value.
        sample.type = static_cast<int32_t>(number_of(field_of(row)));
        sample.height = static_cast<int32_t>(number_of(field_of(row)));
        sample.options = static_cast<uint32_t>(number_of(field_of(row)));
        // A view into the constant rows, not a copy. It stays valid for the whole run, but has no
        // terminating null, so its length must go with it.
        sample.value = row;
    }
    if (!rows.empty()) throw "more rows than samples";
    return samples;
}

constexpr auto k1dSamples = samples_of<77>(k1dSampleRows);
constexpr auto k2dSamples = samples_of<44>(k2dSampleRows);

struct Flag {
    const char* description;
    uint32_t value;
    const char* name;
};

// Printed as a list in the 1D barcode document. Each entry takes one line there, so a new flag
// also raises the line count that barcode_test_document starts from.
constexpr Flag k1dFlags[] = {
    {"calculate parity", 0x1, "BC_AUTOPARITY"},
    {"transparent background", 0x2, "BC_TRANSPARENTBACKGRND"},
    {"show light margins", 0x4, "BC_SHOWLIGHTMARGINS"},
    {"show bearer bars", 0x8, "BC_SHOWBEARERS"},
    {"extend bearer bar into light margin", 0x10, "BC_EXTENDBEARERS"},
    {"show barcode caption text", 0x20, "BC_SHOWTEXT"},
    {"calculate checksum", 0x40, "BC_CALCCHECKSUM"},
    {"show checksum digit", 0x80, "BC_SHOWCHKDIGIT"},
    {"use fixed xunits for barcode width", 0x100, "BC_FIXEDXUNIT"},
    {"barcode type specific extra1 flag", 0x200, "BC_EXTRA_FLAG1"},
    {"barcode type specific extra2 flag", 0x400, "BC_EXTRA_FLAG2"},
};

constexpr Flag k2dFlags[] = {
    {"transparent background", 0x1, "BC2D_TRANSPARENTBACKGRND"},
    {"aztec flag", 0x2, "BC2D_AZTECFLAG"},
    {"aztec menu option", 0x4, "BC2D_AZTECMENU"},
    {"aztec reverse video", 0x8, "BC2D_AZTECRVIDEO"},
    {"datamatrix GS1 encoding", 0x10, "BC2D_DATAMATRIXGS1"},
    {"pdf417 truncate", 0x20, "BC2D_PDF417TRUNCATE"},
};

// A numeric part of the 2D option word. The suffix completes the names BC2D_MINVAL_ and
// BC2D_MAXVAL_ in the printed range, whose lower end is printed as 0.
struct Setting {
    const char* description;
    const char* use;
    uint32_t highest;
    const char* suffix;
};

// The highest values of mode, level and columns match the masks in mode_of, level_of and
// columns_of. An entry takes two lines in the 2D document, which its starting line count includes.
constexpr Setting k2dSettings[] = {
    {"mode", "use BC2D_SET_MODE(value)", 0x0f, "MODE"},
    {"security level", "use BC2D_SET_LEVEL(value)", 0x3f, "LEVEL"},
    {"columns", "use BC2D_SET_COLUMNS(value)", 0x0f, "COLUMNS"},
    {"xunit", "use BC2D_SET_XUNIT(value)", 0xff, "XUNIT"},
    {"yunit multiplier", "use BC2D_SET_MULYUNIT(value) and use a negative height", 0x0f, "MULYUNIT"},
};

/// A document's bytes as they are built.
class Writer {
public:
    // The format attribute counts from 2 because the object itself is argument 1. It lets the
    // compiler check the arguments against the format.
    [[gnu::format(printf, 2, 3)]] void printf(const char* format, ...) {
        char buffer[1024];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        // vsnprintf returns the length that the full text would have had, or a negative number on
        // failure. The clamp appends at most the 1023 bytes really in the buffer, and nothing
        // after a failure; longer texts are cut.
        bytes_.append(buffer, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
    }
    void text(std::string_view text) { bytes_.append(text); }
    void byte(char byte) { bytes_.push_back(byte); }
    void repeat(std::string_view text, int times) {
        for (int i = 0; i < times; ++i) bytes_.append(text);
    }
    /// Text in the document's TSS encoding, which ASCII is part of.
    void wide(std::string_view text) {
        // Pure ASCII is the same in both encodings and skips the conversion. A single byte above
        // 0x7F sends the whole text through it, so the input must be UTF-8.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        bytes_.append(ascii ? std::string(text) : utf8_to_tss(text, 0).text);
    }
    void header(std::string_view options) {
        text(kHeaderStart);
        text(options);
        byte('\n');
    }
    // Selects a font for the text that follows. The number travels as one biased byte, as does the
    // bin number in bin().
    void font(int font) {
        byte('\x1b');
        byte('\x15');
        byte(static_cast<char>(font + kArgumentBias));
    }
    // The column is split into two base-64 digits, each shifted up by 0x21 to stay clear of the
    // control characters and the space. Column 200 is 3 * 64 + 8 and is sent as 0x24 0x29. It must
    // not be negative.
    void column(int column) {
        byte('\x1b');
        byte('\x14');
        byte(static_cast<char>(column / 64 + 0x21));
        byte(static_cast<char>(column % 64 + 0x21));
    }
    void bin(int bin) {
        byte('\x1b');
        byte('\x13');
        byte(static_cast<char>(bin + kArgumentBias));
    }
    // Writes the escape, then type, height, value length and options as four 32-bit words in
    // base64, then the value as it is. The length is what tells a reader where the value ends,
    // since no mark follows it. `options` is passed separately because the 1D document adds bits
    // to those of the sample.
    void barcode(const BarcodeSample& sample, uint32_t options) {
        std::string fields;
        for (const uint32_t word : {static_cast<uint32_t>(sample.type), static_cast<uint32_t>(sample.height),
                                    static_cast<uint32_t>(sample.value.size()), options}) {
            // Most significant byte first, whatever the machine's byte order: a height of 3
            // becomes 00 00 00 03, and -1 becomes four FF bytes.
            for (int shift = 24; shift >= 0; shift -= 8) fields.push_back(static_cast<char>(word >> shift & 0xFF));
        }
        byte('\x1b');
        byte('\x19');
        text(base64_encode_alloc(fields));
        text(sample.value);
    }
    // Moves the bytes out, so it is the last call on a Writer.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

std::string description_of(int font) {
    return to_utf8(FontDescription(font));
}

// Draws 20 groups of ten characters, 200 in all, with a cross at the first and sixth place of each
// group. It then starts the next line with a left tee and leaves it open, so the caller goes on
// writing behind that tee.
void ruler(Writer& out) {
    constexpr char kTenth[] = {kCross, kTeeUp, kTeeUp, kTeeUp, kTeeUp, kCross, kTeeUp, kTeeUp, kTeeUp, kTeeUp};
    // The array has no terminating null, hence the explicit length.
    out.repeat(std::string_view(kTenth, sizeof kTenth), 20);
    out.byte('\n');
    out.byte(kTeeLeft);
}

// Writes the line above a barcode that tells its type and settings, and a blank line after it. The
// name functions are optional: without the one for types the brackets stay empty, and a mode
// without a name reads "Unknown".
void sample_description(Writer& out, BarcodeKind kind, const BarcodeSample& sample, uint32_t options,
                        const BarcodeNames& names) {
    const std::string name = names.type_name ? to_utf8(names.type_name(sample.type)) : std::string();
    const std::string height = sample.height < 1 ? "fixed" : std::to_string(sample.height);
    char buffer[512];
    if (kind == BarcodeKind::kOneDimensional) {
        // The precision in %.*s keeps the print within the value, which is not null-terminated.
        // The width of 8 in %#08x includes the prefix, so 0x1a2 appears as 0x0001a2.
        std::snprintf(buffer, sizeof buffer, "Barcode type %d (%s), height=%s, value='%.*s', options=%#08x\n\n",
                      sample.type, name.c_str(), height.c_str(), static_cast<int>(sample.value.size()),
                      sample.value.data(), options);
    } else {
        const int mode = mode_of(options);
        const auto mode_name = names.mode_name ? names.mode_name(sample.type, mode) : std::nullopt;
        const std::string mode_text = mode_name ? to_utf8(*mode_name) : "Unknown";
        std::snprintf(buffer, sizeof buffer,
                      "Barcode type %d (%s), height=%s, value='%.*s', options=%#08x (mode=%d (%s), security "
                      "level=%d, columns=%d)\n\n",
                      sample.type, name.c_str(), height.c_str(), static_cast<int>(sample.value.size()),
                      sample.value.data(), options, mode, mode_text.c_str(), level_of(options), columns_of(options));
    }
    out.wide(buffer);
}

}  // namespace

// The spans cover constant arrays and stay valid for the whole run.
std::span<const BarcodeSample> barcode_samples(BarcodeKind kind) {
    if (kind == BarcodeKind::kOneDimensional) return k1dSamples;
    return k2dSamples;
}

// One sentence in each of the kFontCount fonts, passing through normal, underlined, bold and bold
// underlined within the line.
std::string all_fonts_test_document() {
    Writer out;
    out.header("-r \"Font test (fonttest.qzw)\"");
    out.byte(kBold);
    out.text("FONTTEST");
    out.byte(kNormal);
    out.text("\n\n");
    out.text("This is a font test-document\n");
    out.text("intended for testing of all\n");
    out.printf("%d possible printerfonts:\n", kFontCount);
    for (int n = 0; n < kFontCount; ++n) {
        out.font(n);
        // Ends any attribute before the font's label, so that labels are always in normal type.
        out.byte(kNormal);
        out.printf("\nFont %d (%s): ", n, description_of(n).c_str());
        if (n <= 1) out.byte('\n');
        out.text("The ");
        out.byte(kUnderline);
        out.text("quick");
        out.byte(kNormal);
        out.text(" brown fox");
        out.byte(kBold);
        out.text(" jumps over the ");
        out.byte(kBoldUnderline);
        out.text("lazy");
        out.byte(kBold);
        out.text(" dog ");
        out.byte(kNormal);
        out.byte('\n');
    }
    out.byte('\n');
    return out.take();
}

// Shows one font in detail. A measured grid in font 0 comes first as a reference, then sentences,
// alphabets and a second grid in the font under test. Font 3 carries the headings.
std::string font_test_document(int font, std::string_view path) {
    Writer out;
    out.text(kHeaderStart);
    // The header is put together piece by piece because the path may hold non-ASCII characters and
    // must pass through wide().
    out.text("-r \"Font test (");
    out.wide(path);
    out.text(")\"\n");
    out.font(3);
    out.byte(kBold);
    out.text("FONTTEST");
    out.byte(kNormal);
    out.text("\n\n");
    out.text("This is a font test-document ");
    out.text("intended for testing one of the ");
    out.text("24 possible printerfonts.\n\n");

    out.font(0);
    out.repeat("0123456789", 20);
    out.byte('\n');
    ruler(out);
    for (int i = 0; i < 20; ++i) {
        // The labels are placed with column() and not with spaces, so they do not depend on the
        // text before them. For i = 3, "3.5" goes to column 34 and the bar to column 41.
        out.column(10 * i + 4);
        out.printf("%2d.5", i);
        out.column(10 * i + 11);
        out.byte(kVertical);
    }
    out.byte('\n');
    out.byte(kTeeLeft);
    out.column(11);
    out.text("1 inch");
    for (int k = 2; k <= 20; ++k) {
        out.column(10 * k);
        out.printf("%2d", k);
    }
    // Carries the left edge down from the ruler, with the cross on the fifth line below it. The
    // newlines come first because the label line is still open.
    for (const char byte : {'\n', kTeeLeft, '\n', kTeeLeft, '\n', kCross}) out.byte(byte);
    out.text(" 1 inch\n");

    out.font(3);
    out.printf("\nFont %d (%s):\n\n", font, description_of(font).c_str());
    out.font(font);
    out.text("The quick brown fox jumps over the lazy dog in normal font.\n");
    out.byte(kUnderline);
    out.text("The quick brown fox jumps over the lazy dog in underlined font.\n");
    out.byte(kBold);
    out.text("The quick brown fox jumps over the lazy dog in bold font.\n");
    out.byte(kBoldUnderline);
    out.text("The quick brown fox jumps over the lazy dog in bold underlined font.\n");
    out.byte(kNormal);
    out.byte('\n');

    out.text("abcdefghijklmnopqrstuvwxyz\n");
    out.text("ABCDEFGHIJKLMNOPQRSTUVWXYZ\n\n");
    // As many letters as in the alphabet lines above. In a font of fixed pitch these lines are
    // equally long; in a proportional one they show the narrowest and widest letters.
    for (const char* letter : {"i", "M", "W"}) {
        out.repeat(letter, 26);
        out.byte('\n');
    }
    out.byte('\n');
    out.text("s p a c e s");
    out.repeat(" _", 33);
    out.text("\n\n");
    out.text("0123456789\n\n");
    out.text("average character width:\n");
    ruler(out);
    // Here the bars are spaced with nine blanks in the tested font itself, not with column().
    // After the tee that ruler() left, each bar is the eleventh, twenty-first and so on character,
    // under a cross of the ruler if the font's characters are equally wide.
    for (int i = 0; i < 20; ++i) {
        out.text("         ");
        out.byte(kVertical);
    }
    out.byte('\n');
    // Goes on with the left edge so that a cross stands on every fifth line below the ruler.
    for (const char byte : {kTeeLeft, kTeeLeft, kTeeLeft, kCross, kTeeLeft, kTeeLeft, kTeeLeft, kTeeLeft}) {
        out.byte(byte);
        out.byte('\n');
    }
    out.byte(kCross);
    out.byte(kHorizontal);
    out.byte('\n');
    return out.take();
}

// Ten pages, each naming the bin and orientation it should come out with, so a printout can be
// checked by reading it. A form feed ends each page, the last one too.
std::string bin_test_document() {
    Writer out;
    out.header("-f 1 -t 5 -r \"Paper bin assignment (bintest.qzw)\"");
    for (const char* line :
         {"BINTEST", "", "This is a 10-page test-document", "intended for testing of paper bin", "assignments.", "",
          "Page 1-5 select bin 0-4 and", "print in portrait", "", "Page 6-10 select bin 0-4 and", "print in landscape",
          "", "Page 1 should appear:", "- on bin0 (the default bin)"}) {
        out.text(line);
        out.byte('\n');
    }
    // Page 1 has no bin escape before it, so it shows what the document gets without one.
    out.text("- in portrait mode\f");
    for (int bin = 1; bin <= 4; ++bin) {
        out.bin(bin);
        out.printf("Page %d should appear:\n", bin + 1);
        out.printf("- on bin%d\n", bin);
        out.text("- in portrait mode\f");
    }
    // Stands between the portrait and the landscape half: the escape that bin() writes, but with a
    // fixed argument byte. The loop below then selects bin 0 explicitly, as bin 4 is still in
    // force from page 5.
    out.text("\x1b\x13%");
    for (int bin = 0; bin <= 4; ++bin) {
        out.bin(bin);
        out.printf("Page %d should appear:\n", bin + 6);
        out.printf("- on bin%d\n", bin);
        out.text("- in landscape mode\f");
    }
    return out.take();
}

// Lists the options of the kind, then prints every sample with a description and numbered rows
// beside it. The page breaks are worked out here by counting lines, so each text line added before
// the samples must be added to `lines`.
std::string barcode_test_document(BarcodeKind kind, const BarcodeNames& names) {
    const bool one_dimensional = kind == BarcodeKind::kOneDimensional;
    Writer out;
    out.header(one_dimensional ? "-r \"Barcode test (barcode.qzw)\"" : "-r \"2D Barcode test (2Dbarcode.qzw)\"");
    out.font(2);
    int lines = 0;
    if (one_dimensional) {
        out.text("BARCODE TEST\n\n");
        out.text("Most 1D-barcode have possibilities to set options.\n");
        out.text("The allowed options depend on the barcode type.\n");
        out.text("Available barcode options to 3GL bc$() function:\n");
        for (const Flag& flag : k1dFlags)
            out.printf("- %-40s : 0x%08x (%s)\n", flag.description, flag.value, flag.name);
        // Two lines for the title, three of text and 11 flags.
        lines = 16;
    } else {
        out.text("2D-BARCODE TEST\n\n");
        out.text("Most 2D-barcode have possibilities to set a mode and an error-correction/security level.\n");
        out.text("The allowed options and settings depend on the barcode type.\n");
        out.text("Some barcode types define rules regarding their dimensions (e.g. MaxiCode) or input data.\n");
        out.text("In case the barcode software should determine the height, use a negative height in bc$().\n");
        out.text("The barcode image may not be displayed or become unscannable in case these rules are not met.\n");
        out.text("\n");
        out.text("Available barcode options to 3GL bc$() function:\n");
        for (const Flag& flag : k2dFlags)
            out.printf("- %-40s : 0x%08x (%s)\n", flag.description, flag.value, flag.name);
        for (const Setting& setting : k2dSettings) {
            out.printf("- %-40s : %s\n", setting.description, setting.use);
            const std::string lowest = std::string("BC2D_MINVAL_") + setting.suffix;
            const std::string highest = std::string("BC2D_MAXVAL_") + setting.suffix;
            out.printf("  %-40s : 0x%02x (%s) - 0x%02x (%s)\n", "value range", 0u, lowest.c_str(), setting.highest,
                       highest.c_str());
        }
        // Nine lines up to the list's heading, 6 flags and two lines for each of the 5 settings.
        lines = 25;
    }
    out.text("\n");
    out.text(
        "For more information about printing barcodes, please check the Programmer's Guide on the bc$() function\n");
    out.text("and the manual of the zint barcode library, which draws them (https://zint.org.uk/manual/).\n");
    out.text("\n");
    lines += 4;

    for (const BarcodeSample& sample : barcode_samples(kind)) {
        const int count = sample.height < 1 ? kRowsOfUnsizedBarcode : sample.height;
        // Four lines beyond the barcode's rows are reserved for its description and the gaps. In
        // the 1D document the count starts at 20, and the first five samples bring it to 27, 35,
        // 44, 54 and 65. The sixth would make it 72, above 66, so it opens a new page and the
        // count restarts at 7.
        lines += count + 4;
        if (lines > kPageLines) {
            out.text("\f\n");
            lines = count + 4;
        }
        // The 1D samples also get a transparent background and their caption: 0x180 becomes 0x1A2.
        // The description prints this combined word, the one that goes into the barcode.
        const uint32_t options = one_dimensional ? sample.options | k1dTestOptions : sample.options;
        sample_description(out, kind, sample, options, names);
        out.byte(kVertical);
        out.text(" 1:    ");
        // Font 24 is in force for the barcode alone; the row numbers need font 2 again.
        out.font(24);
        out.barcode(sample, options);
        out.font(2);
        // The first row was written with the barcode, so numbering goes on from 2. The rows keep
        // the space below the barcode free and let its height be read off against them.
        for (int i = 2; i <= count; ++i) {
            out.byte('\n');
            out.byte(kVertical);
            out.printf("%2d:", i);
        }
        out.text("\n\n");
    }
    return out.take();
}

// The titles in the headers of the font, bin and barcode documents repeat these file names as
// literals, so a renamed file needs its title changed too.
std::string all_fonts_test_name() {
    return "fonttest.qzw";
}

// The number keeps the files of different fonts apart: font 3 gives "fonttest3.qzw".
std::string font_test_name(int font) {
    return "fonttest" + std::to_string(font) + ".qzw";
}

std::string bin_test_name() {
    return "bintest.qzw";
}

std::string barcode_test_name(BarcodeKind kind) {
    return kind == BarcodeKind::kOneDimensional ? "barcode.qzw" : "2Dbarcode.qzw";
}

std::string test_document_directory() {
    if (auto directory = al_get_qrv_tmp()) {
        // The configured directory counts only if it can be both read and written; otherwise the
        // system's temporary directory is used.
        if (platform::check_access(*directory, platform::kMayRead | platform::kMayWrite)) return *directory;
    }
    return platform::temporary_directory();
}

// Returns the path on success, ready to be passed on. A failure is shown to the user here and also
// returned, so a caller need not report it again.
platform::Result<std::string> write_test_document(const std::string& path, std::string_view bytes,
                                                  MessageSink& messages) {
    if (const platform::Status written = platform::replace_file(path, bytes); !written) {
        const Message kCannotCreate = {resource_text(kStrFailedToCreate), "Failed to create file %s (error %s)"};
        // The path and the error text must keep this order, as they fill %1 and %2 of the
        // translated text.
        messages.report(kCannotCreate, BoxKind::kWarning, from_utf8(path), from_utf8(written.error().text()));
        return written.error();
    }
    return path;
}

}  // namespace tarv::print
