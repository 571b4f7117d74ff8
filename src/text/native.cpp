/*
 * Converts between stored text and the native character set of the conversion library's
 * converters, and answers questions about those converters. The character functions pass ASCII
 * through unchanged and give the rest to `tss_to_native` or `native_to_tss`. The converter queries
 * check indexes against the library's count, and the font functions map a code page to a number
 * through a fixed table.
 */
#include "text/native.h"

#include <algorithm>
#include <array>
#include <utility>

#include "env/log/log.h"
#include "text/cirvant.h"
#include "text/conversion.h"
#include "text/locale.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr int32_t kDefaultFontCharset = 1;

// Pairs of code page and font character set, searched from the front, so 932 gives 128. The 0 for
// 1252 is a real result; a code page without a row gets `kDefaultFontCharset`.
constexpr std::pair<uint32_t, int32_t> kFontCharsets[] = {
    {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},
    {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {1361, 130},
};

bool has_native_form(tss_string character) {
    const QuietLog quiet;
    return tss_to_native(character).ok();
}

// A maximum that equals a lead byte would not stand for a character by itself, so a blank takes
// its place.
char largest_single_byte() {
    const auto largest = static_cast<char>(current_locale().limits.single_byte.database_max);
    return is_tss_lead(largest) ? ' ' : largest;
}

}  // namespace

int32_t TSScheck_native_mbs(std::span<char> text) {
    const tss_string bytes = text_in(text);
    int32_t first_bad = 0;
    for (size_t at = 0; at < bytes.size();) {
        // A lead byte takes its whole four-byte character along, and `substr` shortens one that is
        // cut off at the end.
        const tss_string character = bytes.substr(at, is_tss_lead(bytes[at]) ? kTssMultibyteSize : 1);
        if (!TSSis_ascii_n(character) && !has_native_form(character)) {
            // Each byte of the character becomes a blank, so the text keeps its length and later
            // positions stay valid.
            std::ranges::fill(text.subspan(at, character.size()), ' ');
            if (first_bad == 0) first_bad = static_cast<int32_t>(at) + 1;
        }
        at += character.size();
    }
    return first_bad;
}

std::string native_bytes(tss_char c) {
    return is_ascii(c) ? byte_form(c) : tss_to_native(byte_form(c)).text;
}

uint16_t TSSwc_to_native(tss_char c) {
    uint16_t code = 0;
    // The bytes 0x81 and 0x40 give 0x8140. Bytes after the second are left out, and a failed
    // conversion that yields no bytes gives 0.
    for (const char byte : native_bytes(c).substr(0, sizeof code)) {
        code = static_cast<uint16_t>(code << 8 | static_cast<unsigned char>(byte));
    }
    return code;
}

tss_char TSSnative_to_wc(uint16_t code) {
    if (is_ascii(code)) return code;
    const std::array bytes = {static_cast<char>(code >> 8), static_cast<char>(code)};
    const std::string_view native(bytes.data(), bytes.size());
    // A single-byte code loses its empty high half first, so 0xE4 is converted as one byte and not
    // as a zero byte followed by 0xE4.
    return first_character(native_to_tss(is_single_byte(code) ? native.substr(1) : native).text);
}

std::optional<std::string> TSSmbs_to_native_sb(tss_string text, bool substitute_meta_max) {
    std::string bytes;
    for (text = up_to_nul(text); !text.empty();) {
        const tss_char c = first_character(text);
        if (is_single_byte(c)) {
            bytes += text[0];
        } else if (c == kTssMetaMax && substitute_meta_max) {
            bytes += largest_single_byte();
        } else {
            const Converted<std::string> native = tss_to_native(byte_form(c));
            // One character without a single-byte form discards the whole result, including the
            // bytes collected so far.
            if (!native.ok() || native.text.size() != 1) return std::nullopt;
            bytes += native.text;
        }
        text.remove_prefix(encoded_size(c));
    }
    return bytes;
}

int32_t TSSclean_native(std::span<char> text) {
    return text.empty() ? 0 : TssCleanNative(text.data(), static_cast<int32_t>(text.size()));
}

int32_t TSSfind_tss(tss_char c) {
    return TssFindTss(c, current_locale().converter);
}

int32_t TSSnum_converters() {
    return TssGetConverterCount();
}

std::optional<uint8_t> TSSfind_converter(std::string_view name) {
    const uint8_t converter = TssFindConverter(std::string(name).c_str());
    // An index outside the converter list means that the name was not found.
    if (converter >= TssGetConverterCount()) return std::nullopt;
    return converter;
}

std::optional<ConverterInfo> TSSget_converter_info(int32_t converter) {
    if (converter < 0 || converter >= TssGetConverterCount()) return std::nullopt;
    const auto index = static_cast<uint8_t>(converter);
    return ConverterInfo{TssGetConverterName(index), TssGetConverterDescription(index)};
}

int32_t TSScodepage_charset(uint32_t code_page) {
    const auto* row = std::ranges::find(kFontCharsets, code_page, &std::pair<uint32_t, int32_t>::first);
    return row != std::end(kFontCharsets) ? row->second : kDefaultFontCharset;
}

int32_t TSScurrent_font_charset() {
    const std::string_view name = TssGetCurrentConverterName();
    if (!name.starts_with("CP")) return kDefaultFontCharset;
    // "CP1252" is looked up as 1252. A name without a readable number becomes 0, which has no row
    // and so gives the default.
    return TSScodepage_charset(parse_integer<uint32_t>(name.substr(2)).value_or(0));
}

}  // namespace tarv
