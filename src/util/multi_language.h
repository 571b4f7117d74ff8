#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A multi-language value holds a description once for each data language, the base language first. Each slot is a
// text of `width` bytes, padded with blanks or ended early by a NUL, and one indicator byte. Every value passed here
// must have room for `languages` slots.

namespace tarv {

inline constexpr uint8_t kMlvValid = 0x40;
inline constexpr uint8_t kMlvNeedsCheck = 0x80;  // the description has yet to be translated
inline constexpr uint8_t kMlvLanguageMask = 0x3f;
/// The language "und": the slot has no description of its own.
inline constexpr int kMlvUndetermined = 63;

enum MlvStatus {
    kMlvOk,
    kMlvFallbacksDiffer,
    kMlvTextsDiffer,
    kMlvFallbackNeedsCheck,
    kMlvBaseNeedsCheck,
    kMlvPartlyEmpty,
    kMlvEmptyWithLanguage,
    kMlvTextWithoutLanguage,
    kMlvBadIndicator,
    kMlvBadLanguage,
};

/// The first rule that the value breaks. A loose check allows a text in an "und" slot.
MlvStatus mlv_check(std::string_view value, size_t width, int languages, bool loose);
inline MlvStatus mlv_check_strict(std::string_view value, size_t width, int languages) {
    return mlv_check(value, width, languages, false);
}
inline MlvStatus mlv_check_loose(std::string_view value, size_t width, int languages) {
    return mlv_check(value, width, languages, true);
}
const char* mlv_error_text(int status);

bool mlv_text_blank(std::string_view text);
/// False for an "und" slot that holds a text, which is how an edit leaves it.
bool mlv_slot_ok(std::string_view value, int slot, size_t width);
int mlv_slot_language(std::string_view value, int slot, size_t width);
/// Returns the previous language.
int mlv_set_slot_language(std::span<char> value, int slot, int language, size_t width);
constexpr int mlv_language_or(int language, int fallback) {
    return language == kMlvUndetermined ? fallback : language;
}

/// Makes a consistent value of `old_value` and `edited`, in which `slot` was changed. `out` may be either of them.
void mlv_update_slot(std::string_view old_value, std::string_view edited, std::span<char> out, int slot, size_t width,
                     int languages);

/// Copies the slots to a layout of another width. Without `with_indicator` neither layout has indicator bytes.
void mlv_copy_slots(std::span<char> target, std::string_view source, int languages, bool with_indicator);

}  // namespace tarv
