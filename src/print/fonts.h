#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "print/canvas.h"
#include "print/render_settings.h"

// The 25 fonts in four variants each (normal, bold, underline, bold underline: attributes & 9), made at the printer's
// resolution and measured there; on screen each is matched by a font of the screen's resolution.

namespace tarv::print {

/// The variant of an attribute mask: 0 normal, 1 bold, 2 underline, 3 bold underline.
constexpr int32_t variant_index(int32_t attributes) {
    return (attributes & kAttributeBold ? 1 : 0) | (attributes & kAttributeUnderline ? 2 : 0);
}

/// A font's metrics from its normal variant, in twips.
struct MeasuredFont {
    int32_t average_width = 0;
    int32_t line_height = 0;  // character height plus external leading
    bool fixed_pitch = false;
};

class FontVariants {
public:
    /// Fonts are measured through `printer` (the printer's context, or the screen's when there is no printer).
    FontVariants(const RenderSettings& settings, FontMaker& printer, Resolution printer_resolution,
                 Resolution screen_resolution);

    /// Printer mode: fonts are made for the printer as they are; screen mode: matched for the screen. A change
    /// deletes every variant.
    void set_printer_mode(bool printer_mode);
    bool printer_mode() const { return printer_mode_; }
    void set_printer(FontMaker& printer, Resolution resolution);
    void set_screen_resolution(Resolution resolution);
    Resolution printer_resolution() const { return printer_resolution_; }
    Resolution screen_resolution() const { return screen_resolution_; }
    /// The resolution of the mode in force.
    Resolution target_resolution() const { return printer_mode_ ? printer_resolution_ : screen_resolution_; }

    /// The variant, made when it does not exist yet.
    const CanvasFont& variant(int32_t font, int32_t attributes);
    const MeasuredFont& measured(int32_t font);

    /// Deletes one variant, or all four of the font with -1.
    void DeleteFontVariant(int32_t font, int32_t attributes);
    void delete_all();

private:
    void CreateFontVariant(int32_t font, int32_t attributes);
    std::unique_ptr<CanvasFont> MatchScreenFont(const CanvasFont& printer_font, LogFont record);

    const RenderSettings& settings_;
    FontMaker* printer_;
    Resolution printer_resolution_;
    Resolution screen_resolution_;
    bool printer_mode_ = true;
    std::array<std::array<std::unique_ptr<CanvasFont>, kFontCount>, 4> variants_;
    std::array<std::optional<MeasuredFont>, kFontCount> measured_;
};

/// The Windows character set of a code page (DEFAULT_CHARSET, 1, for one not listed), and of a converter's name
/// of the form "CP%u".
uint8_t charset_of_code_page(uint32_t code_page);
uint8_t charset_of_converter(std::string_view converter_name);

}  // namespace tarv::print
