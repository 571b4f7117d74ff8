/*
 * Turns the bytes of a print document into job settings and pages of lines. Opening a file and
 * loading from memory both end in adopt(), which resets the settings, has split_header() read the
 * option words in front of the text, and only then runs a PageSplitter over the rest, because the
 * splitter starts from the font, bin and line count that the header may set. Pages and lines hold
 * spans into the one buffer that the document owns, so they go stale when it is replaced.
 */
#include "print/document.h"

#include <array>
#include <cstring>
#include <fstream>
#include <limits>

#include "env/files/local_files.h"
#include "print/sequences.h"
#include "print/tss_cstring_w.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/locale_table.h"

namespace tarv::print {

namespace {

constexpr uint8_t kOptionHeaderMark = '@';
constexpr std::string_view kPostScriptMark = "%!PS-Adobe";
constexpr std::u16string_view kIncompleteHeader = u"Incomplete multibyte string in option header detected";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// A number by atoi's rules, held within 32 bits.
int32_t read_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    // The value stops growing at 2147483648, one past the largest int32_t. This keeps long digit
    // runs from overflowing 64 bits and lets "-2147483648" come out exactly, while the positive
    // form is clamped to 2147483647 below.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{std::numeric_limits<int32_t>::max()} + 1);
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::u16string wide_from_tss(std::string_view value) {
    TssCStringW text;
    text.AssignTss(value);
    return text.text();
}

// The word must have at least two characters, which read_option_words() checks, because the letter
// at index 1 picks the setting.
void apply_option(std::string_view word, std::string_view value, DocumentOptions& options) {
    // An empty value (a quoted "") has no first character to choose by.
    const char first = value.empty() ? '\0' : value[0];
    switch (word[1]) {
        case 'p': options.printer_name = wide_from_tss(value); break;
        case 'B': options.device_name = wide_from_tss(value); break;
        case 'r': options.title = wide_from_tss(value); break;
        case 'c': {
            const int32_t font = read_number(value);
            options.start_font = font >= 0 && font < kFontCount ? font : 1;
            break;
        }
        case 'm': options.left_margin = read_number(value); break;
        case 'l': options.lines_per_page = read_number(value); break;
        case 'W': {
            // The font number is part of the word: -W12 80 sets chars_per_line[12] to 80. Font 0
            // is refused, and so are numbers from 25 up, which would index past the array.
            const int32_t font = read_number(word.substr(2));
            if (font >= 1 && font < kFontCount && word.size() > 2) options.chars_per_line[font] = read_number(value);
            break;
        }
        case 'f':
            options.from_page = read_number(value);
            options.all_pages = false;
            break;
        case 't':
            options.to_page = read_number(value);
            options.all_pages = false;
            break;
        case 'a': options.requested_copies = std::max(read_number(value), 1); break;
        case 'k':
            if (first == '0')
                options.collate = 0;
            else if (first == '1')
                options.collate = 1;
            else if (first == 'P')
                options.collate = 2;
            break;
        case 'd':
            if (first == 'L' || first == 'l')
                options.orientation = kOrientationLandscape;
            else if (first == 'P' || first == 'p')
                options.orientation = kOrientationPortrait;
            break;
        case 'b': {
            const int32_t bin = read_number(value);
            options.bin = bin >= 0 && bin < kBinCount ? bin : 0;
            break;
        }
        case 's': options.paper_size = std::max(read_number(value), 0); break;
        case 'L': options.code_set = value; break;
        default: break;
    }
}

/// The -L value as the text support knows it.
std::string resolve_code_set(const std::string& value) {
    constexpr std::string_view kWindowsSuffix = "_WIN32";
    if (value.size() > 6 && value.ends_with(kWindowsSuffix)) {
        const tss_locale* found = TSSfind_locale(value);
        return found != nullptr ? found->name : value;
    }
    const tss_locale* found = TSSfind_locale(value);
    // An unknown name falls back to the ANSI code set; a known one goes on to its suffixed form,
    // which is returned even when no locale has that name.
    if (found == nullptr) return ansi_code_set();
    TSSclear_default_flag();
    std::string formed = std::string(found->name) + std::string(kWindowsSuffix);
    const tss_locale* windows = TSSfind_locale(formed);
    return windows != nullptr ? windows->name : formed;
}

}  // namespace

std::string ansi_code_set() {
    const char* name = TssGetCurrentConverterName();
    // name[2] is read only after two characters have matched, so at worst it is the terminator,
    // which is no digit. "CP" alone therefore gives CP1252.
    if (name != nullptr && std::strncmp(name, "CP", 2) == 0 && name[2] >= '0' && name[2] <= '9') return name;
    return "CP1252";
}

// Walks the text as pairs of option and value: -l 60 -r "My job" sets 60 lines and the title My
// job. Words that do not begin with '-' are passed over.
void read_option_words(std::string_view header, DocumentOptions& options) {
    size_t at = 0;
    while (true) {
        while (at < header.size() && is_blank(header[at])) ++at;
        if (at >= header.size()) return;
        size_t end = at;
        while (end < header.size() && !is_blank(header[end])) ++end;
        if (end >= header.size()) return;  // a last word without a blank after it changes nothing
        const std::string_view word = header.substr(at, end - at);
        at = end;
        if (word[0] != '-') continue;
        while (at < header.size() && is_blank(header[at])) ++at;
        if (at >= header.size()) return;
        // The option has no value, and the position stays on the '-' so that the next pass reads a
        // new option there. A negative value must therefore be quoted: -m -5 leaves the margin
        // alone, -m "-5" sets it.
        if (header[at] == '-') {
            if (word.size() > 1 && word[1] == 'M') options.right_to_left = true;
            continue;
        }
        std::string_view value;
        if (header[at] == '"') {
            size_t close = at + 1;
            // A TSS lead byte and the three after it are stepped over together, so that one of
            // them equal to a quote does not end the value.
            while (close < header.size() && header[close] != '"')
                close += static_cast<uint8_t>(header[close]) == kTssLead ? 4 : 1;
            close = std::min(close, header.size());
            value = header.substr(at + 1, close - at - 1);
            at = std::min(close + 1, header.size());
        } else {
            size_t stop = at;
            while (stop < header.size() && !is_blank(header[stop])) ++stop;
            value = header.substr(at, stop - at);
            at = stop;
        }
        if (word.size() > 1) apply_option(word, value, options);
    }
}

CPrenvoDoc::CPrenvoDoc() {
    options.code_set = ansi_code_set();
}

LoadError CPrenvoDoc::OnOpenDocument(const std::string& path) {
    // Must come before opened_file changes: with remove_file set it deletes the file named there,
    // which has to be the previous one.
    DeleteContents();
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return LoadError::kCannotRead;
    const std::streamoff size = file.tellg();
    if (size < 0) return LoadError::kCannotRead;
    if (static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max()) return LoadError::kTooLarge;
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size) + 1);
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.get()), size)) return LoadError::kCannotRead;
    bytes[static_cast<size_t>(size)] = 0;
    adopt(std::move(bytes), static_cast<size_t>(size));
    opened_file = path;
    return LoadError::kNone;
}

