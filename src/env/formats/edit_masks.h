#pragma once

// A mask is a picture of a number: 9 is a digit, Z a digit or the fill, + - ( ) are floating signs, V is the place of
// the point, D and T are the decimal and thousands characters, and a leading * fills with stars.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "env/formats/formats.h"

namespace tarv {

/// What a 4GL process wants instead of the user's characters; 0 for no wish.
struct SeparatorOverrides {
    char decimal = 0;
    char thousands = 0;
};

struct EditedNumber {
    std::string text;  // the user's overflow characters unless `fits`
    bool fits;
};

/// One character for each position of the mask. Surplus decimals are cut off, not rounded.
EditedNumber al_edit_numeric(std::string_view number, std::string_view mask, SeparatorOverrides overrides = {});

struct MaskDigits {
    int32_t before = 0, after = 0;

    int32_t total() const { return before + after; }
};
/// The digit positions on both sides of the point, less one for a sign.
MaskDigits al_mask_digits(std::string_view mask);
int32_t al_mask_width(std::string_view mask);

/// The mask of a field format: itself, or what its %@mask@ or %Acode[,currency] refers to.
std::optional<std::string> format_mask(std::string_view format, int32_t company,
                                       MissingFormat missing = MissingFormat::kLogged);
/// No digits when the reference cannot be resolved.
MaskDigits format_mask_digits(std::string_view format, int32_t company, MissingFormat missing = MissingFormat::kLogged);

/// Where `pattern` last occurs, counted from 1; 0 when it does not, or is empty.
int32_t al_last_pos(std::string_view text, std::string_view pattern);

}  // namespace tarv
