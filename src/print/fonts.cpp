/*
 * Makes and caches the fonts that text is measured and drawn with, and maps code pages to Windows
 * character sets. A request for a variant or a measurement creates what is missing at the
 * printer's resolution. Measurements come from that printer font in both modes; in screen mode a
 * second font that imitates it is the one kept. A change of mode or printer, or of the screen
 * resolution in screen mode, empties the cache, because its entries depend on them.
 */
#include "print/fonts.h"

#include <charconv>
#include <cstdlib>

namespace tarv::print {

namespace {

struct CodePageCharset {
    uint32_t code_page;
    uint8_t charset;
};

constexpr CodePageCharset kCharsets[] = {
    {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},
    {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {1361, 130},
};

}  // namespace

uint8_t charset_of_code_page(uint32_t code_page) {
    for (const CodePageCharset& entry : kCharsets) {
        if (entry.code_page == code_page) return entry.charset;
    }
    return kDefaultCharset;
}

uint8_t charset_of_converter(std::string_view converter_name) {
    if (!converter_name.starts_with("CP")) return kDefaultCharset;
    uint32_t code_page = 0;
    const char* end = converter_name.data() + converter_name.size();
    const auto [stop, error] = std::from_chars(converter_name.data() + 2, end, code_page);
    // Covers a name without digits and a number beyond 32 bits. Text after the digits is ignored,
    // so "CP932x" still gives 128.
    if (error != std::errc() || stop == converter_name.data() + 2) return kDefaultCharset;
    return charset_of_code_page(code_page);
}

FontVariants::FontVariants(const RenderSettings& settings, FontMaker& printer, Resolution printer_resolution,
                           Resolution screen_resolution)
    : settings_(settings),
      printer_(&printer),
      printer_resolution_(printer_resolution),
      screen_resolution_(screen_resolution) {}

void FontVariants::set_printer_mode(bool printer_mode) {
    if (printer_mode == printer_mode_) return;
    printer_mode_ = printer_mode;
    delete_all();
}

void FontVariants::set_printer(FontMaker& printer, Resolution resolution) {
    printer_ = &printer;
    printer_resolution_ = resolution;
    delete_all();
}

void FontVariants::set_screen_resolution(Resolution resolution) {
    screen_resolution_ = resolution;
    // Printer fonts do not depend on the screen, and a later switch to screen mode deletes them,
    // so the new resolution takes effect then.
    if (!printer_mode_) delete_all();
}

const CanvasFont& FontVariants::variant(int32_t font, int32_t attributes) {
    font = DefaultRenderSettings::clamp_font(font);
    const int32_t index = variant_index(attributes);
    // The reference returned is good only until the variant is deleted, as a change of mode or
    // printer does.
    if (!variants_[index][font]) CreateFontVariant(font, attributes);
    return *variants_[index][font];
}

const MeasuredFont& FontVariants::measured(int32_t font) {
    font = DefaultRenderSettings::clamp_font(font);
    if (!measured_[font]) CreateFontVariant(font, 0);
    return *measured_[font];
}

void FontVariants::CreateFontVariant(int32_t font, int32_t attributes) {
    const int32_t index = variant_index(attributes);
    LogFont record = settings_.font(font);
    // 1440 twips make an inch: a height of 240 at 600 dots per inch becomes 100.
    record.width = mul_div(record.width, printer_resolution_.x, 1440);
    record.height = mul_div(record.height, printer_resolution_.y, 1440);
    if (attributes & kAttributeBold) record.weight = kWeightBold;
    if (attributes & kAttributeUnderline) record.underline = 1;
    variants_[index][font].reset();
    std::unique_ptr<CanvasFont> made = printer_->make_font(record, printer_resolution_);
    if (index == 0) {
        const TextMetrics metrics = made->metrics();
        measured_[font] = MeasuredFont{
            .average_width = mul_div(metrics.average_width, 1440, printer_resolution_.x),
            .line_height = mul_div(metrics.height + metrics.external_leading, 1440, printer_resolution_.y),
            .fixed_pitch = metrics.fixed_pitch,
        };
    } else if (!variants_[0][font]) {
        // A bold or underlined variant brings the normal one with it, and so the measurement; the
        // nested call takes the branch above and goes no deeper.
        CreateFontVariant(font, 0);
    }
    variants_[index][font] = printer_mode_ ? std::move(made) : MatchScreenFont(*made, record);
}

std::unique_ptr<CanvasFont> FontVariants::MatchScreenFont(const CanvasFont& printer_font, LogFont record) {
    const TextMetrics metrics = printer_font.metrics();
    // From here the record describes the font that the printer gave, not the one asked for. A
    // Windows face name holds 31 characters and a terminator.
    record.face = printer_font.face_name().substr(0, 31);
    // A negative height asks for character height without internal leading: 110 less 10 gives
    // -100, which becomes -16 when scaled from 600 to 96 dots per inch.
    record.height = -(metrics.height - metrics.internal_leading);
    record.width = metrics.average_width;
    record.weight = metrics.weight;
    record.italic = metrics.italic;
    record.underline = metrics.underline;
    record.width = mul_div(record.width, screen_resolution_.x, printer_resolution_.x);
    record.height = mul_div(record.height, screen_resolution_.y, printer_resolution_.y);
    std::unique_ptr<CanvasFont> screen = printer_->make_font(record, screen_resolution_);
    const TextMetrics shown = screen->metrics();
    const int32_t character_height = shown.height - shown.internal_leading;
    if (-record.height < character_height) {
        // The face does not go that small: the family's default face may.
        record.face.clear();
        record.pitch_and_family = (record.pitch_and_family & 0xF0) == kFamilyDecorative ? kFamilyDecorative : 0;
        screen = printer_->make_font(record, screen_resolution_);
    }
    return screen;
}

void FontVariants::DeleteFontVariant(int32_t font, int32_t attributes) {
    if (font < 0 || font >= kFontCount) return;
    if (attributes == -1) {
        for (auto& table : variants_) table[font].reset();
        measured_[font].reset();
        return;
    }
    variants_[variant_index(attributes)][font].reset();
    // The measurement goes with the normal variant, so measured() makes both anew.
    if (variant_index(attributes) == 0) measured_[font].reset();
}

void FontVariants::delete_all() {
    for (int32_t font = 0; font < kFontCount; ++font) DeleteFontVariant(font, -1);
}

}  // namespace tarv::print
