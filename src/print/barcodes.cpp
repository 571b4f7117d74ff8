/*
 * Turns barcode requests into pictures with the zint library and draws them on a canvas. The
 * constructor reads the types from a catalogue file, and prepare settles size, text and aspect
 * ratio. DrawBarcode has make encode the data, copy the library's vector drawing into a Picture
 * and work out its size in hundredths of a millimetre; it then draws that picture in a rectangle
 * given in twips. prepare writes the settings into the request that make reads, so it has to run
 * first for them to take effect.
 */
#include "print/barcodes.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "env/log/log.h"
#include "print/messages.h"

namespace tarv::print {

namespace {

// The options of a barcode sequence's flags.
constexpr int32_t kFlag1dTransparent = 0x02;
constexpr int32_t kFlag2dTransparent = 0x01;
constexpr int32_t kFlag2dAztecMenu = 0x04;  // a reader's programming symbol
constexpr int32_t kFlag2dGs1 = 0x10;
constexpr int32_t kFlag2dTruncate = 0x20;
constexpr int32_t kDefaultModule = 30;     // hundredths of a millimetre, for a 2D type without its own x unit
constexpr int32_t kDefaultRowHeight = 90;  // likewise, a stacked symbol's rows without a y unit
constexpr int32_t kDefault1dModule = 33;
// make divides by this to get modules: 200 units are 100 modules, and at 30 hundredths each they
// measure 3000, or 30 mm.
constexpr float kVectorUnitsPerModule = 2.0f;

constexpr int64_t kMaxTwips = 1 << 28;  // 4 km

constexpr int32_t kPdf417 = BARCODE_PDF417;
constexpr int32_t kMicroPdf417 = BARCODE_MICROPDF417;

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

std::u16string kit_name(int32_t symbology) {
    char name[32] = {};
    if (ZBarcode_BarcodeName(symbology, name) != 0) return {};
    return from_utf8(name);
}

// Copies the library's linked lists, so the picture outlives the symbol. Shapes are appended kind
// by kind, with the text last.
Picture picture_of(const zint_vector& vector) {
    Picture picture{.width = vector.width, .height = vector.height};
    for (const zint_vector_rect* r = vector.rectangles; r != nullptr; r = r->next)
        picture.shapes.push_back({.kind = PictureShape::Kind::kRectangle,
                                  .x = r->x,
                                  .y = r->y,
                                  .width = r->width,
                                  .height = r->height,
                                  .white = r->colour == 8});
    for (const zint_vector_hexagon* h = vector.hexagons; h != nullptr; h = h->next)
        picture.shapes.push_back(
            {.kind = PictureShape::Kind::kHexagon, .x = h->x, .y = h->y, .width = h->diameter, .height = h->diameter});
    for (const zint_vector_circle* c = vector.circles; c != nullptr; c = c->next) {
        PictureShape shape{.kind = PictureShape::Kind::kCircle,
                           .x = c->x,
                           .y = c->y,
                           .width = c->diameter,
                           .height = c->diameter,
                           .white = c->colour != 0};
        // A circle with a line width is a ring whose diameter runs along the middle of the line:
        // diameter 10 and width 2 give an outer diameter of 12 and an inner one of 8.
        if (c->width > 0) {
            shape.width = c->diameter + c->width;
            shape.height = shape.width;
            shape.inner = c->diameter - c->width;
        }
        picture.shapes.push_back(shape);
    }
    for (const zint_vector_string* s = vector.strings; s != nullptr; s = s->next) {
        // The max keeps a negative length from turning into a huge size.
        const std::string text(reinterpret_cast<const char*>(s->text), static_cast<size_t>(std::max(s->length, 0)));
        picture.shapes.push_back({.kind = PictureShape::Kind::kText,
                                  .x = s->x,
                                  .y = s->y,
                                  .width = s->width,
                                  .text = from_utf8(text),
                                  .font_size = s->fsize,
                                  .alignment = s->halign});
    }
    return picture;
}

/// Symbols of rows of bars, whose rows may be made higher.
bool is_stacked(int32_t symbology) {
    return symbology == BARCODE_PDF417 || symbology == BARCODE_PDF417COMP || symbology == BARCODE_MICROPDF417 ||
           symbology == BARCODE_CODE16K || symbology == BARCODE_CODE49;
}

void set_1d_options(zint_symbol& symbol, const BarcodeType& type, int32_t flags) {
    symbol.show_hrt = (flags & kBarcodeShowText) ? 1 : 0;
    // Either flag asks for the check digit; a check option of 0 in the catalogue leaves the
    // library's default.
    if ((flags & (kBarcodeCheckDigit | 0x01)) && type.check_option != 0) symbol.option_2 = type.check_option;
    if (flags & 0x04) symbol.output_options |= BARCODE_QUIET_ZONES;
    if (flags & 0x08) {
        // Draws bars along the top and bottom, two modules thick.
        symbol.output_options |= BARCODE_BIND;
        symbol.border_width = 2;
    }
}

/// `columns`: the data columns of a stacked symbol, 0 for those of the flags.
void set_2d_options(zint_symbol& symbol, int32_t flags, int32_t columns) {
    // The flags pack numbers beside single bits: mode in bits 6 to 9, level in 10 to 15, columns
    // in 28 to 31. 0x800 is thus level 2. The flags are signed, so the masks also cut off the
    // copies of the sign bit that a right shift brings in.
    const int32_t mode = (flags >> 6) & 0xF;
    const int32_t level = (flags >> 10) & 0x3F;
    if (columns == 0) columns = (flags >> 28) & 0xF;
    switch (symbol.symbology) {
        case BARCODE_AZTEC:
            if (flags & kFlag2dAztecMenu) symbol.output_options |= READER_INIT;
            [[fallthrough]];
        case BARCODE_QRCODE:
        case BARCODE_MICROQR:
            // A level outside the range leaves option_1 alone, so the library chooses.
            if (level >= 1 && level <= 4) symbol.option_1 = level;
            break;
        case kPdf417:
        case kMicroPdf417:
            if (symbol.symbology == kPdf417 && level >= 0 && level <= 8 && level != 0) symbol.option_1 = level;
            if (columns != 0) symbol.option_2 = columns;
            // Changes the symbology itself. Code that runs after this, such as is_stacked and
            // max_columns, therefore has to know BARCODE_PDF417COMP too.
            if ((flags & kFlag2dTruncate) && symbol.symbology == kPdf417) symbol.symbology = BARCODE_PDF417COMP;
            break;
        case BARCODE_MAXICODE:
            if (mode >= 2 && mode <= 6) symbol.option_1 = mode;
            break;
        case BARCODE_DATAMATRIX:
            // Replaces the UNICODE_MODE that encode has set.
            if (flags & kFlag2dGs1) symbol.input_mode = GS1_MODE;
            break;
        default: break;
    }
}

/// A size held within what twips can say; a sequence may ask for any height.
int32_t saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxTwips, kMaxTwips));
}

}  // namespace

