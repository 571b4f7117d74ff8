#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "print/canvas.h"
#include "print/document.h"

// What drawing reads of the settings: the font and spacing tables, the vertical position, the reordering switch and
// the barcode settings. The settings tables implement it over the store; `DefaultRenderSettings` holds the defaults.

namespace tarv::print {

/// A font's spacing in twips; 0 = the font's own metrics.
struct Spacing {
    int32_t char_width = 0;
    int32_t line_height = 0;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

class RenderSettings {
public:
    virtual ~RenderSettings() = default;

    /// The font table's entry, sizes in twips.
    virtual const LogFont& font(int32_t number) const = 0;
    virtual Spacing spacing(int32_t number) const = 0;
    /// Twips added to the vertical position of everything drawn.
    virtual int32_t top_margin() const = 0;
    /// Whether right-to-left text may be reordered, by the device's value under "Settings\<device>" when that is
    /// set, else the general one; `device_value` tells which was in force.
    virtual bool load_reordering(std::u16string_view device_name, bool& device_value) = 0;
    /// The `Barcode` (1D) and `2D-Barcode` switches.
    virtual bool barcodes_enabled(bool two_dimensional) const = 0;
    /// `ShowBarcodeText` under "BarcodeText" for a type's name; none when not stored.
    virtual std::optional<bool> show_barcode_text(std::u16string_view type_name) = 0;
    /// `BarcodeMinAspectRatio` for a type's name, in tenths; 1 when not stored.
    virtual int32_t min_aspect_ratio(std::u16string_view type_name) = 0;
};

/// The default of a font of the font table, in the locale's character set.
LogFont DefaultFont(int32_t number, uint8_t charset);
Spacing DefaultSpacing(int32_t number);
/// The description of a font number that the program shows.
std::u16string FontDescription(int32_t number);

/// The defaults of every table, with nothing stored.
class DefaultRenderSettings : public RenderSettings {
public:
    explicit DefaultRenderSettings(uint8_t charset = kDefaultCharset);

    const LogFont& font(int32_t number) const override { return fonts[clamp_font(number)]; }
    Spacing spacing(int32_t number) const override { return spacings[clamp_font(number)]; }
    int32_t top_margin() const override { return top; }
    bool load_reordering(std::u16string_view device_name, bool& device_value) override;
    bool barcodes_enabled(bool two_dimensional) const override { return two_dimensional ? enable_2d : enable_1d; }
    std::optional<bool> show_barcode_text(std::u16string_view type_name) override;
    int32_t min_aspect_ratio(std::u16string_view type_name) override;

    std::array<LogFont, kFontCount> fonts;
    std::array<Spacing, kFontCount> spacings;
    int32_t top = 0;
    int32_t allow_reordering = 2;  // 2 = unset
    bool enable_1d = true;
    bool enable_2d = true;
    std::optional<bool> show_text;
    int32_t aspect_ratio = 1;

    static int32_t clamp_font(int32_t number) { return number >= 0 && number < kFontCount ? number : 1; }
};

}  // namespace tarv::print
