/*
 * Records drawing calls as a list of items instead of rendering them, and supplies fonts whose
 * metrics come from arithmetic alone. make_font creates a font, select_font makes it current, and
 * text_out then uses it to size and label the text it stores. The other drawing calls append an
 * item without looking at the selected font. Items stay in drawing order until they are cleared.
 */
#include "print/recording_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tarv::print {

namespace {

constexpr std::u16string_view kNarrow = u"iljtfI1., ";
constexpr std::u16string_view kWide = u"mwMW";

bool is_right_to_left(char16_t unit) {
    return (unit >= 0x0590 && unit <= 0x08FF) || (unit >= 0xFB1D && unit <= 0xFDFF) ||
           (unit >= 0xFE70 && unit <= 0xFEFF);
}

}  // namespace

RecordingFont::RecordingFont(const LogFont& font, Resolution resolution) : font_(font) {
    (void)resolution;
    // As GDI does: a negative height is the character height, the cell adds the internal leading to it.
    const int32_t size = std::abs(font.height);
    // With height -240 the character is 240, the leading 48 and the cell 288; with +240 the cell
    // is 240 and the character 192.
    const int32_t internal = size / 5;
    const int32_t character = font.height > 0 ? size - internal : size;
    metrics_.internal_leading = internal;
    metrics_.height = character + internal;
    metrics_.ascent = metrics_.height * 4 / 5;
    metrics_.external_leading = 0;
    // A record without a width gets half the character height, and never less than 1, even for a
    // height of 0.
    metrics_.average_width = font.width != 0 ? std::abs(font.width) : std::max(1, character / 2);
    metrics_.fixed_pitch = (font.pitch_and_family & 3) == kFixedPitch;
    metrics_.weight = font.weight;
    metrics_.italic = font.italic != 0;
    metrics_.underline = font.underline != 0;
}

int32_t RecordingFont::text_width(std::u16string_view text) const {
    const int32_t unit = metrics_.average_width;
    if (metrics_.fixed_pitch) return unit * static_cast<int32_t>(text.size());
    int32_t width = 0;
    for (char16_t c : text) {
        // With a unit of 120, "mil" measures 180 + 60 + 60 = 300; the halves are integer
        // divisions, so an odd unit rounds down.
        if (kNarrow.find(c) != std::u16string_view::npos)
            width += unit / 2;
        else if (kWide.find(c) != std::u16string_view::npos)
            width += unit + unit / 2;
        else
            width += unit;
    }
    return width;
}

bool RecordingFont::needs_reordering(std::u16string_view text) const {
    return std::any_of(text.begin(), text.end(), is_right_to_left);
}

std::unique_ptr<CanvasFont> RecordingCanvas::make_font(const LogFont& font, Resolution resolution) {
    return std::make_unique<RecordingFont>(font, resolution);
}

void RecordingCanvas::select_font(const CanvasFont* font) {
    // A font of another class becomes null, and text drawn then has no height and only the width
    // its advances give. The canvas does not own the font, so the font must outlive its selection.
    selected_ = dynamic_cast<const RecordingFont*>(font);
}

void RecordingCanvas::text_out(DevicePoint origin, std::u16string_view text, std::span<const int32_t> advances,
                               Colour colour, bool reorder) {
    DrawnItem item{.kind = DrawnItem::Kind::kText, .rect = {origin.x, origin.y, origin.x, origin.y}, .colour = colour};
    item.text = text;
    item.advances.assign(advances.begin(), advances.end());
    item.reorder = reorder;
    // Copied into the item, so the record stays valid after the font is destroyed.
    if (selected_ != nullptr) item.font = selected_->font();
    int32_t width = 0;
    // The font measures only when no advances are given; otherwise their sum is the width, so
    // advances 100 and 120 from x 50 put the right edge at 270.
    if (advances.empty() && selected_ != nullptr) width = selected_->text_width(text);
    for (int32_t advance : advances) width += advance;
    item.rect.right = origin.x + width;
    item.rect.bottom = origin.y + (selected_ != nullptr ? selected_->metrics().height : 0);
    items_.push_back(std::move(item));
}

void RecordingCanvas::fill_rect(const DeviceRect& rect, Colour colour) {
    items_.push_back({.kind = DrawnItem::Kind::kFill, .rect = rect, .colour = colour});
}

void RecordingCanvas::rectangle(const DeviceRect& rect, Colour fill, Colour outline) {
    items_.push_back({.kind = DrawnItem::Kind::kRectangle, .rect = rect, .colour = fill, .outline = outline});
}

void RecordingCanvas::line(DevicePoint from, DevicePoint to, Colour colour, int32_t pen_width) {
    items_.push_back({.kind = DrawnItem::Kind::kLine,
                      .rect = {from.x, from.y, to.x, to.y},
                      .colour = colour,
                      .pen_width = pen_width});
}

void RecordingCanvas::draw_picture(const Picture& picture, const DeviceRect& rect) {
    // Only the number of shapes is kept, so the picture need not live on after the call.
    items_.push_back({.kind = DrawnItem::Kind::kPicture, .rect = rect, .picture_shapes = picture.shapes.size()});
}

void RecordingCanvas::pass_through(std::span<const uint8_t> bytes) {
    DrawnItem item{.kind = DrawnItem::Kind::kPassThrough};
    item.bytes.assign(bytes.begin(), bytes.end());
    items_.push_back(std::move(item));
}

std::vector<DrawnItem> RecordingCanvas::of_kind(DrawnItem::Kind kind) const {
    std::vector<DrawnItem> found;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(found),
                 [kind](const DrawnItem& item) { return item.kind == kind; });
    return found;
}

}  // namespace tarv::print
