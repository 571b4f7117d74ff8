#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/barcodes.h"
#include "print/canvas.h"
#include "print/document.h"
#include "print/fonts.h"
#include "print/messages.h"
#include "print/render_settings.h"

// Draws the pages of a document on a canvas, and serves the view as its hit tester: given a point, it finds the
// font or barcode under it instead of drawing. Positions are twips, turned into device units at each output with the
// canvas's resolution.

namespace tarv::print {

/// What lies under a hit point.
struct HitResult {
    int32_t font = -1;
    bool barcode = false;
    std::u16string barcode_type;        // the barcode's type name
    bool barcode_aspect_ratio = false;  // the barcode has a minimum aspect ratio setting
};

/// The colour of a colour number, complemented when it equals the background: 7 - n for 0-7, black for 8 and 9.
Colour colour_of(int32_t number, Colour background);

class PageRenderer {
public:
    PageRenderer(const CPrenvoDoc& document, RenderSettings& settings, FontVariants& fonts, Barcodes* barcodes,
                 MessageSink& messages);

    /// The printable width of the page, twips: the cell width of a font with characters per line.
    void set_printable_width(int32_t twips) { printable_width_ = twips; }
    int32_t printable_width() const { return printable_width_; }

    /// Draws (or, with a hit point, hit-tests) the lines of `page` with the printable origin at `origin` and only
    /// the lines that meet the clip's top and bottom (device units). Returns 1 on a hit, else 0; a page without
    /// lines draws nothing.
    int RenderPage(CQzwPage& page, Canvas& canvas, int32_t default_font, int32_t left_margin, DevicePoint origin,
                   const DeviceRect& clip, std::optional<DevicePoint> hit = std::nullopt);
    /// One line with its top left at (x, y) twips; 0 at its end, 1 on a hit.
    int RenderLine(CQzwLine& line, Canvas& canvas, int32_t x, int32_t y, std::optional<DevicePoint> hit);

    /// The last hit.
    const HitResult& hit() const { return hit_; }
    /// Set by every RenderPage.
    bool reordering_allowed() const { return reordering_allowed_; }
    bool device_reordering() const { return device_reordering_; }

    int32_t CellWidthOf(int32_t font, bool* fixed = nullptr);
    int32_t LineHeightOf(int32_t font);

    /// Font numbers, attribute masks and colours of the line's selected variant.
    struct Selected {
        const CanvasFont* font = nullptr;
        int32_t line_height = 0;
        int32_t cell_width = 0;
        bool fixed = false;
    };
    Selected SelectFontVariant(Canvas& canvas, int32_t font, int32_t attributes);

private:
    const CPrenvoDoc& document_;
    RenderSettings& settings_;
    FontVariants& fonts_;
    Barcodes* barcodes_;
    MessageSink& messages_;
    int32_t printable_width_ = 11900;
    bool reordering_allowed_ = false;
    bool device_reordering_ = false;
    HitResult hit_;
};

/// The one text output: at (x, y) twips; with `fixed`, each character placed at its cells × cell width.
void TextOutCells(Canvas& canvas, int32_t x, int32_t y, int32_t cell_width, bool fixed, std::u16string_view text,
                  bool reordering_allowed, Colour colour);
/// The advance of each UTF-16 unit in device units, so that rounding never drifts from the cells.
std::vector<int32_t> BuildCellAdvances(std::u16string_view text, int32_t x, int32_t cell_width, int32_t dpi_x,
                                       bool multibyte_locale);

}  // namespace tarv::print
