#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The internal text encoding, TSS: a character is one byte, or the lead byte 0x9B and three non-zero bytes.
// docs/text-encoding.md says what the characters mean.
//
// Throughout text/, a text ends at the end of its view or at its first NUL, whichever comes first, so a
// fixed-size field can be passed whole. Lengths and offsets are in bytes unless a name says characters.

namespace tarv {

using tss_string = std::string_view;

/// A character: its one byte, or its four bytes read as a big-endian number.
using tss_char = char32_t;

inline constexpr unsigned char kTssLeadByte = 0x9B;
inline constexpr size_t kTssMultibyteSize = 4;

/// The largest character of the Unicode store mode.
inline constexpr tss_char kTssMetaMax = 0x9BBFFFF8;

/// Where the operations that take no length stop.
inline constexpr size_t kTssMaxLength = 0x7FFF;

inline constexpr tss_char kFirstLineDrawing = 0x80;
inline constexpr tss_char kFirstCodeFeature = 0x8B;

constexpr bool is_tss_lead(char byte) {
    return static_cast<unsigned char>(byte) == kTssLeadByte;
}

constexpr bool starts_with_lead(std::string_view text) {
    return !text.empty() && is_tss_lead(text[0]);
}

constexpr bool is_ascii(tss_char c) {
    return c < 0x80;
}

constexpr bool is_single_byte(tss_char c) {
    return c <= 0xFF;
}

constexpr bool is_line_drawing(tss_char c) {
    return c >= kFirstLineDrawing && c < kFirstCodeFeature;
}

/// Code features switch display attributes; they take no room on the screen.
constexpr bool is_code_feature(tss_char c) {
    return c >= kFirstCodeFeature && c < kTssLeadByte;
}

/// Fillers are the characters 9B 9C 9D xx, which stand for a blank.
constexpr bool is_filler(tss_char c) {
    return c >> 8 == 0x9B9C9D;
}

/// Whether a four-byte character counts as two in the length of a database column.
constexpr bool counts_double(tss_char c) {
    return (c >> 16 & 0xFF) >= 0xC0;
}

constexpr size_t encoded_size(tss_char c) {
    return is_single_byte(c) ? 1 : kTssMultibyteSize;
}

constexpr bool TSSwc_isvalid(tss_char c) {
    if (is_single_byte(c)) return c != 0 && c != kTssLeadByte;
    return c >> 24 == kTssLeadByte && (c & 0xFF0000) != 0 && (c & 0xFF00) != 0 && (c & 0xFF) != 0;
}

/// The first four bytes, most significant first.
constexpr tss_char four_bytes_of(std::string_view text) {
    const auto byte = [text](size_t index) { return tss_char{static_cast<unsigned char>(text[index])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

/// The first character of `text`; 0 at its end and for an incomplete character. Reports nothing.
constexpr tss_char first_character(std::string_view text) {
    if (text.empty()) return 0;
    if (!is_tss_lead(text[0])) return static_cast<unsigned char>(text[0]);
    if (text.size() < kTssMultibyteSize) return 0;
    const tss_char c = four_bytes_of(text);
    return TSSwc_isvalid(c) ? c : 0;
}

/// As `first_character`, and removes that character from `text`.
constexpr tss_char take_character(std::string_view& text) {
    const tss_char c = first_character(text);
    if (c != 0) text.remove_prefix(encoded_size(c));
    return c;
}

/// The text in a buffer: what stands before its terminator.
constexpr std::string_view text_in(std::span<const char> buffer) {
    const std::string_view bytes(buffer.data(), buffer.size());
    return bytes.substr(0, bytes.find('\0'));
}

void append_character(std::string& text, tss_char c);
std::string byte_form(tss_char c);

/// Writes `value` most significant byte first; returns 4.
size_t TSSput_be32(std::span<char> out, uint32_t value);

/// The first character; 0 at the end. An incomplete character is reported and gives 0.
tss_char TSSmbs2wc(tss_string text);

/// The text after its first character; nothing at the end, or after reporting an incomplete character.
std::optional<tss_string> TSSmbs_next(tss_string text);

/// The number of complete characters; a partial one at the end is reported.
size_t TSSmblen_n(tss_string text);

/// As `TSSmblen_n`, within the first `kTssMaxLength` bytes.
size_t TSSmblen(tss_string text);

/// The offset of the first `c`, or npos.
size_t TSSmbschr(tss_string text, tss_char c);

/// The offset of the first character that equals the first one of `character`, or npos.
size_t TSSmbs_find_char(tss_string text, tss_string character);

/// The offset of the character with the given index (from 0), or -1 when that lies beyond `field`.
/// Behind the terminator every byte of the field counts as a character.
int32_t TSSmbs_char_offset(std::string_view field, int32_t index);

/// The whole characters at the start of `text` that fit in `room` bytes: a four-byte character is never split.
std::string_view TSSmbs_whole_prefix(std::string_view text, size_t room);

bool TSSis_ascii_n(std::string_view text);

/// Fills the whole buffer with `c`; the bytes that cannot hold another four-byte character become blanks.
void TSSmbs_fill(std::span<char> buffer, tss_char c);

/// Overwrites every `kTssMetaMax` with the four bytes of `replacement`.
void TSSmbs_replace_metamax(std::span<char> text, uint32_t replacement);

enum class PercentEscape { kRestore, kHide };

/// Exchanges '%' and 0x01 inside four-byte characters, so that a text can serve as a printf format.
/// Returns the number of bytes replaced.
size_t TSSmbs_escape_percent(std::span<char> text, PercentEscape direction);

}  // namespace tarv
