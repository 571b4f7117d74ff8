/*
 * Measures text in cells, finds the character at a cell, and copies text into a field of limited
 * cells and bytes. Each walk carries its own `EscapeScanner` through the text, so that escape
 * sequences add no width, and sums `character_width` for the rest. That takes the classic width
 * or, for multibyte characters in the UTF store mode, converts to a code point and asks ICU. The
 * searches by index or cell work on decoded arrays; `TSSmbs_width` and `TSSmbs_fit_width` walk the
 * bytes.
 */
#include "text/width.h"

#include <algorithm>

#include "text/cirvant.h"
#include "text/escape.h"
#include "text/icu.h"
#include "text/store_mode.h"
#include "text/unicode_library.h"
#include "text/wide_string.h"
#include "util/strings.h"

namespace tarv {

namespace {

// Text past this many characters is not decoded: `TSSmbs_width_n` gives -1 for index 8191 even if
// the text goes on.
constexpr size_t kMaxMeasuredCharacters = 8191;

constexpr bool is_printable_ascii(tss_char c) {
    return c >= ' ' && c <= '~';
}

char32_t code_point_of(tss_char c) {
    const std::string bytes = byte_form(c);
    ConversionControl control{.source_length = static_cast<int32_t>(bytes.size()),
                              .options = kConvertForDisplay | kConvertNoTerminator | kConvertStopAtNul};
    TssIterator iterator;
    TssIteratorTssToUtf32_Initialize(&iterator, bytes.data(), &control);
    const int32_t code_point = TssIteratorTssToUtf32_GetNext(&iterator);
    TssIteratorTssToUtf32_Finalize(&iterator, &control);
    return static_cast<char32_t>(code_point);
}

/// Of a character outside escape sequences, in the current store mode.
int32_t character_width(tss_char c, AmbiguousWidth ambiguous = AmbiguousWidth::kByLocale) {
    if (c <= kTssLeadByte || !TSSis_utft()) return TSSwc_width(c);
    return TSSwc_icu_width(code_point_of(c), ambiguous);
}

// Advances the scanner, so a walk must call it once for each unit it passes, in order; a second
// call for the same unit would corrupt the state.
bool in_escape(tss_char c, EscapeScanner& scanner) {
    return TSSesc_step(c, scanner) != EscapeClass::kOrdinary;
}

bool is_dropped(tss_char c, uint32_t flags) {
    return (is_code_feature(c) && (flags & kFitDropCodeFeatures) != 0) ||
           (is_line_drawing(c) && (flags & kFitDropLineDrawing) != 0);
}

/// The output of `TSSmbs_fit_width`.
class FittedField {
public:
    FittedField(std::span<char> out, int32_t cells) : out_(out), cells_(cells) {}

    size_t room() const { return out_.size() - result_.length; }
    int32_t cells() const { return cells_; }

    // Does not check the bounds: the caller must have made sure of room().
    void put(char byte) { out_[result_.length++] = byte; }

    void put_character(tss_string bytes, int32_t width) {
        for (const char byte : bytes) put(byte);
        cells_ -= width;
        // Escape bytes, padding and the fill go through put() alone and so are not counted here.
        ++result_.characters;
    }