// 1440 twips, an inch, give 2540. The fraction is cut off: 1 twip is 1.76 hundredths and gives 1.
int32_t twips_to_hundredths(int32_t twips) {
    return static_cast<int32_t>(static_cast<float>(twips) * 100.0f * 25.4f / 1440.0f);
}

// The product is taken in 64 bits because it outgrows 32 from 149131 hundredths on. The 127 is far
// below half the divisor, so results are in effect cut off: 100 hundredths are 56.69 twips and
// give 56.
int32_t hundredths_to_twips(int32_t hundredths) {
    return static_cast<int32_t>((static_cast<int64_t>(hundredths) * 14400 + 127) / 25400);
}

// Here 127 is half the divisor, so the result is rounded to the nearest twip: 1 mm gives 57, where
// hundredths_to_twips(100) gives 56.
int32_t millimetres_to_twips(int32_t millimetres) {
    return static_cast<int32_t>((static_cast<int64_t>(millimetres) * 14400 + 127) / 254);
}

// A catalogue that cannot be opened leaves types_ empty, and make then reports each type as
// unknown.
Barcodes::Barcodes(RenderSettings& settings, const std::string& catalogue) : settings_(settings) {
    std::ifstream file(catalogue);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        BarcodeType type;
        std::string judge;
        // A line with a missing or non-numeric field is skipped; words after the sixth field are
        // ignored.
        if (!(fields >> type.number >> type.symbology >> type.check_option >> type.default_width >>
              type.default_height >> judge))
            continue;
        // Drops symbologies that the installed library does not offer, so an entry of types_ can
        // be passed to it as it is.
        if (ZBarcode_ValidID(type.symbology) == 0) continue;
        type.judge = judge == "-" ? "" : judge;
        type.name = kit_name(type.symbology);
        types_.push_back(std::move(type));
    }
}

