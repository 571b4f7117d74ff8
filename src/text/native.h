#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/encoding.h"

// The native character sets: those of the conversion library's converters.

namespace tarv {

/// Blanks every character that the current set lacks; returns the position (from 1) of the first, or 0.
int32_t TSScheck_native_mbs(std::span<char> text);

/// The native bytes of a character.
std::string native_bytes(tss_char c);

/// Native codes are one byte, or two with the first in the high half.
uint16_t TSSwc_to_native(tss_char c);
tss_char TSSnative_to_wc(uint16_t code);

/// One byte for each character; nothing when a four-byte character has no single-byte form.
/// With `substitute_meta_max`, the locale's largest single-byte character stands for `kTssMetaMax`.
std::optional<std::string> TSSmbs_to_native_sb(tss_string text, bool substitute_meta_max);

/// Blanks what is no character in a native text; returns the position (from 1) of the first, or 0.
int32_t TSSclean_native(std::span<char> text);

/// The number of bytes of `c` in the current locale's set; -1 when the set lacks it.
int32_t TSSfind_tss(tss_char c);

struct ConverterInfo {
    std::string_view name;
    std::string_view description;
};

int32_t TSSnum_converters();
std::optional<uint8_t> TSSfind_converter(std::string_view name);
std::optional<ConverterInfo> TSSget_converter_info(int32_t converter);

/// The font character set of a Windows code page, as display clients number them; 1 is the default set.
int32_t TSScodepage_charset(uint32_t code_page);
int32_t TSScurrent_font_charset();

}  // namespace tarv