// The bytes are copied before adopt() frees the old buffer, so they may even be this document's
// own raw(). opened_file and remove_file are not touched.
void CPrenvoDoc::Load(std::span<const uint8_t> bytes) {
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = 0;
    adopt(std::move(copy), bytes.size());
}

void CPrenvoDoc::adopt(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    options = DocumentOptions{};
    copies = -1;
    driver_copies = 0;
    postscript = false;
    view_paging = 0;
    // Frees the old buffer, so the spans in pages dangle until BuildPages() replaces them; nothing
    // in between may read them.
    raw_ = std::move(bytes);
    raw_size_ = size;
    body_ = {raw_.get(), raw_length()};
    split_header();
    if (options.code_set.empty()) options.code_set = ansi_code_set();
    size_t sound_length = 0;
    pages = BuildPages(body_, options, sound_length);
    body_ = body_.first(sound_length);
    postscript = body_.size() >= kPostScriptMark.size() &&
                 std::memcmp(body_.data(), kPostScriptMark.data(), kPostScriptMark.size()) == 0;
    empty = pages.empty();
}

// Without ESC '@' at the start the body stays the whole file, as adopt() set it. For ESC '@' -l 60
// LF Text, the option text is "-l 60" with its LF, and the body begins at the T. A header that
// nothing ends takes the whole file and leaves the body empty.
void CPrenvoDoc::split_header() {
    const size_t length = raw_length();
    if (length < 2 || raw_[0] != kEsc || raw_[1] != kOptionHeaderMark) return;
    size_t at = 2;
    size_t body_start = length;
    size_t header_end = length;
    bool damaged = false;
    while (at < length) {
        const uint8_t byte = raw_[at];
        if (byte == 0) {
            header_end = body_start = at;
            break;
        }
        if (byte == kLineFeed) {
            // The line feed goes to the option text, not the body: as a blank it closes a last
            // word, which read_option_words() would otherwise ignore.
            header_end = body_start = at + 1;
            break;
        }
        if (byte == kTssLead) {
            // A whole sequence is four bytes with no NUL after the lead; it is stepped over so
            // that its bytes are not taken for terminators.
            if (at + 3 < length && raw_[at + 1] != 0 && raw_[at + 2] != 0 && raw_[at + 3] != 0) {
                at += 4;
                continue;
            }
            MessageSink silent;
            (messages != nullptr ? *messages : silent)
                .report({u"TSS fatal error: %1", "TSS fatal error: %s"}, BoxKind::kError, kIncompleteHeader);
            // The words before the damage still apply, but the body is dropped, so the document
            // loads with no pages.
            header_end = at;
            body_start = length;
            damaged = true;
            break;
        }
        if (byte < 0x20) {
            // Other control bytes, a tab included, end the header and become the first byte of the
            // body. A second ESC '@' is left out of both.
            header_end = body_start = at;
            if (byte == kEsc && at + 1 < length && raw_[at + 1] == kOptionHeaderMark) body_start = at + 2;
            break;
        }
        ++at;
    }
    if (at >= length) header_end = body_start = length;
    const std::string header(reinterpret_cast<const char*>(raw_.get() + 2), header_end - 2);
    read_option_words(header, options);
    if (!options.code_set.empty()) options.code_set = resolve_code_set(options.code_set);
    body_ =
        damaged ? std::span<const uint8_t>() : std::span<const uint8_t>(raw_.get() + body_start, length - body_start);
}