// The first entry wins when a number occurs twice. The pointer leads into types_ and lasts as long
// as that vector is unchanged.
const BarcodeType* Barcodes::type(int32_t number) const {
    for (const BarcodeType& type : types_) {
        if (type.number == number) return &type;
    }
    return nullptr;
}

PreparedBarcode Barcodes::prepare(BarcodeRequest& request) {
    PreparedBarcode prepared;
    // Multiplied in 64 bits and then held within kMaxTwips, so a huge line count cannot overflow.
    prepared.height = saturated(int64_t{request.height_lines} * request.line_height);
    const BarcodeType* type = this->type(request.type);
    if (type != nullptr) prepared.type_name = type->name;
    if (is_2d_type(request.type)) {
        if (request.type == 1003 || request.type == 1007) {
            request.min_aspect_ratio = settings_.min_aspect_ratio(prepared.type_name);
            prepared.has_aspect_ratio = true;
        }
        return prepared;
    }
    const bool flag_text = request.flags & kBarcodeShowText;
    // A setting for this type overrides the flag; without one the flag stands. The outcome goes
    // back into the request, where set_1d_options reads it.
    const bool show_text = settings_.show_barcode_text(prepared.type_name).value_or(flag_text);
    request.flags = show_text ? (request.flags | kBarcodeShowText) : (request.flags & ~kBarcodeShowText);
    const int32_t default_width = type != nullptr ? type->default_width : 0;
    const int32_t default_height = type != nullptr ? type->default_height : 0;
    // The catalogue gives hundredths of a millimetre, cut here to whole millimetres: 1300 and 1350
    // both become 13 mm, or 737 twips.
    if (request.height_lines < 1 && default_height > 0) prepared.height = millimetres_to_twips(default_height / 100);
    // The catalogue's width is taken as it is, before any aspect ratio is applied.
    if (request.flags & kBarcodeKitWidth) {
        prepared.width = millimetres_to_twips(default_width / 100);
        return prepared;
    }
    // Estimates the width from the text: 12 characters and the 8 extra ones at a cell width of 120
    // make 2400. The ratio is in tenths, so 30 with a height of 1000 raises that to 3000.
    prepared.width = (static_cast<int32_t>(request.data.size()) + 8) * request.cell_width;
    if (prepared.width > 0)
        prepared.width =
            std::max(prepared.width, prepared.height * settings_.min_aspect_ratio(prepared.type_name) / 10);
    prepared.has_aspect_ratio = true;
    return prepared;
}

