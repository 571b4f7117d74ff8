#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/messages.h"

// A print document (.qzw) as the print program reads it: an optional option header of job settings, and a body of
// TSS text cut into lines by LF and into pages by FF or by a line count, with escape sequences in the lines. The
// reader copies no text: the lines point into the one buffer that holds the file, and live as long as it does.

namespace tarv::print {

inline constexpr int32_t kFontCount = 25;
inline constexpr int32_t kBinCount = 5;

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kTssLead = 0x9B;
inline constexpr uint8_t kFirstBoxByte = 0x80;
inline constexpr uint8_t kLastBoxByte = 0x8A;
inline constexpr uint8_t kFirstAttributeByte = 0x8B;
inline constexpr uint8_t kLastAttributeByte = 0x9A;
/// Numbers in the arguments of escape sequences are carried plus this bias.
inline constexpr uint8_t kArgumentBias = 0x20;

// Escape commands, the byte after ESC.
inline constexpr uint8_t kEscLandscape = 0x0E;
inline constexpr uint8_t kEscPortrait = 0x0F;
inline constexpr uint8_t kEscBinOrOrientation = 0x13;
inline constexpr uint8_t kEscColumn = 0x14;
inline constexpr uint8_t kEscFont = 0x15;
inline constexpr uint8_t kEscBarcode = 0x16;
inline constexpr uint8_t kEscBarcodeCheckDigit = 0x17;
inline constexpr uint8_t kEscBarcodeFlags = 0x18;
inline constexpr uint8_t kEscBarcodeLong = 0x19;
inline constexpr uint8_t kEscPassThrough = 0x22;
inline constexpr uint8_t kEscBarcodeEnd = 0x64;
inline constexpr uint8_t kEscFirstColour = 0x30;
inline constexpr uint8_t kEscLastColour = 0x39;
/// The Base64 text of the long barcode form's 16-byte header.
inline constexpr size_t kLongBarcodeHeaderText = 24;

// Attribute bits.
inline constexpr int32_t kAttributeBold = 0x1;
inline constexpr int32_t kAttributeGreyBox = 0x4;
inline constexpr int32_t kAttributeUnderline = 0x8;

enum : int32_t { kOrientationUnset = 0, kOrientationPortrait = 1, kOrientationLandscape = 2 };

/// `collate`: decided at print time from the dialog and the driver.
inline constexpr int32_t kCollateUndecided = 3;

/// One line: its bytes up to and including its LF or FF, or to the end of the body; and the state in force at its
/// first byte, so that it can be drawn without the lines before it.
struct CQzwLine {
    std::span<const uint8_t> text;
    int16_t colour = 0;      // 0-9
    int16_t attributes = 0;  // 0-15
    int16_t font = 1;        // 0-24
    int32_t extent = -1;     // twips below the line's top that its drawing reaches; -1 = not yet measured
    int32_t advance = 0;     // twips to the next line's top, set when the line is measured
};

struct CQzwPage {
    int32_t orientation = kOrientationUnset;
    int32_t bin = 0;  // 0-4
    std::vector<CQzwLine> lines;
};

/// The job settings of the option header, as every load starts them.
struct DocumentOptions {
    std::u16string printer_name;                       // -p; empty: the default printer
    std::u16string device_name;                        // -B; names the device's own setting keys
    std::u16string title;                              // -r
    int32_t start_font = 1;                            // -c
    int32_t left_margin = 0;                           // -m, in cells of the start font
    int32_t lines_per_page = 66;                       // -l; below 1 no automatic page end
    std::array<int32_t, kFontCount> chars_per_line{};  // -W1 to -W24; 0 = the spacing or the font decides
    int32_t from_page = 1;                             // -f
    int32_t to_page = 999999;                          // -t
    bool all_pages = true;                             // cleared by -f and -t
    int32_t requested_copies = 0;                      // -a
    int32_t collate = kCollateUndecided;               // -k: 0 no, 1 yes, 2 (P) treated as yes
    int32_t orientation = kOrientationUnset;           // -d
    int32_t bin = 0;                                   // -b, the first page's bin
    int32_t paper_size = 0;                            // -s, a Windows paper size code; 0 none
    std::string code_set;                              // -L resolved; else "CP%d" of the ANSI code page
    bool right_to_left = false;                        // -M, when another option word follows it
};

/// Why a load failed; a document that did load may still have no pages.
enum class LoadError { kNone, kCannotRead, kTooLarge };

class CPrenvoDoc {
public:
    CPrenvoDoc();
    CPrenvoDoc(const CPrenvoDoc&) = delete;
    CPrenvoDoc& operator=(const CPrenvoDoc&) = delete;

    /// Reads a file as a document; on failure it stays empty. The framework's open: discards the contents first,
    /// and records `path` as the opened file.
    LoadError OnOpenDocument(const std::string& path);
    /// Reads the bytes of a document (the framework's load from an archive).
    void Load(std::span<const uint8_t> bytes);
    /// Writes the bytes read, header and all. False, with errno, when that fails.
    bool Save(const std::string& path) const;
    /// Frees the buffer and the pages, and deletes the opened file when `remove_file` is set (clearing it).
    void DeleteContents();

    /// The body: what follows the option header, ending before a damaged escape sequence.
    std::span<const uint8_t> body() const { return body_; }
    std::span<const uint8_t> raw() const { return {raw_.get(), raw_length()}; }
    size_t raw_length() const { return raw_size_; }

    DocumentOptions options;
    std::vector<CQzwPage> pages;
    std::string opened_file;
    bool empty = true;          // the body gave no page
    bool postscript = false;    // the body begins with %!PS-Adobe
    int32_t view_paging = 0;    // the view's cache; 0 after every load
    int32_t copies = -1;        // decided by the print set-up; -1 after every load
    int32_t driver_copies = 0;  // the printer's own copies, read by the print set-up when 0; 0 after every load
    /// Delete the opened file when the contents are discarded (switch r, and the test documents).
    bool remove_file = false;

    /// Where the messages of a load go (a TSS fatal message for a damaged header).
    MessageSink* messages = nullptr;

private:
    /// Takes `size` bytes of a file, followed by a NUL, as the document.
    void adopt(std::unique_ptr<uint8_t[]> bytes, size_t size);
    void split_header();
    std::unique_ptr<uint8_t[]> raw_;  // the file and a NUL
    size_t raw_size_ = 0;
    std::span<const uint8_t> body_;
};

/// Applies the words of an option header's text to `options`, as a load does.
void read_option_words(std::string_view header, DocumentOptions& options);

/// The length of the first part of `body` in which no escape sequence runs past the end or carries a length below
/// its bias: the reader ends the body there.
size_t sound_body_length(std::span<const uint8_t> body);

/// Splits a body into pages and lines, keeping the state in force at each line's start.
std::vector<CQzwPage> BuildPages(std::span<const uint8_t> body, const DocumentOptions& options);
/// The same, with the length of the body up to a damaged sequence, where the splitting stopped.
std::vector<CQzwPage> BuildPages(std::span<const uint8_t> body, const DocumentOptions& options, size_t& sound_length);

/// "CP%d" of the ANSI code page that stands for this system's.
std::string ansi_code_set();

/// Every line is to be measured again, as when the fonts change resolution.
void InvalidateLineHeights(CPrenvoDoc& document);

}  // namespace tarv::print
