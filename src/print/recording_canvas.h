#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "print/canvas.h"

// A canvas that keeps what is drawn on it, for tests and for measuring without a device. Its fonts follow a simple
// rule: a fixed-pitch font's characters are as wide as its record's width (half its height when that is 0); a
// proportional font makes i, l, j, t, f, I, 1, '.', ',' and ' ' half that and m, w, M, W one and a half.

namespace tarv::print {

struct DrawnItem {
    enum class Kind { kText, kFill, kRectangle, kLine, kPicture, kPassThrough };
    Kind kind = Kind::kText;
    DeviceRect rect;  // text: origin in left and top; line: from in left/top, to in right/bottom
    Colour colour = kBlack;
    Colour outline = kBlack;
    int32_t pen_width = 0;
    std::u16string text;
    std::vector<int32_t> advances;
    bool reorder = false;
    LogFont font;  // of a text, as realised
    std::vector<uint8_t> bytes;
    size_t picture_shapes = 0;
};

class RecordingFont final : public CanvasFont {
public:
    RecordingFont(const LogFont& font, Resolution resolution);
    TextMetrics metrics() const override { return metrics_; }
    std::u16string face_name() const override { return font_.face; }
    int32_t text_width(std::u16string_view text) const override;
    bool needs_reordering(std::u16string_view text) const override;
    const LogFont& font() const { return font_; }

private:
    LogFont font_;
    TextMetrics metrics_;
};

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(Resolution resolution = {1440, 1440}, bool printing = true)
        : resolution_(resolution), printing_(printing) {}

    std::unique_ptr<CanvasFont> make_font(const LogFont& font, Resolution resolution) override;
    Resolution resolution() const override { return resolution_; }
    bool is_printing() const override { return printing_; }
    bool is_preview() const override { return preview_; }
    Colour background() const override { return background_; }
    void select_font(const CanvasFont* font) override;
    void text_out(DevicePoint origin, std::u16string_view text, std::span<const int32_t> advances, Colour colour,
                  bool reorder) override;
    void fill_rect(const DeviceRect& rect, Colour colour) override;
    void rectangle(const DeviceRect& rect, Colour fill, Colour outline) override;
    void line(DevicePoint from, DevicePoint to, Colour colour, int32_t pen_width) override;
    void draw_picture(const Picture& picture, const DeviceRect& rect) override;
    bool supports_pass_through() const override { return pass_through_; }
    void pass_through(std::span<const uint8_t> bytes) override;
    void set_right_to_left(bool right_to_left) override { right_to_left_ = right_to_left; }
    bool right_to_left() const override { return right_to_left_; }

    void set_background(Colour colour) { background_ = colour; }
    void set_preview(bool preview) { preview_ = preview; }
    void set_pass_through(bool supported) { pass_through_ = supported; }

    const std::vector<DrawnItem>& items() const { return items_; }
    /// The drawn items of one kind.
    std::vector<DrawnItem> of_kind(DrawnItem::Kind kind) const;
    void clear() { items_.clear(); }

private:
    Resolution resolution_;
    bool printing_;
    bool preview_ = false;
    bool pass_through_ = false;
    bool right_to_left_ = false;
    Colour background_ = kWhite;
    const RecordingFont* selected_ = nullptr;
    std::vector<DrawnItem> items_;
};

}  // namespace tarv::print
