/*
 * Supplies the built-in font and spacing tables and the settings used when nothing is stored. The
 * constructor fills both tables by calling DefaultFont and DefaultSpacing for every font number.
 * Afterwards the virtual methods read the public members, so changing a member changes what they
 * return.
 */
#include "print/render_settings.h"

#include <string>

namespace tarv::print {

namespace {

struct FontDefault {
    int32_t height;
    int32_t width;
    uint8_t pitch_and_family;
};

constexpr FontDefault kFirstFontDefaults[] = {
    {-288, 144, kFixedPitch}, {-288, 144, kFixedPitch}, {-168, 84, kFixedPitch}, {-240, 120, kFixedPitch}};
constexpr FontDefault kOtherFontDefault = {-240, 120, 0};

// In twips, 1440 to the inch: 144 by 288 gives 10 characters and 5 lines per inch, and a width of
// 84 gives 17.14 characters.
constexpr Spacing kFirstSpacingDefaults[] = {{144, 288}, {144, 240}, {84, 240}, {120, 240}};

constexpr std::u16string_view kFontDescriptions[] = {
    u"fixed spacing, 10 CPI, 5 LPI",
    u"old name: large, default: 10 CPI, 6 LPI",
    u"old name: small, default: 17.14 CPI, 6 LPI",
    u"old name: middle, default: 12 CPI, 6 LPI",
    u"old name: dbl_wide",
    u"old name: nlq",
    u"old name: italic",
    u"old name: superscript",
    u"old name: subscript",
};

}  // namespace

LogFont DefaultFont(int32_t number, uint8_t charset) {
    const FontDefault& values = number >= 0 && number < 4 ? kFirstFontDefaults[number] : kOtherFontDefault;
    return LogFont{.height = values.height,
                   .width = values.width,
                   .weight = kWeightNormal,
                   .charset = charset,
                   .pitch_and_family = values.pitch_and_family,
                   .face = u"Courier New"};
}

Spacing DefaultSpacing(int32_t number) {
    return number >= 0 && number < 4 ? kFirstSpacingDefaults[number] : Spacing{};
}

std::u16string FontDescription(int32_t number) {
    if (number >= 0 && number < static_cast<int32_t>(std::size(kFontDescriptions)))
        return std::u16string(kFontDescriptions[number]);
    std::u16string text = u"old name: pfont";
    // The fixed descriptions cover 0 to 8, so 9 becomes pfont1; a negative number also lands here,
    // -1 giving pfont-9.
    for (char c : std::to_string(number - 8)) text += static_cast<char16_t>(c);
    return text;
}

DefaultRenderSettings::DefaultRenderSettings(uint8_t charset) {
    for (int32_t n = 0; n < kFontCount; ++n) {
        fonts[n] = DefaultFont(n, charset);
        spacings[n] = DefaultSpacing(n);
    }
}

bool DefaultRenderSettings::load_reordering(std::u16string_view device_name, bool& device_value) {
    (void)device_name;
    // The device name is not consulted, so the answer is reported as the general one.
    device_value = false;
    // The unset value 2 counts as off, so only an explicit nonzero choice such as 1 allows
    // reordering.
    return allow_reordering != 0 && allow_reordering != 2;
}

std::optional<bool> DefaultRenderSettings::show_barcode_text(std::u16string_view type_name) {
    (void)type_name;
    return show_text;
}

int32_t DefaultRenderSettings::min_aspect_ratio(std::u16string_view type_name) {
    (void)type_name;
    return aspect_ratio;
}

}  // namespace tarv::print
