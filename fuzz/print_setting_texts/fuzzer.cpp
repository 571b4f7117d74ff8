// The input is a stored setting text, as a user or another program may have left it in the registry, and what a
// user types into the position and spacing dialogs. Its first byte chooses the reader.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "print/dialog_values.h"
#include "print/settings_tables.h"

// Feeds one text to one of four readers and aborts when a result breaks its limits or does not
// survive being written and read again. The first byte modulo 4 picks fonts, spacings, positions
// with aspect ratios, or the linked spacing fields. No state is kept between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::print;
    // The selector byte must exist; an input of one byte is still useful, as it gives the reader
    // an empty text.
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            LogFont font = DefaultFont(3, kDefaultCharset);
            read_font_text(text, kDefaultCharset, font);
            if (font.face.size() > kFaceNameUnits) std::abort();
            LogFont again = DefaultFont(3, kDefaultCharset);
            read_font_text(font_text(font, kDefaultCharset), kDefaultCharset, again);
            // Only the height is compared, and only when the face is neither empty nor contains a
            // comma; other fonts just have to be read without a crash.
            if (!font.face.empty() && font.face.find(u',') == std::u16string::npos && again.height != font.height)
                std::abort();
            break;
        }
        case 1: {
            Spacing spacing = DefaultSpacing(2);
            read_spacing_text(text, spacing);
            // This starts from a plain Spacing, not from DefaultSpacing(2), so a value that
            // spacing_text failed to write would not be filled in by the same defaults.
            Spacing again;
            read_spacing_text(spacing_text(spacing), again);
            if (again != spacing) std::abort();
            break;
        }
        case 2: {
            const auto position = read_position_text(text);
            PositionFields fields(position.value_or(Position{}), 484, 16328);
            fields.margin_edited(text);
            AspectRatioField ratio(1);
            ratio.edited(text);
            if (ratio.ratio() < kLeastAspectRatio || ratio.ratio() > kGreatestAspectRatio) std::abort();
            break;
        }
        default: {
            // One object takes all six edits, so each edit starts from what the earlier ones left,
            // and both sizes must stay within 1 to 1440 after every step.
            SpacingFields fields(144, 240, 11900, 16328);
            for (const auto field : {SpacingFields::Field::kCharWidth, SpacingFields::Field::kCharsPerInch,
                                     SpacingFields::Field::kCharsPerLine, SpacingFields::Field::kLineHeight,
                                     SpacingFields::Field::kLinesPerInch, SpacingFields::Field::kLinesPerPage}) {
                fields.edited(field, text);
                if (fields.char_width() < 1 || fields.char_width() > 1440 || fields.line_height() < 1 ||
                    fields.line_height() > 1440)
                    std::abort();
                std::ignore = fields.text(field);
            }
            break;
        }
    }
    return 0;
}
