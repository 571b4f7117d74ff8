#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "print/canvas.h"
#include "print/render_settings.h"

// Barcodes of a document, made by the barcode kit (zint). A catalogue maps each type number (1-1000 one-dimensional,
// 1001-2000 two-dimensional) to the kit's symbology and options; the kit's vector output becomes a picture that the
// canvas plays at the barcode's place. Sizes are twips here and hundredths of a millimetre for the kit.

namespace tarv::print {

// Flags of a barcode sequence.
inline constexpr int32_t kBarcodeShowText = 0x20;
inline constexpr int32_t kBarcodeKitWidth = 0x100;  // the width comes from the kit, no minimum aspect ratio
inline constexpr int32_t kBarcodeCheckDigit = 0x40;
inline constexpr int32_t kBarcodeShowCheckDigit = 0x80;

inline constexpr int32_t kFirst2dType = 1001;
inline constexpr int32_t kLastBarcodeType = 2000;

constexpr bool is_2d_type(int32_t type) {
    return type >= kFirst2dType && type <= kLastBarcodeType;
}
constexpr bool is_1d_type(int32_t type) {
    return type >= 1 && type < kFirst2dType;
}

/// One barcode as a sequence gives it.
struct BarcodeRequest {
    int32_t type = 0;
    int32_t flags = 0;
    int32_t height_lines = 0;
    std::u16string data;
    int32_t font = 1;
    int32_t line_height = 0;       // of the current font, twips
    int32_t cell_width = 0;        // likewise
    int32_t min_aspect_ratio = 0;  // tenths, for the 2D types that take one (1003, 1007); 0 when none is given
};

/// A prepared barcode: its size in twips (0 = the kit decides) and what the hit tester shows.
struct PreparedBarcode {
    int32_t width = 0;
    int32_t height = 0;
    std::u16string type_name;
    bool has_aspect_ratio = false;  // a 1D barcode whose width follows the minimum aspect ratio, or types 1003, 1007
};

/// A type of the catalogue.
struct BarcodeType {
    int32_t number = 0;
    int32_t symbology = 0;       // the kit's
    int32_t check_option = 0;    // the kit's option 2 for a computed check digit
    int32_t default_width = 0;   // hundredths of a millimetre
    int32_t default_height = 0;  // likewise
    std::string judge;           // the outside reader that decodes it: "zbar", "zxing", or empty
    std::u16string name;         // the kit's
};

class Barcodes {
public:
    /// `catalogue`: the file under lib that gives the types. A file that cannot be read leaves no type known.
    Barcodes(RenderSettings& settings, const std::string& catalogue);

    const BarcodeType* type(int32_t number) const;
    const std::vector<BarcodeType>& types() const { return types_; }

    /// Works out the size before drawing; the text flag takes the type's `ShowBarcodeText` setting.
    PreparedBarcode prepare(BarcodeRequest& request);
    /// Completes width and height (twips) and, when `draw`, draws the picture with its top left at (x, y) twips.
    /// A kit failure is logged once per type and nothing is drawn; false then.
    bool DrawBarcode(const BarcodeRequest& request, const LogFont& font, Canvas& canvas, int32_t x, int32_t y,
                     int32_t& width, int32_t& height, bool draw, bool right_to_left);

    /// The picture of a barcode, or the kit's error text.
    struct Made {
        std::optional<Picture> picture;
        std::string error;
        int32_t width = 0;  // hundredths of a millimetre
        int32_t height = 0;
    };
    Made make(const BarcodeRequest& request, const LogFont* font, int32_t width, int32_t height);

    /// The types whose failure has been logged.
    const std::set<int32_t>& reported() const { return reported_; }

private:
    RenderSettings& settings_;
    std::vector<BarcodeType> types_;
    std::set<int32_t> reported_;
};

/// Twips to hundredths of a millimetre, and back; whole millimetres to twips.
int32_t twips_to_hundredths(int32_t twips);
int32_t hundredths_to_twips(int32_t hundredths);
int32_t millimetres_to_twips(int32_t millimetres);

}  // namespace tarv::print