namespace {

/// The x unit of a 2D barcode's flags, in hundredths of a millimetre.
int32_t x_unit(int32_t flags) {
    const int32_t unit = (flags >> 16) & 0xFF;
    return unit != 0 ? unit : kDefaultModule;
}

/// A symbol that the kit has encoded and laid out, or the kit's error.
struct Encoding {
    Symbol symbol;
    std::string error;
};

std::string kit_error(const zint_symbol& symbol) {
    return symbol.errtxt[0] != '\0' ? symbol.errtxt : "the barcode kit made no picture";
}

// Returns either a symbol whose vector is present or a null symbol with an error text; callers
// test the symbol before they use its vector.
Encoding encode(const BarcodeType& type, const BarcodeRequest& request, int32_t columns) {
    Encoding encoding{Symbol(ZBarcode_Create()), {}};
    zint_symbol* symbol = encoding.symbol.get();
    if (symbol == nullptr) return {nullptr, "Out of memory"};
    symbol->symbology = type.symbology;
    symbol->input_mode = UNICODE_MODE;
    const bool two_dimensional = is_2d_type(request.type);
    if (two_dimensional)
        set_2d_options(*symbol, request.flags, columns);
    else
        set_1d_options(*symbol, type, request.flags);
    const std::string data = to_utf8(request.data);
    const int result = ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                                         static_cast<int>(data.size()), 0);
    // Results below ZINT_ERROR are warnings, and the symbol is still usable.
    if (result >= ZINT_ERROR || symbol->vector == nullptr) return {nullptr, kit_error(*symbol)};
    // A stacked symbol's rows are as high as the y unit: a multiple of the x unit, else 0.9 mm.
    if (two_dimensional && is_stacked(symbol->symbology) && symbol->rows > 0) {
        // The number of rows is known only after encoding, so the height is set now and the symbol
        // laid out a second time. With 20 rows a multiple of 3 gives 60 modules; without a
        // multiple, an x unit of 30 gives 90 / 30 = 3 as well.
        const int32_t multiple = (request.flags >> 24) & 0xF;
        const float row_height = multiple != 0 ? static_cast<float>(multiple)
                                               : static_cast<float>(kDefaultRowHeight) / x_unit(request.flags);
        symbol->height = static_cast<float>(symbol->rows) * row_height;
        if (ZBarcode_Buffer_Vector(symbol, 0) >= ZINT_ERROR || symbol->vector == nullptr)
            return {nullptr, kit_error(*symbol)};
    }
    return encoding;
}

// A symbol without height counts as ratio 0, which avoids dividing by zero.
float aspect_of(const Encoding& encoding) {
    const zint_vector& vector = *encoding.symbol->vector;
    return vector.height > 0 ? vector.width / vector.height : 0;
}

/// The most data columns that the kit's PDF417 and MicroPDF417 take; 0 for a symbol without columns.
int32_t max_columns(int32_t symbology) {
    if (symbology == BARCODE_PDF417 || symbology == BARCODE_PDF417COMP) return 30;
    if (symbology == BARCODE_MICROPDF417) return 4;
    return 0;
}

/// The kit has no minimum aspect ratio: a symbol narrower than the ratio is laid out again with more columns, the
/// fewest that reach it, else the most it takes. Columns that the flags give stay.
Encoding widened(const BarcodeType& type, const BarcodeRequest& request, Encoding made) {
    const int32_t most = max_columns(made.symbol->symbology);
    // The ratio is in tenths: 25 stands for 2.5 times as wide as high.
    const float least = static_cast<float>(request.min_aspect_ratio) / 10;
    if (most == 0 || ((request.flags >> 28) & 0xF) != 0 || aspect_of(made) >= least) return made;
    for (int32_t columns = 1; columns <= most; ++columns) {
        Encoding wider = encode(type, request, columns);
        // A column count that the data does not fit fails to encode and is passed over, as is one
        // that makes the symbol no wider. `made` thus holds the widest symbol so far.
        if (!wider.symbol || aspect_of(wider) <= aspect_of(made)) continue;
        made = std::move(wider);
        if (aspect_of(made) >= least) break;
    }
    return made;
}

}  // namespace

