/*
 * Walks the bytes of each line, gathers them into runs of text or box characters, and places each
 * run at a current x that escape sequences and carriage returns can move. RenderPage keeps the
 * vertical position and has RenderLine make one LineRenderer per line, so font, attributes and
 * colour start afresh from the line's own values. Plain fixed-pitch text is held back to be joined
 * with its neighbours, and box strokes are queued until the line's height is known; finish() puts
 * out both. A hit test takes the same path without drawing text or strokes and ends at the first
 * hit it reports.
 */
#include "print/renderer.h"

#include <algorithm>

#include "env/log/log.h"
#include "print/sequences.h"
#include "print/tss_cstring_w.h"
#include "text/cirvant.h"

namespace tarv::print {

namespace {

// For 0 to 7, entry 7 - n is the bitwise complement of entry n, as with 1 (0x0000FF) and 6
// (0xFFFF00). colour_of relies on this order.
constexpr Colour kPalette[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000,
                               0xFF00FF, 0xFFFF00, 0xFFFFFF, 0xC0C0C0, 0x808080};

/// A run of text holds at most this many bytes; a longer one goes out in parts.
constexpr size_t kRunBytes = 8191;

// The markers that a right-to-left layout puts around minus signs, brackets and columns.
constexpr char kNeutralMarker[] = "\x9b\xbc\xc0\x8e";
// Both markers are four bytes long, and the appending calls pass that 4 as a literal, so a marker
// of another length needs those calls changed too.
constexpr char kColumnMarker[] = "\x9b\xbc\xc0\x8f";

// Strokes of the line-graphics characters: bits 1 left half, 2 right half; 4 lower half, 8 upper half.
constexpr int32_t kLeft = 1, kRight = 2, kFullWidth = 3, kLower = 4, kUpper = 8, kFullHeight = 12;
// Lies outside the stroke bits, so a grey box and a stroke can share the kind field of
// LineGraphic.
constexpr int32_t kGreyBoxGraphic = 16;

struct BoxStrokes {
    int32_t horizontal;
    int32_t vertical;
};

// Indexed by a byte less kFirstBoxByte, so the order follows the byte values and each box byte
// needs an entry. Entry 0, for example, reaches right and down from the middle of the cell, which
// makes it a top left corner; the last entry is the full crossing.
constexpr BoxStrokes kBoxStrokes[] = {
    {kRight, kLower},     {kLeft, kLower},      {kRight, kUpper},          {kLeft, kUpper},
    {kFullWidth, kLower}, {kLeft, kFullHeight}, {kRight, kFullHeight},     {kFullWidth, kUpper},
    {kFullWidth, 0},      {0, kFullHeight},     {kFullWidth, kFullHeight},
};

// A stroke or grey box waiting for finish(), in twips. Attributes and colour are copied in because
// either may change before the line ends. Where an end depends on the height of the line, finish()
// uses its own value instead of the stored one.
struct LineGraphic {
    int32_t kind;
    int32_t x1, y1, x2, y2;
    int32_t attributes;
    Colour colour;
};

// Fixed-pitch text waiting to be drawn. The column counts from the start of the line in steps of
// cell_width, and cells is the width of the text in cells, which need not equal its number of
// UTF-16 units. An empty text means that nothing is waiting.
struct PendingRun {
    std::u16string text;
    int32_t column = 0;
    int32_t cells = 0;
    int32_t cell_width = 0;
    int32_t font = 0;
    int32_t attributes = 0;
    Colour colour = kBlack;
    bool replaced = false;
};

// The right and bottom edges are excluded, so a point on the border of two adjoining runs belongs
// to one of them. The edges are 64 bits wide because a position plus a width may exceed 32 bits.
bool in_rect(int32_t px, int32_t py, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return px >= left && px < right && py >= top && py < bottom;
}

/// A position moved along the line; a line of any length stays within what twips can say.
int32_t moved(int64_t x, int64_t by) {
    // Half of the 32-bit range, which leaves room to add a cell width or a line height to a
    // clamped position without overflow.
    constexpr int64_t kFar = int64_t{1} << 30;
    return static_cast<int32_t>(std::clamp<int64_t>(x + by, -kFar, kFar));
}

struct ConvertedRun {
    std::u16string text;
    bool replaced = false;
};

// Converts one run to UTF-16. An illegal sequence yields an empty text, so that run draws nothing
// and does not move x, though it still counts towards the line's height.
ConvertedRun convert_run(const std::string& bytes) {
    std::u16string out(bytes.size() + 1, u'\0');
    ConversionControl control{.source_length = static_cast<int32_t>(bytes.size()), .options = kConvertStopAtNul};
    const int32_t result = CirvantTssToUtf16(bytes.c_str(), out.data(), &control);
    if (result == kIllegalSequence) return {};
    if (result == kBufferOverflow) return {out.substr(0, bytes.size())};
    // Some character had no direct conversion: the bytes are converted again through TssCStringW,
    // and the result is flagged so that merge() can carry the flag along.
    if (result == kReplacementUsed) {
        TssCStringW replaced;
        replaced.AssignTss(bytes.c_str());
        return {replaced.text(), true};
    }
    // Reading up to the first zero drops the unused tail of the buffer, which was sized from the
    // byte count.
    return {out.c_str()};
}

int32_t cells_of_text(std::u16string_view text, bool multibyte) {
    int32_t cells = 0;
    for (size_t i = 0; i < text.size(); ++i) cells += cells_of(text, i, multibyte);
    return cells;
}

}  // namespace

Colour colour_of(int32_t number, Colour background) {
    // A number out of range takes the nearest entry: 12 becomes 9 and -1 becomes 0.
    number = std::clamp(number, 0, 9);
    if (kPalette[number] != background) return kPalette[number];
    return number <= 7 ? kPalette[7 - number] : kBlack;
}

// Carries the rounding error of each advance into the next one. At 96 dpi a device unit is 15
// twips; with cells of 100 twips no single advance can be exact, yet three of them add up to 20
// units, which is 300 twips.
std::vector<int32_t> BuildCellAdvances(std::u16string_view text, int32_t x, int32_t cell_width, int32_t dpi_x,
                                       bool multibyte_locale) {
    std::vector<int32_t> advances;
    advances.reserve(text.size());
    // Starts with what was lost in rounding x itself, because the text's origin is rounded in the
    // same way by TextOutCells.
    int32_t sum = x - device_to_twips(twips_to_device(x, dpi_x), dpi_x);
    for (size_t i = 0; i < text.size(); ++i) {
        sum += cells_of(text, i, multibyte_locale) * cell_width;
        const int32_t advance = twips_to_device(sum, dpi_x);
        sum -= device_to_twips(advance, dpi_x);
        advances.push_back(advance);
    }
    return advances;
}

void TextOutCells(Canvas& canvas, int32_t x, int32_t y, int32_t cell_width, bool fixed, std::u16string_view text,
                  bool reordering_allowed, Colour colour) {
    const Resolution resolution = canvas.resolution();
    const DevicePoint origin{twips_to_device(x, resolution.x), twips_to_device(y, resolution.y)};
    std::vector<int32_t> advances;
    // Without fixed the advances stay empty, and cell_width has no effect.
    if (fixed) advances = BuildCellAdvances(text, x, cell_width, resolution.x, TssIsMultibyte() != 0);
    canvas.text_out(origin, text, advances, colour, reordering_allowed);
}

PageRenderer::PageRenderer(const CPrenvoDoc& document, RenderSettings& settings, FontVariants& fonts,
                           Barcodes* barcodes, MessageSink& messages)
    : document_(document), settings_(settings), fonts_(fonts), barcodes_(barcodes), messages_(messages) {}

// The first source that has a value wins: characters per line, then the stored spacing, then the
// measured font. The first two force a fixed pitch even on a proportional font; only a measured
// width can report otherwise. With 11900 twips and 80 characters per line the width is 148, the
// fraction being cut off.
int32_t PageRenderer::CellWidthOf(int32_t font, bool* fixed) {
    font = DefaultRenderSettings::clamp_font(font);
    bool is_fixed = true;
    int32_t width = 0;
    if (const int32_t per_line = document_.options.chars_per_line[font]; per_line > 0) {
        width = static_cast<int32_t>(static_cast<uint32_t>(printable_width_) / static_cast<uint32_t>(per_line));
    } else if (const Spacing spacing = settings_.spacing(font); spacing.char_width != 0) {
        width = spacing.char_width;
    } else {
        const MeasuredFont& measured = fonts_.measured(font);
        width = measured.average_width;
        is_fixed = measured.fixed_pitch;
    }
    if (fixed != nullptr) *fixed = is_fixed;
    return width;
}

int32_t PageRenderer::LineHeightOf(int32_t font) {
    font = DefaultRenderSettings::clamp_font(font);
    if (const Spacing spacing = settings_.spacing(font); spacing.line_height != 0) return spacing.line_height;
    return fonts_.measured(font).line_height;
}

// Leaves the variant selected in the canvas. Height and cell width come from the font number
// alone, so switching attributes, to bold for instance, keeps the same cells.
PageRenderer::Selected PageRenderer::SelectFontVariant(Canvas& canvas, int32_t font, int32_t attributes) {
    Selected selected;
    selected.font = &fonts_.variant(font, attributes);
    canvas.select_font(selected.font);
    selected.line_height = LineHeightOf(font);
    selected.cell_width = CellWidthOf(font, &selected.fixed);
    return selected;
}

int PageRenderer::RenderPage(CQzwPage& page, Canvas& canvas, int32_t default_font, int32_t left_margin,
                             DevicePoint origin, const DeviceRect& clip, std::optional<DevicePoint> hit) {
    // Has to come before the first line, since each LineRenderer copies the reordering flag when
    // it is constructed.
    reordering_allowed_ = settings_.load_reordering(document_.options.device_name, device_reordering_);
    hit_ = {};
    if (page.lines.empty()) return 0;
    SelectFontVariant(canvas, default_font, 0);
    const Resolution resolution = canvas.resolution();
    const int32_t x = moved(device_to_twips(origin.x, resolution.x), int64_t{left_margin} * CellWidthOf(default_font));
    int32_t top = moved(device_to_twips(origin.y, resolution.y), settings_.top_margin());
    const int32_t clip_top = device_to_twips(clip.top, resolution.y);
    const int32_t clip_bottom = device_to_twips(clip.bottom, resolution.y);
    int result = 0;
    for (CQzwLine& line : page.lines) {
        // An extent of -1 marks a line whose last hit test stopped part way, so its heights are
        // incomplete and it is rendered wherever it lies. Any other line is skipped when its
        // extent from the last rendering misses the clip.
        if (line.extent == -1 || (clip_top < int64_t{top} + line.extent && top < clip_bottom)) {
            // Rendering only ever raises these two, so without the reset a line could not become
            // lower again after a change of font.
            line.extent = line.advance = 0;
            result = RenderLine(line, canvas, x, top, hit);
            if (result == 1) break;
        }
        // A skipped line moves the position too, by the advance kept from its last rendering.
        top = moved(top, line.advance);
    }
    canvas.select_font(nullptr);
    return result;
}

namespace {

/// The state of one line's rendering.
class LineRenderer {
public:
    // The select() at the end gives even an empty line a font height, which finish() needs. The
    // hit point is turned into twips once, to be compared with positions directly.
    LineRenderer(PageRenderer& renderer, const CPrenvoDoc& document, RenderSettings& settings, Barcodes* barcodes,
                 MessageSink& messages, HitResult& hit_result, CQzwLine& line, Canvas& canvas, int32_t x, int32_t y,
                 std::optional<DevicePoint> hit)
        : renderer_(renderer),
          document_(document),
          settings_(settings),
          barcodes_(barcodes),
          messages_(messages),
          hit_result_(hit_result),
          line_(line),
          canvas_(canvas),
          start_x_(x),
          x_(x),
          y_(y),
          font_(line.font),
          attributes_(line.attributes),
          background_(canvas.background()),
          colour_(colour_of(line.colour, background_)),
          multibyte_(TssIsMultibyte() != 0),
          reordering_(renderer.reordering_allowed()) {
        if (hit) {
            const Resolution resolution = canvas.resolution();
            hit_x_ = device_to_twips(hit->x, resolution.x);
            hit_y_ = device_to_twips(hit->y, resolution.y);
            hit_testing_ = true;
        }
        select();
    }

