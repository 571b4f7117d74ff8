#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "print/settings_tables.h"

// What the small settings dialogs show and read, apart from their widgets: the bin list, the barcode aspect ratio,
// the vertical position and the font spacing, each as the dialog's fields hold it. Sizes are twips.

namespace tarv::print {

/// "%u.%0*u%s": whole units, a rounded fraction of `digits` digits, and the unit.
std::string decimal_text(uint32_t whole, int digits, uint32_t fraction, std::string_view unit);
/// Twips as inches with five places, as "11.33889 in".
std::string inches_text(int32_t twips);

/// One of the printer's paper sources.
struct PaperBin {
    std::u16string name;
    int32_t number;
};

/// The name shown selected for `source`: the last bin of that number; empty when none has it.
std::u16string selected_bin(std::span<const PaperBin> bins, int32_t source);
/// The source of the chosen name: the last bin of that name; `source` when none has it.
int32_t chosen_bin(std::span<const PaperBin> bins, std::u16string_view name, int32_t source);

inline constexpr double kLeastAspectRatio = 0.1;
inline constexpr double kGreatestAspectRatio = 100;

/// The barcode ratio dialog's field and value.
class AspectRatioField {
public:
    explicit AspectRatioField(double ratio);

    double ratio() const { return ratio_; }
    const std::string& text() const { return text_; }
    /// The text as typed: a number other than 0 becomes the ratio, within its range; the text stays as typed.
    void edited(std::string_view text);
    /// One step of the spinner is a tenth.
    void spun(int delta);
    /// The ratio that OK takes, or none when the field does not hold one in range.
    std::optional<double> confirmed() const;

private:
    double ratio_;
    std::string text_;
};

/// The position dialog's fields.
class PositionFields {
public:
    PositionFields(const Position& position, int32_t legacy_margin, int32_t printable_height);

    const Position& position() const { return position_; }
    const std::string& margin_text() const { return margin_text_; }
    const std::string& height_text() const { return height_text_; }
    /// The margin can be edited only outside legacy mode.
    bool margin_editable() const { return !position_.legacy; }

    void set_legacy(bool legacy);
    /// The field as it stands, read as inches when it loses the focus or when OK is pressed.
    void margin_edited(std::string_view text);
    /// One twip a step.
    void spun(int delta);

private:
    void refresh();

    Position position_;
    int32_t legacy_margin_;
    std::string margin_text_;
    std::string height_text_;
};

/// The spacing dialog's values and texts. Character width and line height stay within 1 to 1440 twips.
class SpacingFields {
public:
    enum class Field { kCharWidth, kCharsPerInch, kCharsPerLine, kLineHeight, kLinesPerInch, kLinesPerPage };

    SpacingFields(int32_t char_width, int32_t line_height, int32_t printable_width, int32_t printable_height);

    int32_t char_width() const { return char_width_; }
    int32_t line_height() const { return line_height_; }
    std::string text(Field field) const;
    std::string printable_width_text() const { return inches_text(printable_width_); }
    std::string printable_height_text() const { return inches_text(printable_height_); }

    /// The field as typed, when it loses the focus; true when a value changed.
    bool edited(Field field, std::string_view text);
    /// A spinner's step: a size grows with it, a count per inch, line or page shrinks the size.
    bool spun(Field field, int delta);
    void set_char_width(int32_t twips) { char_width_ = clamped(twips); }
    void set_line_height(int32_t twips) { line_height_ = clamped(twips); }

    static int32_t clamped(int64_t twips);

private:
    int32_t& size_of(Field field);
    int32_t total_of(Field field) const;

    int32_t char_width_;
    int32_t line_height_;
    int32_t printable_width_;
    int32_t printable_height_;
};

}  // namespace tarv::print
