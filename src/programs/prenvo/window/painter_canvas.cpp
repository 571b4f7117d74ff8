/*
 * Draws the print program's device-level output through a QPainter, on whatever device that
 * painter serves. A `PainterFont` turns a logical font into a Qt font with measured metrics, and
 * the canvas places text by those metrics once the font has been selected. Positions are in the
 * painter's current coordinates, so mirroring and clipping affect the calls that follow them. The
 * canvas borrows the painter and the selected font, and both must stay alive while it draws.
 */
#include "programs/prenvo/window/painter_canvas.h"
#include "programs/prenvo/window/texts.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cmath>

namespace tarv::print {

namespace {

// The right and bottom edges are exclusive: left 10 and right 30 give a width of 20.
QRectF qrect(const DeviceRect& rect) {
    return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

// Red is in the low byte, green in the next and blue in the third: 0xFF8000 gives red 0, green 128
// and blue 255.
QColor qcolour(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

// The order matters: the size is settled first, then the stretch measured at that size, and last
// the raw font and the metrics, which must describe the finished font.
PainterFont::PainterFont(const LogFont& font, Resolution) {
    font_.setFamily(qtext(font.face));
    font_.setWeight(font.weight >= kWeightBold ? QFont::Bold : QFont::Normal);
    font_.setItalic(font.italic != 0);
    font_.setUnderline(font.underline != 0);
    font_.setStrikeOut(font.strike_out != 0);
    font_.setFixedPitch((font.pitch_and_family & 0x3) == kFixedPitch);
    font_.setStyleHint((font.pitch_and_family & 0x3) == kFixedPitch ? QFont::Monospace : QFont::AnyStyle);
    font_.setKerning(false);
    if (font.face.empty()) font_.setFamily("Courier New");
    // A negative height is the size of the characters without internal leading and is used as it
    // stands: -12 gives 12 pixels. Qt needs a size above zero, hence the minimum of 1.
    font_.setPixelSize(std::max(1, std::abs(font.height)));
    if (font.height > 0) {
        // A positive height is the cell: ascent and descent together.
        const QFontMetricsF cell(font_);
        // The font is measured at the requested size and reduced in proportion. If height 20 gives
        // a cell of 24, the new size is 20 × 20 / 24 = 16.7, rounded to 17.
        const double scale = font.height / std::max(1.0, cell.height());
        font_.setPixelSize(std::max(1, static_cast<int>(std::lround(font.height * scale))));
    }
    // A given width is the average character width wanted, reached by stretching in percent: 6
    // wanted where the font has 8 gives 75. The clamp keeps to the range Qt accepts. Width 0
    // leaves the font's own proportions.
    if (font.width > 0) {
        const QFontMetricsF natural(font_);
        const double average = natural.averageCharWidth();
        if (average > 0)
            font_.setStretch(std::clamp(static_cast<int>(std::lround(100 * font.width / average)), 1, 4000));
    }
    raw_ = QRawFont::fromFont(font_);
    const QFontMetricsF metrics(font_);
    metrics_.ascent = static_cast<int32_t>(std::lround(metrics.ascent()));
    // Added from the rounded parts, so that ascent and descent make up the height exactly.
    metrics_.height = metrics_.ascent + static_cast<int32_t>(std::lround(metrics.descent()));
    metrics_.internal_leading = std::max(0, metrics_.height - font_.pixelSize());
    metrics_.external_leading = static_cast<int32_t>(std::lround(std::max(0.0, metrics.leading())));
    metrics_.average_width =
        font.width > 0 ? font.width : static_cast<int32_t>(std::lround(metrics.averageCharWidth()));
    // Asked of the font Qt really matched, which may differ from the pitch requested.
    metrics_.fixed_pitch = QFontInfo(font_).fixedPitch();
    metrics_.weight = font.weight;
    metrics_.italic = font.italic != 0;
    metrics_.underline = font.underline != 0;
}

// Gives the family in use, which can differ from the requested one when Qt substitutes a font. The
// characters are copied before the local QString goes.
std::u16string PainterFont::face_name() const {
    const QString family = raw_.isValid() ? raw_.familyName() : QFontInfo(font_).family();
    return std::u16string(reinterpret_cast<const char16_t*>(family.utf16()), static_cast<size_t>(family.size()));
}

// Measures with the font's own advances; spacing passed to `text_out` is not included.
int32_t PainterFont::text_width(std::u16string_view text) const {
    return static_cast<int32_t>(std::lround(QFontMetricsF(font_).horizontalAdvance(qtext(text))));
}

bool PainterFont::needs_reordering(std::u16string_view text) const {
    return qtext(text).isRightToLeft();
}

std::unique_ptr<CanvasFont> PainterFontMaker::make_font(const LogFont& font, Resolution resolution) {
    return std::make_unique<PainterFont>(font, resolution);
}

PainterCanvas::PainterCanvas(QPainter& painter, Resolution resolution, bool printing, int32_t width)
    : painter_(painter), resolution_(resolution), printing_(printing), width_(width) {}

std::unique_ptr<CanvasFont> PainterCanvas::make_font(const LogFont& font, Resolution resolution) {
    return std::make_unique<PainterFont>(font, resolution);
}

void PainterCanvas::select_font(const CanvasFont* font) {
    // A null pointer or a font of another canvas type leaves no font selected, and `text_out` then
    // draws nothing.
    font_ = dynamic_cast<const PainterFont*>(font);
    if (font_) painter_.setFont(font_->font());
}

// `origin` is the top left of the character cell, while Qt draws from the baseline, so the ascent
// is added. Right-to-left text with `reorder` set is left to Qt's layout, which ignores
// `advances`; other text is placed glyph by glyph.
void PainterCanvas::text_out(DevicePoint origin, std::u16string_view text, std::span<const int32_t> advances,
                             Colour colour, bool reorder) {
    if (!font_ || text.empty()) return;
    painter_.setPen(qcolour(colour));
    const double baseline = origin.y + font_->metrics().ascent;
    const QString string = qtext(text);
    if (reorder && font_->needs_reordering(text)) {
        painter_.setFont(font_->font());
        painter_.drawText(QPointF(origin.x, baseline), string);
        return;
    }
    // The glyphs in the text's order, each at its cell or at the font's own advance: no script reorders them.
    const QRawFont& raw = font_->raw();
    const QList<quint32> glyphs = raw.glyphIndexesForString(string);
    const QList<QPointF> natural = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = origin.x;
    qsizetype unit = 0;
    for (qsizetype glyph = 0; glyph < glyphs.size(); ++glyph) {
        positions.append(QPointF(x, baseline));
        // Advances are counted per UTF-16 unit, but a surrogate pair makes one glyph, so it takes
        // two of them. With advances 10, 20, 0, 10 for a letter, a pair and a letter, the glyphs
        // stand at 0, 10 and 30 from the origin, and x ends at 40.
        const qsizetype units = unit < string.size() && string.at(unit).isHighSurrogate() ? 2 : 1;
        if (!advances.empty()) {
            for (qsizetype u = unit; u < unit + units && static_cast<size_t>(u) < advances.size(); ++u)
                x += advances[static_cast<size_t>(u)];
        } else {
            x += natural.value(glyph).x();
        }
        unit += units;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The positions already hold the origin, so the run itself is drawn at zero.
    painter_.drawGlyphRun(QPointF(0, 0), run);
    // The lines are drawn here, as each paint engine would place a run's own lines differently.
    const QFont& font = font_->font();
    if (!font.underline() && !font.strikeOut()) return;
    const QFontMetricsF metrics(font);
    const double thickness = std::max(1.0, metrics.lineWidth());
    const auto rule = [&](double y) {
        // x now stands after the last glyph, so the line covers the advances used, including extra
        // spacing.
        painter_.fillRect(QRectF(origin.x, y, x - origin.x, thickness), qcolour(colour));
    };
    if (font.underline()) rule(baseline + std::max(1.0, metrics.underlinePos()) - thickness / 2);
    if (font.strikeOut()) rule(baseline - metrics.strikeOutPos() - thickness / 2);
}

void PainterCanvas::fill_rect(const DeviceRect& rect, Colour colour) {
    painter_.fillRect(qrect(rect), qcolour(colour));
}

void PainterCanvas::rectangle(const DeviceRect& rect, Colour fill, Colour outline) {
    painter_.setPen(QPen(qcolour(outline), 1));
    painter_.setBrush(qcolour(fill));
    // A one-pixel outline in Qt falls one pixel beyond the rectangle's right and bottom; the
    // adjustment keeps it inside the exclusive edges.
    painter_.drawRect(qrect(rect).adjusted(0, 0, -1, -1));
    painter_.setBrush(Qt::NoBrush);
}

void PainterCanvas::line(DevicePoint from, DevicePoint to, Colour colour, int32_t pen_width) {
    // Qt takes width 0 as a hairline whatever the scale, so at least 1 is used. The flat cap keeps
    // the line from reaching past its end points.
    QPen pen(qcolour(colour), std::max(1, pen_width));
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

// Shapes are drawn in the picture's own units, and the painter's scale fits them to `rect`,
// separately across and down. A picture without a size is skipped, as the scale divides by it.
void PainterCanvas::draw_picture(const Picture& picture, const DeviceRect& rect) {
    if (picture.width <= 0 || picture.height <= 0) return;
    painter_.save();
    painter_.translate(rect.left, rect.top);
    painter_.scale((rect.right - rect.left) / picture.width, (rect.bottom - rect.top) / picture.height);
    painter_.setPen(Qt::NoPen);
    for (const PictureShape& shape : picture.shapes) {
        const QColor colour = shape.white ? QColor(Qt::white) : QColor(Qt::black);
        switch (shape.kind) {
            case PictureShape::Kind::kRectangle:
                painter_.fillRect(QRectF(shape.x, shape.y, shape.width, shape.height), colour);
                break;
            case PictureShape::Kind::kHexagon: {
                QPolygonF hexagon;
                const double radius = shape.width / 2;
                for (int corner = 0; corner < 6; ++corner) {
                    // Corners lie every 60° starting at 30°, so the hexagon stands on a point.
                    // With radius 10 the first is at (8.7, 5) and the second at (0, 10) from the
                    // centre.
                    const double angle = M_PI / 3 * corner + M_PI / 6;
                    hexagon << QPointF(shape.x + radius * std::cos(angle), shape.y + radius * std::sin(angle));
                }
                painter_.setBrush(colour);
                painter_.drawPolygon(hexagon);
                break;
            }
            case PictureShape::Kind::kCircle: {
                QPainterPath ring;
                ring.addEllipse(QPointF(shape.x, shape.y), shape.width / 2, shape.width / 2);
                if (shape.inner > 0) ring.addEllipse(QPointF(shape.x, shape.y), shape.inner / 2, shape.inner / 2);
                // With the odd-even rule the inner circle becomes a hole, so what lies beneath
                // shows through.
                ring.setFillRule(Qt::OddEvenFill);
                painter_.fillPath(ring, colour);
                break;
            }
            case PictureShape::Kind::kText: {
                QFont font = painter_.font();
                font.setPixelSize(std::max(1, static_cast<int>(shape.font_size)));
                painter_.setFont(font);
                painter_.setPen(colour);
                const QString text = qtext(shape.text);
                const double width = QFontMetricsF(font).horizontalAdvance(text);
                // x is the middle of the text's field: 1 aligns left, 2 right, and other values
                // centre. For x 50, field width 40 and text width 10, the text starts at 30, 60 or
                // 45.
                const double left = shape.alignment == 1   ? shape.x - shape.width / 2
                                    : shape.alignment == 2 ? shape.x + shape.width / 2 - width
                                                           : shape.x - width / 2;
                painter_.drawText(QPointF(left, shape.y), text);
                // Text needs a pen, but the polygons after it must have no outline.
                painter_.setPen(Qt::NoPen);
                break;
            }
        }
    }
    painter_.setBrush(Qt::NoBrush);
    painter_.restore();
    if (font_) painter_.setFont(font_->font());
}

void PainterCanvas::set_clip(const std::optional<DeviceRect>& clip) {
    if (!clip) {
        painter_.setClipping(false);
        return;
    }
    // Also switches clipping back on after it was turned off.
    painter_.setClipRect(qrect(*clip));
}

void PainterCanvas::set_right_to_left(bool right_to_left) {
    // The transformation is added to the current one, so a repeated request for the same direction
    // must not apply it again. It maps x to width - x: with width 100, 10 goes to 90.
    if (right_to_left == right_to_left_) return;
    right_to_left_ = right_to_left;
    // Mirroring twice is no mirroring: the same transformation undoes itself.
    painter_.translate(width_, 0);
    painter_.scale(-1, 1);
}

}  // namespace tarv::print
