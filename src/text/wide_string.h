#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/encoding.h"

// Text as an array of `tss_char`. Like its byte form, it ends at the end of its view or at its first 0.

namespace tarv {

/// Decoding stops silently before an incomplete character.
std::u32string TSSmbs2wcs(tss_string text);
std::u32string TSSmbs2wcs_n(tss_string text, size_t max_characters);

/// Decodes into an array that also gets a terminator; returns the number of characters.
size_t TSSmbsn2wcs_n(std::span<tss_char> out, tss_string text);

/// Encoding does not validate the characters.
std::string TSSwcs2mbs(std::u32string_view characters);

/// At most `max_characters` characters and `kTssMaxLength` bytes.
std::string TSSwcs2mbs_n(std::u32string_view characters, size_t max_characters);

/// Encodes the whole characters that fit, and a terminator if there is room; returns the length without it.
size_t TSSwcs2mbs_n_size(std::span<char> out, std::u32string_view characters, size_t max_characters);
size_t TSSwcs2mbs_size(std::span<char> out, std::u32string_view characters);

size_t TSSwcslen(std::u32string_view characters);

/// The index of the first `c`, or npos.
size_t TSSwcschr(std::u32string_view characters, tss_char c);

/// Copies what fits before a terminator; returns the index of that terminator. `out` must not be empty.
size_t TSSwcscpy(std::span<tss_char> out, std::u32string_view characters);

/// The length of the byte form.
size_t TSSwcs_mbsize(std::u32string_view characters);

}  // namespace tarv
