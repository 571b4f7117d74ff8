/*
 * Converts between the byte form of text and arrays of `tss_char`, and measures, searches and
 * copies such arrays. Decoding runs through `TSSmbs2wcs_n`, which takes character after character
 * until its limit or a 0. Encoding runs through `encode_within`, which stops before the first
 * character that would pass its byte limit.
 */
#include "text/wide_string.h"

#include <algorithm>

namespace tarv {

namespace {

std::u32string_view before_terminator(std::u32string_view characters) {
    // Without a 0, find() gives npos, and substr() then keeps the whole view.
    return characters.substr(0, characters.find(U'\0'));
}

std::string encode_within(std::u32string_view characters, size_t max_bytes) {
    std::string text;
    for (const tss_char c : before_terminator(characters)) {
        // Subtracting keeps the test valid for a limit of SIZE_MAX, where a sum could wrap around.
        if (encoded_size(c) > max_bytes - text.size()) break;
        append_character(text, c);
    }
    return text;
}

}  // namespace

std::u32string TSSmbs2wcs(tss_string text) {
    return TSSmbs2wcs_n(text, text.size());
}

std::u32string TSSmbs2wcs_n(tss_string text, size_t max_characters) {
    std::u32string characters;
    while (characters.size() < max_characters) {
        const tss_char c = take_character(text);
        if (c == 0) break;
        characters += c;
    }
    return characters;
}

size_t TSSmbsn2wcs_n(std::span<tss_char> out, tss_string text) {
    // An empty `out` is caught first, since its size less 1 would wrap around.
    return out.empty() ? 0 : TSSwcscpy(out, TSSmbs2wcs_n(text, out.size() - 1));
}

std::string TSSwcs2mbs(std::u32string_view characters) {
    return encode_within(characters, SIZE_MAX);
}

std::string TSSwcs2mbs_n(std::u32string_view characters, size_t max_characters) {
    return encode_within(characters.substr(0, max_characters), kTssMaxLength);
}

size_t TSSwcs2mbs_n_size(std::span<char> out, std::u32string_view characters, size_t max_characters) {
    const std::string text = encode_within(characters.substr(0, max_characters), out.size());
    std::ranges::copy(text, out.begin());
    // A text that fills `out` exactly gets no terminator, so the caller must go by the returned
    // length.
    if (text.size() < out.size()) out[text.size()] = '\0';
    return text.size();
}

size_t TSSwcs2mbs_size(std::span<char> out, std::u32string_view characters) {
    return TSSwcs2mbs_n_size(out, characters, kTssMaxLength);
}

size_t TSSwcslen(std::u32string_view characters) {
    return before_terminator(characters).size();
}

size_t TSSwcschr(std::u32string_view characters, tss_char c) {
    return before_terminator(characters).find(c);
}

size_t TSSwcscpy(std::span<tss_char> out, std::u32string_view characters) {
    // With room for 4, five characters are cut to 3 and the 0 goes to index 3.
    const size_t length = before_terminator(characters).copy(out.data(), out.size() - 1);
    out[length] = 0;
    return length;
}

size_t TSSwcs_mbsize(std::u32string_view characters) {
    size_t size = 0;
    for (const tss_char c : before_terminator(characters)) size += encoded_size(c);
    return size;
}

}  // namespace tarv