bool CPrenvoDoc::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(raw_.get()), static_cast<std::streamsize>(raw_length()));
    // Closing flushes the stream, so a write error that appears only then still reaches the test
    // below.
    file.close();
    return !file.fail();
}

// Pages and body go with the buffer because their spans point into it. Of the options only the
// title is cleared; the others stay until the next load resets them.
void CPrenvoDoc::DeleteContents() {
    raw_.reset();
    raw_size_ = 0;
    body_ = {};
    pages.clear();
    empty = true;
    options.title.clear();
    if (remove_file && !opened_file.empty()) {
        al_remove(opened_file);
        remove_file = false;
    }
}

namespace {

enum ByteClass : uint8_t { kInert, kPrintable, kLead, kAttribute, kEscape, kLineEnd, kPageEnd };

/// What each byte of a body is to the splitter; bytes that it does not list change nothing of the model.
constexpr std::array<uint8_t, 256> kByteClasses = [] {
    // Later writes win: the attribute range and the lead byte are carved out of the high bytes
    // first marked printable. Bytes given no class, such as NUL, tab, carriage return and 0x7F,
    // stay inert.
    std::array<uint8_t, 256> classes{};
    for (int byte = 0x20; byte <= 0x7E; ++byte) classes[byte] = kPrintable;
    for (int byte = 0x80; byte <= 0xFF; ++byte) classes[byte] = kPrintable;
    for (int byte = kFirstAttributeByte; byte <= kLastAttributeByte; ++byte) classes[byte] = kAttribute;
    classes[kTssLead] = kLead;
    classes[kEsc] = kEscape;
    classes[kLineFeed] = kLineEnd;
    classes[kFormFeed] = kPageEnd;
    return classes;
}();

/// The length of each escape sequence whose length its command alone gives; 0 for those that carry data.
constexpr std::array<uint8_t, 256> kFixedEscapeLengths = [] {
    std::array<uint8_t, 256> lengths{};
    // Lengths count the ESC and the command, so 2 means no argument; this also covers commands not
    // listed below.
    lengths.fill(2);
    lengths[kEscBinOrOrientation] = lengths[kEscFont] = lengths[kEscBarcodeEnd] = 3;
    lengths[kEscColumn] = 4;
    lengths[kEscBarcode] = lengths[kEscBarcodeCheckDigit] = lengths[kEscBarcodeFlags] = lengths[kEscBarcodeLong] = 0;
    lengths[kEscPassThrough] = 0;
    return lengths;
}();

/// Whether a word of 8 bytes is all plain ASCII text: no byte below 0x20, none of 0x7F and none above.
bool all_plain_ascii(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    // Taking 0x20 from a smaller byte borrows and sets its high bit: 0x1F becomes 0xFF, while 0x41
    // becomes 0x21. The borrow can also mark the next higher byte wrongly, but only after a true
    // hit below it, so testing the whole word for zero stays exact.
    const uint64_t below_blank = (word - kOnes * 0x20) & ~word & kHighs;
    const uint64_t deletes = ((word ^ (kOnes * 0x7F)) - kOnes) & ~(word ^ (kOnes * 0x7F)) & kHighs;
    return ((word & kHighs) | below_blank | deletes) == 0;
}

/// The length of the run of printable bytes at `bytes` (at least its first), eight at a time where they are ASCII.
size_t printable_run(const uint8_t* bytes, size_t left) {
    size_t length = 1;
    while (length + 8 <= left) {
        uint64_t word;
        std::memcpy(&word, bytes + length, sizeof word);
        // A word with a high byte stops this loop although that byte may be printable; the byte
        // loop below carries the run to its real end.
        if (!all_plain_ascii(word)) break;
        length += 8;
    }
    while (length < left && kByteClasses[bytes[length]] == kPrintable) ++length;
    return length;
}

/// The most lines that a page makes room for before it has them.
constexpr int32_t kReservedLines = 200;

/// The splitter's state between bytes.
class PageSplitter {
public:
    PageSplitter(std::span<const uint8_t> body, const DocumentOptions& options)
        : body_(body), options_(options), font_(options.start_font), bin_(options.bin) {}