    FittedText finish(bool pad) {
        for (; pad && cells_ > 0 && room() > 0; --cells_) put(' ');
        if (room() > 0) out_[result_.length] = '\0';
        return result_;
    }

private:
    std::span<char> out_;
    int32_t cells_;
    FittedText result_{};
};

}  // namespace

int32_t TSSmbs_width(tss_string text, AmbiguousWidth ambiguous) {
    int32_t width = 0;
    EscapeScanner scanner;
    while (!text.empty() && text[0] != '\0') {
        const auto byte = static_cast<unsigned char>(text[0]);
        size_t size = 1;
        // Printable ASCII outside a sequence takes one cell and bypasses the scanner, whose state
        // stays as it is. Inside a sequence the same byte must reach the scanner.
        if (is_printable_ascii(byte) && scanner.state == EscapeScanner::State::kOutside) {
            ++width;
        } else if (!in_escape(byte, scanner)) {
            const tss_char c = first_character(text);
            // A NUL byte has already ended the loop, so a 0 here means that no whole character
            // could be taken.
            if (c == 0) break;
            width += character_width(c, ambiguous);
            size = encoded_size(c);
        }
        text.remove_prefix(size);
    }
    return width;
}

int32_t TSSwc_icu_width(char32_t code_point, AmbiguousWidth ambiguous) {
    initialize_icuwrappers();
    const auto c = static_cast<UChar32>(code_point);
    // Marks and controls are sorted out before the East Asian width is asked, which would
    // otherwise give them at least one cell.
    if ((U_MASK(unicode_library().char_type(c)) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CC_MASK)) != 0) return 0;
    switch (unicode_library().int_property(c, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_WIDE:
        case U_EA_FULLWIDTH: return 2;
        case U_EA_AMBIGUOUS: return ambiguous == AmbiguousWidth::kNarrow ? 1 : TssGetWidthOfAmbiguousEastAsianWidth();
        default: return 1;
    }
}

int32_t TSSwc_width(tss_char c) {
    if (c > kTssLeadByte) return TssWcLegacyWidth(c);
    return is_printable_ascii(c) || is_line_drawing(c) ? 1 : 0;
}

int32_t TSSwcs_display_width(std::u32string_view characters, size_t count) {
    return TSSmbs_width(TSSwcs2mbs(count != 0 ? characters.substr(0, count) : characters));
}

int32_t TSSwcs_column_of(std::u32string_view characters, int32_t index) {
    const auto count = static_cast<size_t>(std::max(index, 0));
    if (TSSwcslen(characters) <= count) return -1;
    // No width exceeds INT32_MAX, so the search runs through the whole prefix, and the width of
    // what precedes the character is the cell where it begins.
    return TSSwcs_width_ex(characters.substr(0, count), INT32_MAX).width;
}

int32_t TSSmbs_width_n(tss_string text, int32_t index) {
    return TSSwcs_column_of(TSSmbs2wcs_n(text, kMaxMeasuredCharacters), index);
}

CellSearch TSSwcs_width_ex(std::u32string_view characters, int32_t cell) {
    int32_t width = 0;
    EscapeScanner scanner;
    for (size_t index = 0; index < characters.size() && characters[index] != 0; ++index) {
        // in_escape() stands first so that the scanner sees every character, code features
        // included.
        if (in_escape(characters[index], scanner) || is_code_feature(characters[index])) continue;
        width += character_width(characters[index]);
        // The first character to push the width past `cell` covers it. With a one-cell character
        // followed by a two-cell one, cells 1 and 2 both give index 1 and width 3.
        if (width > cell) return {static_cast<int32_t>(index), width};
    }
    return {-1, width};
}

int32_t TSSmbs_char_at_column(std::string_view field, int32_t cell) {
    const std::u32string characters = TSSmbs2wcs_n(field, kMaxMeasuredCharacters);
    const CellSearch found = TSSwcs_width_ex(characters, cell);
    if (found.index >= 0) return found.index;

    // A 10-byte field holding "abc" has 7 blanks, the NUL included. Cell 5 lies 2 beyond the text
    // and gives index 3 + 2 = 5; cell 10 lies 7 beyond and gives -1.
    const auto blanks = static_cast<int64_t>(field.size() - up_to_nul(field).size());
    const int32_t beyond = cell - found.width;
    return beyond >= 0 && beyond < blanks ? static_cast<int32_t>(characters.size()) + beyond : -1;
}

FittedText TSSmbs_fit_width(std::span<char> out, tss_string text, int32_t cells, char fill, uint32_t flags) {
    FittedField field(out, cells);
    EscapeScanner scanner;
    while (!text.empty() && text[0] != '\0' && text[0] != '\n' && field.room() > 0) {
        if (in_escape(static_cast<unsigned char>(text[0]), scanner)) {
            // Kept escape bytes use up room in `out` but no cells.
            if ((flags & kFitDropEscapes) == 0) field.put(text[0]);
            text.remove_prefix(1);
            continue;
        }

        // The bytes are noted before take_character() moves `text` past them.
        const tss_string bytes = text.substr(0, starts_with_lead(text) ? kTssMultibyteSize : 1);
        const tss_char c = take_character(text);
        if (c == 0) break;
        if (is_dropped(c, flags)) continue;

        const int32_t width = character_width(c);
        if (field.cells() <= 0) {
            // Once the cells are used up, only single-byte characters of no width are still
            // copied; anything else ends the field.
            if (width != 0 || !is_single_byte(c)) break;
        } else if (width > field.cells()) {
            if (field.room() <= 2) break;
            field.put(fill);
            // The fill ends the field without padding, even under kFitPadWithBlanks. It adds 1 to
            // the length but nothing to the count of characters.
            return field.finish(false);
        }
        if (bytes.size() > field.room()) break;
        field.put_character(bytes, width);
    }
    return field.finish((flags & kFitPadWithBlanks) != 0);
}

}  // namespace tarv
