#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "text/encoding.h"

// Text measured in the cells of a screen or report. Escape sequences take none. Cells and characters count from 0.

namespace tarv {

/// How wide the characters are that East Asian fonts draw wide and others narrow.
enum class AmbiguousWidth { kByLocale, kNarrow };

int32_t TSSmbs_width(tss_string text, AmbiguousWidth ambiguous = AmbiguousWidth::kByLocale);

inline int32_t TSSmbs_width_default(tss_string text) {
    return TSSmbs_width(text, AmbiguousWidth::kByLocale);
}

inline int32_t TSSmbs_width_narrow_ambiguous(tss_string text) {
    return TSSmbs_width(text, AmbiguousWidth::kNarrow);
}

/// The width of a Unicode code point.
int32_t TSSwc_icu_width(char32_t code_point, AmbiguousWidth ambiguous);

/// The width of a character in the classic store mode.
int32_t TSSwc_width(tss_char c);

/// The width of the first `count` characters; of all when `count` is 0.
int32_t TSSwcs_display_width(std::u32string_view characters, size_t count);

/// The cell at which a character begins; -1 when there is no character with that index.
int32_t TSSwcs_column_of(std::u32string_view characters, int32_t index);
int32_t TSSmbs_width_n(tss_string text, int32_t index);

struct CellSearch {
    int32_t index;  // of the character that covers the cell; -1 when the text ends before it
    int32_t width;  // of the text up to and including that character
};

CellSearch TSSwcs_width_ex(std::u32string_view characters, int32_t cell);

inline int32_t TSSwcs_width(std::u32string_view characters, int32_t cell) {
    return TSSwcs_width_ex(characters, cell).index;
}

/// The index of the character that covers a cell, or -1. The field's bytes from its terminator on count as blanks.
int32_t TSSmbs_char_at_column(std::string_view field, int32_t cell);

inline constexpr uint32_t kFitPadWithBlanks = 0x01;
inline constexpr uint32_t kFitDropEscapes = 0x20;
inline constexpr uint32_t kFitDropCodeFeatures = 0x40;
inline constexpr uint32_t kFitDropLineDrawing = 0x80;

struct FittedText {
    int32_t characters;  // copied from the source
    size_t length;       // of the output, without its terminator
};

/// Copies as much of the first line of `text` as fits `out` and `cells`, and a terminator if there is room.
/// A character is never split: `fill` stands for one that is wider than the cells left.
FittedText TSSmbs_fit_width(std::span<char> out, tss_string text, int32_t cells, char fill, uint32_t flags);

}  // namespace tarv