    /// Splits up to the end, or up to a damaged sequence; returns where it stopped.
    size_t run();
    std::vector<CQzwPage> pages;

private:
    void start_pending(size_t at);
    void close_line(size_t end);
    void set_orientation(int32_t value);
    void escape(size_t at);

    std::span<const uint8_t> body_;
    const DocumentOptions& options_;
    int32_t font_, bin_, orientation_ = kOrientationUnset, colour_ = 0, attributes_ = 0;
    // A new page is due from the start, so the first byte opens page one and an empty body gives
    // none. page_empty_ holds until the page gets text or a barcode.
    bool new_page_due_ = true, new_line_due_ = false, page_empty_ = true;
    int32_t lines_on_page_ = 0;
    size_t line_start_ = 0;
};

// Opens the page or line that an earlier byte made due, just before the next byte is handled.
// Opening late means that a final LF or FF adds no extra line or page, and that a line records the
// state from before its own first byte.
void PageSplitter::start_pending(size_t at) {
    if (new_page_due_) {
        pages.push_back({.orientation = orientation_, .bin = bin_});
        // A page that ends by the line count holds that many lines; others grow as they must.
        if (options_.lines_per_page >= 1 && options_.lines_per_page <= kReservedLines)
            pages.back().lines.reserve(static_cast<size_t>(options_.lines_per_page));
        page_empty_ = true;
        lines_on_page_ = 0;
    } else if (!new_line_due_) {
        return;
    }
    new_page_due_ = new_line_due_ = false;
    line_start_ = at;
    pages.back().lines.push_back({.colour = static_cast<int16_t>(colour_),
                                  .attributes = static_cast<int16_t>(attributes_),
                                  .font = static_cast<int16_t>(font_)});
    ++lines_on_page_;
}

// A line's text is set only here; `end` is exclusive, so run() passes at + 1 to keep the
// terminator in the line.
void PageSplitter::close_line(size_t end) {
    if (!pages.empty() && !pages.back().lines.empty())
        pages.back().lines.back().text = body_.subspan(line_start_, end - line_start_);
}

void PageSplitter::set_orientation(int32_t value) {
    orientation_ = value;
    // Once the page has content, the change waits for the next page. There is a page to change
    // because run() calls start_pending() before escape().
    if (page_empty_) pages.back().orientation = value;
}

void PageSplitter::escape(size_t at) {
    // run() has already settled that the sequence fits in the body, and it also does the stepping;
    // only state changes here.
    const uint8_t command = body_[at + 1];
    if (command == kEscFont) {
        if (const int32_t selected = body_[at + 2] - kArgumentBias; selected >= 0 && selected < kFontCount)
            font_ = selected;
    } else if (const int32_t old_font = old_font_of_command(command); old_font >= 0) {
        font_ = old_font;
    } else if (command == kEscLandscape) {
        set_orientation(kOrientationLandscape);
    } else if (command == kEscPortrait) {
        set_orientation(kOrientationPortrait);
    } else if (command == kEscBinOrOrientation) {
        const uint8_t argument = body_[at + 2];
        if (argument >= 0x20 && argument <= 0x24) {
            bin_ = argument - 0x20;
            if (page_empty_) pages.back().bin = bin_;
        } else if (argument == '%') {
            set_orientation(kOrientationLandscape);
        } else if (argument == '&') {
            set_orientation(kOrientationPortrait);
        }
    } else if (command >= kEscFirstColour && command <= kEscLastColour) {
        colour_ = command - kEscFirstColour;
    } else if (command >= kEscBarcode && command <= kEscBarcodeLong) {
        page_empty_ = false;
    }
}

size_t PageSplitter::run() {
    const uint8_t* const bytes = body_.data();
    const size_t size = body_.size();
    size_t at = 0;
    while (at < size) {
        const uint8_t kind = kByteClasses[bytes[at]];
        size_t length = 1;
        if (kind == kEscape) {
            // Most sequences have a fixed length; only those that carry data need their length read.
            length = at + 1 < size ? kFixedEscapeLengths[bytes[at + 1]] : 0;
            // Reached for commands that carry data, for an ESC that is the last byte, and for a
            // fixed length that passes the end.
            if (length == 0 || at + length > size) length = escape_length(body_, at);
            // Leaving before start_pending() keeps a damaged sequence from opening a line or page
            // of its own.
            if (length == 0) break;  // a damaged sequence ends the body
        }
        start_pending(at);
        switch (kind) {
            case kPrintable:
                page_empty_ = false;
                length = printable_run(bytes + at, size - at);
                break;
            case kInert:
                while (at + length < size && kByteClasses[bytes[at + length]] == kInert) ++length;
                break;
            case kLead:
                length = lead_length(body_, at);
                page_empty_ = false;
                break;
            case kAttribute: attributes_ = bytes[at] - kFirstAttributeByte; break;
            case kEscape: escape(at); break;
            case kLineEnd:
                close_line(at + 1);
                // The count includes the line just closed: with 2 lines per page, the second LF
                // makes a page due instead of a line.
                if (options_.lines_per_page >= 1 && lines_on_page_ >= options_.lines_per_page)
                    new_page_due_ = true;
                else
                    new_line_due_ = true;
                break;
            case kPageEnd:
                close_line(at + 1);
                new_page_due_ = true;
                break;
        }
        at += length;
    }
    if (!new_page_due_ && !new_line_due_) close_line(at);
    // Only the last page is dropped for having no content: "a" FF CR LF gives one page, while "a"
    // FF FF "b" keeps the empty middle page and gives three.
    if (!pages.empty() && page_empty_) pages.pop_back();
    return at;
}

}  // namespace

size_t sound_body_length(std::span<const uint8_t> body) {
    DocumentOptions options;
    options.lines_per_page = 0;
    PageSplitter splitter(body, options);
    return splitter.run();
}

std::vector<CQzwPage> BuildPages(std::span<const uint8_t> body, const DocumentOptions& options) {
    PageSplitter splitter(body, options);
    splitter.run();
    // A member is not moved by a plain return, so std::move saves a copy. The lines still point
    // into the caller's body, which must outlive them.
    return std::move(splitter.pages);
}

std::vector<CQzwPage> BuildPages(std::span<const uint8_t> body, const DocumentOptions& options, size_t& sound_length) {
    PageSplitter splitter(body, options);
    sound_length = splitter.run();
    return std::move(splitter.pages);
}

// Only extent marks a line as unmeasured; advance keeps its old value until the line is measured
// again.
void InvalidateLineHeights(CPrenvoDoc& document) {
    for (CQzwPage& page : document.pages) {
        for (CQzwLine& line : page.lines) line.extent = -1;
    }
}

}  // namespace tarv::print