    int run();

private:
    void select() { selected_ = renderer_.SelectFontVariant(canvas_, font_, attributes_); }
    // The extent is how far down the line draws, the advance is how far below it the next line
    // starts. They are equal for text and box runs; a barcode can make the extent larger.
    void raise_to(int32_t height) {
        line_.extent = std::max(line_.extent, height);
        line_.advance = std::max(line_.advance, height);
    }
    // Records the font and marks the line's heights as incomplete. Callers must return at once on
    // true, so that nothing raises the extent again.
    bool hit(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        if (!hit_testing_ || !in_rect(hit_x_, hit_y_, left, top, right, bottom)) return false;
        hit_result_.font = font_;
        line_.extent = -1;
        return true;
    }
    void append_text(const char* bytes, size_t count);
    bool output_text();
    bool output_box_run(std::span<const uint8_t> run);
    bool escape(std::span<const uint8_t> text, size_t at, size_t length);
    bool barcode(std::span<const uint8_t> text, size_t at, size_t length);
    void merge(std::u16string text, int32_t cells, bool replaced);
    void flush_pending();
    void finish();

    PageRenderer& renderer_;
    const CPrenvoDoc& document_;
    RenderSettings& settings_;
    Barcodes* barcodes_;
    MessageSink& messages_;
    HitResult& hit_result_;
    CQzwLine& line_;
    Canvas& canvas_;
    int32_t start_x_, x_, y_;
    int32_t font_, attributes_;
    // The background must be declared before the colour, because members are initialised in this
    // order and colour_of needs the background.
    Colour background_, colour_;
    bool multibyte_, reordering_;
    bool hit_testing_ = false;
    int32_t hit_x_ = 0, hit_y_ = 0;
    PageRenderer::Selected selected_;
    std::string collected_;
    PendingRun pending_;
    std::vector<LineGraphic> graphics_;
};

void LineRenderer::append_text(const char* bytes, size_t count) {
    // The run is put out before the new bytes are added, so a four-byte sequence is not split
    // between two parts: with 8189 bytes collected, four more would make 8193, and they start the
    // next run.
    if (collected_.size() + count > kRunBytes) output_text();
    collected_.append(bytes, count);
}

// Puts out the collected bytes with the font, attributes and colour now in force, so it has to run
// before a control byte changes any of them. Returns true on a hit.
bool LineRenderer::output_text() {
    if (collected_.empty()) return false;
    ConvertedRun converted = convert_run(collected_);
    collected_.clear();
    const int32_t cells = cells_of_text(converted.text, multibyte_);
    select();
    const int32_t cell_width = selected_.cell_width;
    const int32_t width = selected_.fixed
                              ? moved(0, int64_t{cells} * cell_width)
                              : device_to_twips(selected_.font->text_width(converted.text), canvas_.resolution().x);
    raise_to(selected_.line_height);
    if (hit(x_, y_, int64_t{x_} + width, int64_t{y_} + selected_.line_height)) return true;
    if (!hit_testing_) {
        // Underline and grey show on blanks too, and merge() would trim those away, so such text
        // is drawn at once. So is proportional text, which does not keep to columns, and text that
        // may be reordered.
        if (!selected_.fixed || (attributes_ & (kAttributeGreyBox | kAttributeUnderline)) || reordering_) {
            if (attributes_ & kAttributeGreyBox) {
                const Resolution r = canvas_.resolution();
                canvas_.fill_rect(
                    {twips_to_device(x_, r.x), twips_to_device(y_, r.y), twips_to_device(moved(x_, width), r.x),
                     twips_to_device(y_ + selected_.line_height, r.y)},
                    kLightGrey);
            }
            TextOutCells(canvas_, x_, y_, cell_width, selected_.fixed, converted.text, reordering_, colour_);
        } else {
            merge(std::move(converted.text), cells, converted.replaced);
        }
    }
    // Proportional text moves x by at least its cells: five cells of 148 twips take 740 even if
    // the text measures 600.
    x_ = moved(x_, std::max<int64_t>(width, int64_t{cells} * cell_width));
    return false;
}

// Joins the run with the waiting one where both have the same font, attributes and colour and do
// not overlap, so that they go out in one call. Blanks at either end are removed; the columns
// account for them.
void LineRenderer::merge(std::u16string text, int32_t cells, bool replaced) {
    while (!text.empty() && text.back() == u' ') {
        text.pop_back();
        --cells;
    }
    if (text.empty()) return;
    const int32_t cell_width = selected_.cell_width;
    // A width of zero or less cannot be divided by to find a column, so the text goes out
    // directly.
    if (cell_width <= 0) {
        TextOutCells(canvas_, x_, y_, cell_width, true, text, reordering_, colour_);
        return;
    }
    if (!pending_.text.empty() &&
        (pending_.font != font_ || pending_.attributes != attributes_ || pending_.colour != colour_)) {
        flush_pending();
    }
    // The column is counted from the start of the line, and the leading blanks removed below are
    // added to it, so the first visible character keeps its place.
    int32_t column = (x_ - start_x_) / cell_width;
    size_t leading = 0;
    while (leading < text.size() && text[leading] == u' ') ++leading;
    text.erase(0, leading);
    column += static_cast<int32_t>(leading);
    cells -= static_cast<int32_t>(leading);
    PendingRun run{.text = std::move(text),
                   .column = column,
                   .cells = cells,
                   .cell_width = cell_width,
                   .font = font_,
                   .attributes = attributes_,
                   .colour = colour_,
                   .replaced = replaced};
    if (pending_.text.empty()) {
        pending_ = std::move(run);
        return;
    }
    // A carriage return or a column escape may have moved x back, so the new run can lie left of
    // the waiting one.
    PendingRun& earlier = pending_.column <= run.column ? pending_ : run;
    PendingRun& later = pending_.column <= run.column ? run : pending_;
    // Overlapping runs are overprinting and cannot become one string. The older goes out first and
    // the new one waits in its place.
    if (later.column < earlier.column + earlier.cells) {
        flush_pending();
        pending_ = std::move(run);
        return;
    }
    // A copy, because the earlier run may be pending_ itself, which is replaced at the end. With 5
    // cells at column 0 and 4 cells at column 8, three blanks fill the gap and the result is 12
    // cells wide.
    PendingRun joined = earlier;
    joined.text.append(static_cast<size_t>(later.column - (earlier.column + earlier.cells)), u' ');
    joined.text += later.text;
    joined.cells = later.column + later.cells - earlier.column;
    joined.replaced = earlier.replaced || later.replaced;
    pending_ = std::move(joined);
}

void LineRenderer::flush_pending() {
    if (pending_.text.empty()) return;
    // The canvas may by now have the font of a newer run selected, so the older font is selected
    // for the output and the current one restored after it. The colour needs no such care, as it
    // is passed with the text.
    const bool other_font = pending_.font != font_ || pending_.attributes != attributes_;
    if (other_font) renderer_.SelectFontVariant(canvas_, pending_.font, pending_.attributes);
    TextOutCells(canvas_, start_x_ + pending_.column * pending_.cell_width, y_, pending_.cell_width, true,
                 pending_.text, reordering_, pending_.colour);
    if (other_font) select();
    pending_ = {};
}

// Places a run of box characters, one cell per byte. The strokes are only queued here, because
// text or a larger font later in the line may still increase the height that the vertical ones
// must span.
bool LineRenderer::output_box_run(std::span<const uint8_t> run) {
    const int32_t n = static_cast<int32_t>(run.size());
    select();
    const int32_t w = selected_.cell_width, h = selected_.line_height, mid = y_ + h / 2;
    raise_to(h);
    if (hit(x_, y_, x_ + int64_t{n} * w, int64_t{y_} + h)) return true;
    if (!hit_testing_) {
        const Resolution r = canvas_.resolution();
        const int32_t pixel = device_to_twips((attributes_ & kAttributeBold) ? 2 : 1, r.y);
        auto queue = [&](int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            graphics_.push_back({kind, x1, y1, x2, y2, attributes_, colour_});
        };
        // Queued ahead of the strokes of this run, so that finish() paints the grey beneath them.
        if (attributes_ & kAttributeGreyBox) queue(kGreyBoxGraphic, x_, y_, moved(x_, int64_t{n} * w), y_);
        // Blanks drawn in the underlined variant supply the underline for the cells.
        if (attributes_ & kAttributeUnderline)
            TextOutCells(canvas_, x_, y_, w, true, std::u16string(static_cast<size_t>(n), u' '), reordering_, colour_);
        std::optional<int32_t> stroke_start;
        for (int32_t k = 0; k < n; ++k) {
            // The index is valid because run() passes only bytes from kFirstBoxByte to
            // kLastBoxByte.
            const BoxStrokes strokes = kBoxStrokes[run[k] - kFirstBoxByte];
            const int32_t cx = moved(x_, int64_t{k} * w);
            if (strokes.vertical == kLower)
                queue(kLower, cx + w / 2, mid, cx + w / 2, mid);
            else if (strokes.vertical == kUpper)
                queue(kUpper, cx + w / 2, y_, cx + w / 2, mid + pixel);
            else if (strokes.vertical == kFullHeight)
                queue(kFullHeight, cx + w / 2, y_, cx + w / 2, y_);
            if (strokes.horizontal == 0) continue;
            // Strokes that touch across cells become one line. For a left corner, a bar and a
            // right corner with w = 100 and x_ = 0, the start is 50, the first two cells continue
            // into the next, and the third ends the line at 250.
            if (!stroke_start) stroke_start = strokes.horizontal == kRight ? cx + w / 2 : cx;
            const bool reaches_right = strokes.horizontal & kRight;
            const bool next_has_left = k + 1 < n && (kBoxStrokes[run[k + 1] - kFirstBoxByte].horizontal & kLeft);
            if (!reaches_right || k + 1 == n || !next_has_left) {
                const int32_t end = reaches_right ? cx + w : cx + w / 2;
                queue(strokes.horizontal == kRight ? kRight : (strokes.horizontal == kLeft ? kLeft : kFullWidth),
                      *stroke_start, mid, end, mid);
                stroke_start.reset();
            }
        }
    }
    x_ = moved(x_, int64_t{n} * w);
    return false;
}

// Draws or hit-tests a barcode. False also covers a sequence that cannot be read and a barcode
// kind that is switched off; run() then goes on behind the sequence. x_ is not moved, so text that
// follows starts at the barcode's left edge.
bool LineRenderer::barcode(std::span<const uint8_t> text, size_t at, size_t length) {
    const auto sequence = read_barcode(text, at, length);
    if (!sequence || barcodes_ == nullptr) return false;
    const bool enabled = (is_1d_type(sequence->type) && settings_.barcodes_enabled(false)) ||
                         (is_2d_type(sequence->type) && settings_.barcodes_enabled(true));
    if (!enabled) return false;
    TssCStringW data;
    data = std::string_view(reinterpret_cast<const char*>(sequence->data.data()), sequence->data.size());
    select();
    BarcodeRequest request{.type = sequence->type,
                           .flags = sequence->flags,
                           .height_lines = sequence->height,
                           .data = data.text(),
                           .font = font_,
                           .line_height = selected_.line_height,
                           .cell_width = selected_.cell_width};
    const PreparedBarcode prepared = barcodes_->prepare(request);
    int32_t width = prepared.width, height = prepared.height;
    barcodes_->DrawBarcode(request, settings_.font(font_), canvas_, x_, y_, width, height, !hit_testing_,
                           document_.options.right_to_left);
    // Only the extent takes the barcode's full height. The next line starts one text line down,
    // while RenderPage still renders this line when the clip meets just the lower part of the
    // barcode.
    line_.extent = std::max(line_.extent, height);
    line_.advance = std::max(line_.advance, selected_.line_height);
    if (hit_testing_ && in_rect(hit_x_, hit_y_, x_, y_, int64_t{x_} + width, int64_t{y_} + height)) {
        hit_result_.font = font_;
        hit_result_.barcode = true;
        hit_result_.barcode_type = prepared.type_name;
        hit_result_.barcode_aspect_ratio = prepared.has_aspect_ratio;
        line_.extent = -1;
        return true;
    }
    return false;
}

// Carries out one sequence; run() has already obtained a length other than 0 for it and put out
// the text before it. An unknown command changes nothing, and only a barcode can return true.
bool LineRenderer::escape(std::span<const uint8_t> text, size_t at, size_t length) {
    const uint8_t command = text[at + 1];
    if (const int32_t old_font = old_font_of_command(command); old_font >= 0) {
        font_ = old_font;
    } else if (command == kEscFont) {
        // A font number out of range is ignored and the current font stays.
        if (const int32_t font = text[at + 2] - kArgumentBias; font >= 0 && font < kFontCount) font_ = font;
    } else if (command == kEscColumn) {
        // The column is absolute, measured from the line's start in cells of the current font.
        // Bytes 33 and 44 give 2112 + 44 - 2146 = 10, which at 148 twips a cell is 1480 from the
        // start.
        const int32_t column = 64 * text[at + 2] + text[at + 3] - 2146;
        x_ = moved(start_x_, int64_t{column} * renderer_.CellWidthOf(font_));
        if (document_.options.right_to_left) collected_.append(kColumnMarker, 4);
    } else if (command >= kEscFirstColour && command <= kEscLastColour) {
        colour_ = colour_of(command - kEscFirstColour, background_);
    } else if (command >= kEscBarcode && command <= kEscBarcodeLong) {
        return barcode(text, at, length);
    } else if (command == kEscPassThrough && canvas_.is_printing() && !hit_testing_) {
        const auto data = text.subspan(at + 3, length - 3);
        if (canvas_.supports_pass_through())
            canvas_.pass_through(data);
        else
            log_mesg(kLogArea, 0, "PASSTHROUGH not supported for the selected printer");
    }
    return false;
}

void LineRenderer::finish() {
    // Nothing was placed on the line, so it takes the height of the selected font and still moves
    // the next line down.
    if (line_.extent == 0) {
        line_.extent = line_.advance = selected_.line_height;
    }
    flush_pending();
    const Resolution r = canvas_.resolution();
    auto point = [&](int32_t x, int32_t y) { return DevicePoint{twips_to_device(x, r.x), twips_to_device(y, r.y)}; };
    // The advance is final here, so vertical strokes and grey boxes end exactly where the next
    // line begins and join up with its strokes.
    const int32_t bottom = y_ + line_.advance;
    for (const LineGraphic& g : graphics_) {
        const int32_t pen = (g.attributes & kAttributeBold) ? 2 : 1;
        switch (g.kind) {
            case kLeft:
            case kRight:
            case kFullWidth: canvas_.line(point(g.x1, g.y1), point(g.x2, g.y2), g.colour, pen); break;
            case kLower: canvas_.line(point(g.x1, g.y1), point(g.x1, bottom), g.colour, pen); break;
            case kUpper: canvas_.line(point(g.x1, y_), point(g.x1, g.y2), g.colour, pen); break;
            case kFullHeight: canvas_.line(point(g.x1, y_), point(g.x1, bottom), g.colour, pen); break;
            case kGreyBoxGraphic: {
                const DevicePoint a = point(g.x1, y_), b = point(g.x2, bottom);
                canvas_.rectangle({a.x, a.y, b.x, b.y}, kLightGrey, kLightGrey);
                break;
            }
            default: break;
        }
    }
    graphics_.clear();
}

// Returns 1 as soon as something is hit, skipping finish(). A hit test that finds nothing does
// reach finish(), with no waiting text or graphics to draw.
int LineRenderer::run() {
    const std::span<const uint8_t> text = line_.text;
    std::optional<size_t> box_start;
    for (size_t at = 0; at < text.size();) {
        const uint8_t byte = text[at];
        const bool box = byte >= kFirstBoxByte && byte <= kLastBoxByte;
        // Box bytes are taken out first, so none is treated as a control whatever its value.
        const bool control = !box && (byte < 0x20 || (byte >= 0x7F && byte <= kLastAttributeByte));
        // Text goes out before a box run or control takes effect, and a box run before whatever
        // follows it, because each moves x_ for the next.
        if (!collected_.empty() && (control || box) && output_text()) return 1;
        if (box_start && !box) {
            if (output_box_run(text.subspan(*box_start, at - *box_start))) return 1;
            box_start.reset();
        }
        if (box) {
            if (!box_start) box_start = at;
            ++at;
            continue;
        }
        if (!control) {
            if (byte == kTssLead) {
                const size_t left = text.size() - at;
                if (left < 2 || text[at + 1] == 0) {
                    ++at;  // a lead byte alone is dropped
                    continue;
                }
                // A sequence that is cut short or contains a zero is skipped up to that zero or
                // the end of the text, so its remaining bytes are not shown as characters.
                if (left < 4 || text[at + 2] == 0 || text[at + 3] == 0) {
                    ++at;
                    while (at < text.size() && text[at] != 0) ++at;
                    continue;
                }
                append_text(reinterpret_cast<const char*>(&text[at]), 4);
                at += 4;
                continue;
            }
            if (document_.options.right_to_left && byte == ')') {
                append_text(")", 1);
                append_text(kNeutralMarker, 4);
            } else if (document_.options.right_to_left && (byte == '-' || byte == '(')) {
                append_text(kNeutralMarker, 4);
                append_text(reinterpret_cast<const char*>(&byte), 1);
            } else {
                append_text(reinterpret_cast<const char*>(&byte), 1);
            }
            ++at;
            continue;
        }
        if (byte == kLineFeed || byte == kFormFeed) break;
        // Only x returns to the start; font, attributes and colour stay, and what follows prints
        // over the same line.
        if (byte == kCarriageReturn) {
            x_ = start_x_;
        } else if (byte == kEsc) {
            const size_t length = escape_length(text, at);
            if (length == 0) break;  // a damaged sequence ends the line
            if (escape(text, at, length)) return 1;
            at += length;
            continue;
        } else if (byte >= kFirstAttributeByte && byte <= kLastAttributeByte) {
            // The offset of the byte is the complete new mask: it replaces the old attributes and
            // is not added to them.
            attributes_ = byte - kFirstAttributeByte;
        }
        ++at;
    }
    if (!collected_.empty() && output_text()) return 1;
    // Only a run that reaches the end of the text is still open, since a byte that leaves the loop
    // has already closed it.
    if (box_start) {
        size_t end = *box_start;
        while (end < text.size() && text[end] >= kFirstBoxByte && text[end] <= kLastBoxByte) ++end;
        if (output_box_run(text.subspan(*box_start, end - *box_start))) return 1;
    }
    finish();
    return 0;
}

}  // namespace

// Extent and advance must be 0 on entry, as RenderPage sets them, because rendering only raises
// them.
int PageRenderer::RenderLine(CQzwLine& line, Canvas& canvas, int32_t x, int32_t y, std::optional<DevicePoint> hit) {
    LineRenderer renderer(*this, document_, settings_, barcodes_, messages_, hit_, line, canvas, x, y, hit);
    return renderer.run();
}

}  // namespace tarv::print