// `width` and `height` are in hundredths of a millimetre; 0 asks for the symbol's natural size.
// They affect just the reported size, while the shapes stay in the library's units.
Barcodes::Made Barcodes::make(const BarcodeRequest& request, const LogFont* font, int32_t width, int32_t height) {
    Made made;
    const BarcodeType* type = this->type(request.type);
    if (type == nullptr) {
        made.error = "Barcode type not known to the barcode kit";
        return made;
    }
    Encoding encoding = encode(*type, request, 0);
    if (!encoding.symbol) {
        made.error = std::move(encoding.error);
        return made;
    }
    const bool two_dimensional = is_2d_type(request.type);
    if (two_dimensional && request.min_aspect_ratio > 0) encoding = widened(*type, request, std::move(encoding));
    const zint_vector& vector = *encoding.symbol->vector;
    made.picture = picture_of(vector);
    // Unless the sequence asks for a transparent background, the symbol stands on one of its own.
    const int32_t transparent = two_dimensional ? kFlag2dTransparent : kFlag1dTransparent;
    if (!(request.flags & transparent))
        made.picture->shapes.insert(
            made.picture->shapes.begin(),
            {.kind = PictureShape::Kind::kRectangle, .width = vector.width, .height = vector.height, .white = true});
    if (font != nullptr) made.picture->font_face = font->face;
    const int32_t module = two_dimensional ? x_unit(request.flags) : kDefault1dModule;
    const float modules_wide = vector.width / kVectorUnitsPerModule;
    const float modules_high = vector.height / kVectorUnitsPerModule;
    // A 1D symbol of 190 units is 95 modules, and at 33 hundredths each 3135 wide.
    made.width = width > 0 ? width : static_cast<int32_t>(std::lround(modules_wide * static_cast<float>(module)));
    made.height = height > 0 ? height : static_cast<int32_t>(std::lround(modules_high * static_cast<float>(module)));
    return made;
}

// `width` and `height` are in twips; a value below 1 is replaced by the computed size, also when
// `draw` is false, so a caller can measure first.
bool Barcodes::DrawBarcode(const BarcodeRequest& request, const LogFont& font, Canvas& canvas, int32_t x, int32_t y,
                           int32_t& width, int32_t& height, bool draw, bool right_to_left) {
    Made made;
    if (is_2d_type(request.type)) {
        made = make(request, nullptr, 0, 0);
        if (made.picture) {
            // The height is settled first because the width follows from it: a picture of 3000 by
            // 1500 at a height of 1000 twips becomes 2000 wide.
            if (height < 1) height = hundredths_to_twips(made.height);
            if (width < 1)
                width = made.height != 0 ? saturated(static_cast<int64_t>(height) * made.width / made.height)
                                         : hundredths_to_twips(made.width);
        }
    } else {
        LogFont points = font;
        // From twips to whole points, rounded: 240 gives 12 and 250 gives 13.
        points.height = (points.height + 10) / 20;
        points.width = 0;
        // A negative size counts by its amount and comes back positive: -1440 twips become 2540
        // hundredths and then 1440 twips.
        made = make(request, &points, std::abs(twips_to_hundredths(width)), std::abs(twips_to_hundredths(height)));
        if (made.picture) {
            if (height < 1) height = hundredths_to_twips(made.height);
            if (width < 1) width = hundredths_to_twips(made.width);
        }
    }
    if (!made.picture) {
        // insert reports true the first time a type is added, so later failures of that type
        // return false without a log entry.
        if (reported_.insert(request.type).second) {
            const BarcodeType* type = this->type(request.type);
            const std::string name = type != nullptr ? to_utf8(type->name) : std::string();
            log_mesg(kLogArea, 0, "The picture for barcode type %d (%s) could not be generated. The error is: %s",
                     request.type, name.c_str(), made.error.c_str());
        }
        return false;
    }
    if (!draw) return true;
    const Resolution r = canvas.resolution();
    const DeviceRect rect{twips_to_device(x, r.x), twips_to_device(y, r.y),
                          twips_to_device(saturated(int64_t{x} + width), r.x),
                          twips_to_device(saturated(int64_t{y} + height), r.y)};
    const bool mirrored = canvas.right_to_left();
    // Outside a preview, a right-to-left canvas is switched to left-to-right for the picture
    // alone; its earlier direction is put back right after.
    const bool unmirror = right_to_left && !canvas.is_preview();
    if (unmirror) canvas.set_right_to_left(false);
    canvas.draw_picture(*made.picture, rect);
    if (unmirror) canvas.set_right_to_left(mirrored);
    return true;
}

}  // namespace tarv::print
