/*
 * Reads, measures and edits texts made of one-byte and four-byte characters. The character walks
 * rest on first_character and take_character, whose 0 means the end, a NUL or an incomplete
 * character; a lead byte still in front marks the last case, which some functions report.
 * Functions that take a writable span change it in place and keep its length.
 */
#include "text/encoding.h"

#include <algorithm>

#include "text/errors.h"
#include "util/strings.h"

namespace tarv {

void append_character(std::string& text, tss_char c) {
    if (is_single_byte(c)) {
        text += static_cast<char>(c);
        return;
    }
    char bytes[kTssMultibyteSize];
    text.append(bytes, TSSput_be32(bytes, c));
}

std::string byte_form(tss_char c) {
    std::string text;
    append_character(text, c);
    return text;
}

size_t TSSput_be32(std::span<char> out, uint32_t value) {
    // 0x9BC04142 is written as 9B C0 41 42; `out` needs room for all four bytes.
    for (size_t i = 0; i < sizeof value; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
    return sizeof value;
}

tss_char TSSmbs2wc(tss_string text) {
    const tss_char c = first_character(text);
    if (c == 0 && starts_with_lead(text))
        tss_error("TSSmbs2wc", TssErrorKind::kWarning, TssError::kIncompleteCharacter);
    return c;
}

std::optional<tss_string> TSSmbs_next(tss_string text) {
    const tss_char c = TSSmbs2wc(text);
    if (c == 0) return std::nullopt;
    return text.substr(encoded_size(c));
}

size_t TSSmblen_n(tss_string text) {
    size_t count = 0;
    while (take_character(text) != 0) ++count;
    if (starts_with_lead(text)) tss_error("TSSmblen_n", TssErrorKind::kWarning, TssError::kPartialCharacter);
    return count;
}

size_t TSSmblen(tss_string text) {
    return TSSmblen_n(text.substr(0, kTssMaxLength));
}

size_t TSSmbschr(tss_string text, tss_char c) {
    tss_string rest = text;
    while (const tss_char next = take_character(rest)) {
        // `rest` already starts behind the match, so the size of the match is taken off again: 'b'
        // in "abc" gives 3 - 1 - 1 = 1. A `c` of 0 is not found, since the loop ends at 0.
        if (next == c) return text.size() - rest.size() - encoded_size(c);
    }
    return tss_string::npos;
}

size_t TSSmbs_find_char(tss_string text, tss_string character) {
    return TSSmbschr(text, TSSmbs2wc(character));
}

std::string_view TSSmbs_whole_prefix(std::string_view text, size_t room) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t size = is_tss_lead(text[end]) ? kTssMultibyteSize : 1;
        // With room for 5, two single bytes and a four-byte character give 2, because 2 + 4
        // exceeds 5. A NUL counts as an ordinary byte here.
        if (end + size > room || end + size > text.size()) break;
        end += size;
    }
    return text.substr(0, end);
}

int32_t TSSmbs_char_offset(std::string_view field, int32_t index) {
    size_t offset = 0;
    size_t left = std::max(index, 0);
    for (; left > 0 && offset < field.size() && field[offset] != '\0'; --left) {
        if (!is_tss_lead(field[offset])) {
            ++offset;
            continue;
        }
        // A terminator inside a character ends it there.
        offset += std::min(field.substr(offset, kTssMultibyteSize).find('\0'), kTssMultibyteSize);
    }
    // What is left of the index counts bytes behind the terminator. In a 6-byte field holding
    // "ab", index 4 gives 2 + 2 = 4, and index 7 gives -1. Index 6, just behind the field, is
    // still accepted.
    return offset + left <= field.size() ? static_cast<int32_t>(offset + left) : -1;
}

bool TSSis_ascii_n(std::string_view text) {
    unsigned char bits = 0;
    // A top bit set by one byte stays set, so a single test at the end suffices; an empty text
    // counts as ASCII.
    for (const char byte : up_to_nul(text)) bits |= static_cast<unsigned char>(byte);
    return is_ascii(bits);
}

void TSSmbs_fill(std::span<char> buffer, tss_char c) {
    if (is_single_byte(c)) {
        std::ranges::fill(buffer, static_cast<char>(c));
        return;
    }
    while (buffer.size() >= kTssMultibyteSize) buffer = buffer.subspan(TSSput_be32(buffer, c));
    // A 10-byte buffer takes two four-byte characters and two blanks.
    std::ranges::fill(buffer, ' ');
}

void TSSmbs_replace_metamax(std::span<char> text, uint32_t replacement) {
    const std::string meta_max = byte_form(kTssMetaMax);
    const std::string_view bytes = text_in(text);
    // The search resumes behind the four bytes just written, so a replacement is not examined
    // again. The range was fixed beforehand, so a NUL in the replacement does not end the walk.
    for (size_t at = bytes.find(meta_max); at != bytes.npos; at = bytes.find(meta_max, at + kTssMultibyteSize)) {
        TSSput_be32(text.subspan(at), replacement);
    }
}

size_t TSSmbs_escape_percent(std::span<char> text, PercentEscape direction) {
    const char from = direction == PercentEscape::kHide ? '%' : '\x01';
    const char to = direction == PercentEscape::kHide ? '\x01' : '%';
    size_t replaced = 0;
    size_t followers = 0;
    for (char& byte : text.first(text_in(text).size())) {
        if (followers == 0) {
            // The next three bytes belong to this character, and only they are exchanged. Hiding
            // 9B 25 41 42 25 changes the first 25 and leaves the last, a real '%', so the result
            // is 1.
            if (is_tss_lead(byte)) followers = kTssMultibyteSize - 1;
            continue;
        }
        --followers;
        if (byte == from) {
            byte = to;
            ++replaced;
        }
    }
    return replaced;
}

}  // namespace tarv
