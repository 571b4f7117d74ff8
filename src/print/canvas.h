#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the renderer draws on: a printer's page, the window, or a recording for tests. Coordinates are device units
// of the canvas's own resolution; the renderer holds positions in twips and converts at each call.

namespace tarv::print {

/// A colour as 0x00BBGGRR.
using Colour = uint32_t;

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kLightGrey = 0xC0C0C0;
inline constexpr Colour kGrey = 0x808080;

struct Resolution {
    int32_t x = 96;  // dots per inch
    int32_t y = 96;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

struct DevicePoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const DevicePoint&, const DevicePoint&) = default;
};

struct DeviceRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

// Pitch and family of a font record.
inline constexpr uint8_t kFixedPitch = 1;
inline constexpr uint8_t kVariablePitch = 2;
inline constexpr uint8_t kFamilyDecorative = 0x50;
inline constexpr int32_t kWeightNormal = 400;
inline constexpr int32_t kWeightBold = 700;
inline constexpr uint8_t kDefaultCharset = 1;

/// A font as the settings describe it. In the font table sizes are twips; a realised font's are device units.
/// A negative height is the character height, a positive one the cell height.
struct LogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = kWeightNormal;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t charset = kDefaultCharset;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    std::u16string face;  // at most 31 units

    friend bool operator==(const LogFont&, const LogFont&) = default;
};

/// A realised font's metrics, in device units of the resolution it was made for.
struct TextMetrics {
    int32_t height = 0;  // ascent plus descent
    int32_t ascent = 0;
    int32_t internal_leading = 0;
    int32_t external_leading = 0;
    int32_t average_width = 0;
    bool fixed_pitch = false;
    int32_t weight = kWeightNormal;
    bool italic = false;
    bool underline = false;
};

/// A font made for one resolution.
class CanvasFont {
public:
    virtual ~CanvasFont() = default;
    virtual TextMetrics metrics() const = 0;
    /// The real face that the font system chose.
    virtual std::u16string face_name() const = 0;
    /// The width of a text, in device units.
    virtual int32_t text_width(std::u16string_view text) const = 0;
    /// Whether the text needs reordering (right-to-left script) in this font.
    virtual bool needs_reordering(std::u16string_view text) const = 0;
};

/// Makes fonts for a resolution: the printer's, where fonts are measured, or the screen's.
class FontMaker {
public:
    virtual ~FontMaker() = default;
    /// `font`'s sizes are device units of `resolution`.
    virtual std::unique_ptr<CanvasFont> make_font(const LogFont& font, Resolution resolution) = 0;
};

/// One shape of a picture, in the picture's units.
struct PictureShape {
    enum class Kind { kRectangle, kHexagon, kCircle, kText };
    Kind kind = Kind::kRectangle;
    float x = 0, y = 0;           // rectangle: top left; hexagon, circle, text: centre (text: its baseline)
    float width = 0, height = 0;  // rectangle; circle and hexagon: width is the diameter; text: width it spans
    float inner = 0;              // circle: the diameter of its hole (a ring), 0 for a disc
    bool white = false;           // drawn in the background colour
    std::u16string text;          // kText
    float font_size = 0;          // kText
    int32_t alignment = 0;        // kText: 0 centre, 1 left, 2 right
};

/// A barcode's picture, played into a rectangle of the page.
struct Picture {
    float width = 0, height = 0;  // its own units
    std::vector<PictureShape> shapes;
    std::u16string font_face;  // of its texts
};

class Canvas : public FontMaker {
public:
    virtual Resolution resolution() const = 0;
    /// A printer's context (a print job or its preview), as against the screen.
    virtual bool is_printing() const = 0;
    virtual bool is_preview() const { return false; }
    virtual Colour background() const { return kWhite; }

    /// The font of the next texts; null selects none. The canvas does not own it.
    virtual void select_font(const CanvasFont* font) = 0;
    /// Writes a text at `origin` (its cell's top left) in the selected font. With advances, character i goes at
    /// origin + the sum of advances before it; without, the font spaces it. `reorder` lets the script's order apply.
    virtual void text_out(DevicePoint origin, std::u16string_view text, std::span<const int32_t> advances,
                          Colour colour, bool reorder) = 0;
    virtual void fill_rect(const DeviceRect& rect, Colour colour) = 0;
    /// A filled rectangle outlined in `outline`, one unit wide.
    virtual void rectangle(const DeviceRect& rect, Colour fill, Colour outline) = 0;
    virtual void line(DevicePoint from, DevicePoint to, Colour colour, int32_t pen_width) = 0;
    virtual void draw_picture(const Picture& picture, const DeviceRect& rect) = 0;

    /// Whether raw bytes can go to the device as they are.
    virtual bool supports_pass_through() const { return false; }
    virtual void pass_through(std::span<const uint8_t> bytes) { (void)bytes; }

    /// Limits drawing to a rectangle; none lifts the limit.
    virtual void set_clip(const std::optional<DeviceRect>& clip) { (void)clip; }

    virtual void set_right_to_left(bool right_to_left) { (void)right_to_left; }
    virtual bool right_to_left() const { return false; }
};

/// Twips to device units at `dpi`, and back, rounded as MulDiv rounds.
int32_t twips_to_device(int32_t twips, int32_t dpi);
int32_t device_to_twips(int32_t device, int32_t dpi);
/// a × b / c in 64 bits, rounded half away from zero; -1 when c is 0.
int32_t mul_div(int32_t a, int32_t b, int32_t c);

}  // namespace tarv::print
