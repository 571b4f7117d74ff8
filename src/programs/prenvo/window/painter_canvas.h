#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <memory>

#include "print/canvas.h"

// The canvas of a QPainter: the window, a print preview or a PDF page. Its device units are the painter's pixels,
// at the resolution the canvas is made with; fonts are sized in those pixels.

namespace tarv::print {

class PainterFont final : public CanvasFont {
public:
    PainterFont(const LogFont& font, Resolution resolution);

    TextMetrics metrics() const override { return metrics_; }
    std::u16string face_name() const override;
    int32_t text_width(std::u16string_view text) const override;
    bool needs_reordering(std::u16string_view text) const override;
    const QFont& font() const { return font_; }
    const QRawFont& raw() const { return raw_; }

private:
    QFont font_;
    QRawFont raw_;
    TextMetrics metrics_;
};

/// Makes fonts without a painter, for measuring at a printer's resolution.
class PainterFontMaker : public FontMaker {
public:
    std::unique_ptr<CanvasFont> make_font(const LogFont& font, Resolution resolution) override;
};

class PainterCanvas : public Canvas {
public:
    /// The painter must outlive the canvas. `width` is the page's, about which a right-to-left page is mirrored.
    PainterCanvas(QPainter& painter, Resolution resolution, bool printing, int32_t width = 0);

    std::unique_ptr<CanvasFont> make_font(const LogFont& font, Resolution resolution) override;
    Resolution resolution() const override { return resolution_; }
    bool is_printing() const override { return printing_; }
    bool is_preview() const override { return preview_; }
    void set_preview(bool preview) { preview_ = preview; }

    void select_font(const CanvasFont* font) override;
    void text_out(DevicePoint origin, std::u16string_view text, std::span<const int32_t> advances, Colour colour,
                  bool reorder) override;
    void fill_rect(const DeviceRect& rect, Colour colour) override;
    void rectangle(const DeviceRect& rect, Colour fill, Colour outline) override;
    void line(DevicePoint from, DevicePoint to, Colour colour, int32_t pen_width) override;
    void draw_picture(const Picture& picture, const DeviceRect& rect) override;

    void set_clip(const std::optional<DeviceRect>& clip) override;
    void set_right_to_left(bool right_to_left) override;
    bool right_to_left() const override { return right_to_left_; }

private:
    QPainter& painter_;
    Resolution resolution_;
    bool printing_;
    bool preview_ = false;
    int32_t width_;
    bool right_to_left_ = false;
    const PainterFont* font_ = nullptr;
};

/// A colour as 0x00BBGGRR.
QColor qcolour(Colour colour);

}  // namespace tarv::print
