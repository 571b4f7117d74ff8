/*
 * Compares texts in several orders built from a few shared steps. In the Unicode store mode the
 * general entry points hand both texts to ICUStringNNCmp; otherwise the locale decides between
 * comparing native bytes and walking both texts by character, with weights from TSSwc_weight. The
 * variants differ mainly in what the end of a text means: blanks to go on with, the smallest
 * value, or no verdict where a length limit made the cut. Results depend on the current locale and
 * store mode, so a sorted sequence stays valid only while both are unchanged.
 */
#include "text/collation.h"

#include <algorithm>
#include <string>

#include "text/byte_compare.h"
#include "text/case.h"
#include "text/conversion.h"
#include "text/errors.h"
#include "text/locale.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "text/trace.h"
#include "util/strings.h"

namespace tarv {

namespace {

int sign_of_difference(uint32_t a, uint32_t b) {
    // A subtraction would not fit an int: 0xE0000000 - 0x41000000 is 0x9F000000, which reads as
    // negative.
    return (a > b) - (a < b);
}

bool is_empty(tss_string text) {
    return text.empty() || text[0] == '\0';
}

/// As `take_character`, but a stray lead byte counts as a character: it must not hide the rest of its text.
tss_char take_leniently(tss_string& text) {
    // A result of 0 stands for the end and for a broken character alike; only the latter still
    // starts with the lead byte. At a real end nothing is removed, so further calls keep returning
    // 0.
    const tss_char c = take_character(text);
    if (c != 0 || !starts_with_lead(text)) return c;
    text.remove_prefix(1);
    return kTssLeadByte;
}

int compare_weights(tss_char a, tss_char b) {
    // Equal characters skip the weight lookup, which may have to convert them to the native set.
    return a == b ? 0 : sign_of_difference(TSSwc_weight(a), TSSwc_weight(b));
}

int compare_bytes(std::string_view a, std::string_view b, CaseRule rule) {
    return rule == CaseRule::kIgnore ? TSSstrcasecmp_diff(a, b) : TSSstrcmp_diff(a, b);
}

/// For single-byte sets, whose single bytes are the same in TSS.
int compare_native(tss_string a, tss_string b, CaseRule rule) {
    const auto has_lead = [](tss_string text) { return up_to_nul(text).find(kTssLeadByte) != text.npos; };
    if (is_latin1_locale() || (!has_lead(a) && !has_lead(b))) return compare_bytes(a, b, rule);
    // The converted strings are temporaries that live until the whole return expression is done,
    // so the views of them stay valid during the comparison.
    return compare_bytes(tss_to_native(a).text, tss_to_native(b).text, rule);
}

bool is_ordered_by_bytes() {
    return is_latin1_locale() || is_single_byte_locale();
}

int compare_unpadded(tss_string a, tss_string b, CaseRule rule, TextOrder order) {
    if (TSSis_utft()) return ICUStringNNCmp(a, b, rule, Padding::kNone);
    return order == TextOrder::kCollating ? TSSmbs_cmp_len(a, b, rule) : compare_bytes(a, b, rule);
}

int compare_empty_first(tss_string a, tss_string b, CaseRule rule, TextOrder order) {
    // With `a` empty and `b` not, this is 0 - 1 = -1; two empty texts give 0.
    if (is_empty(a) || is_empty(b)) return is_empty(b) - is_empty(a);
    return compare_unpadded(a, b, rule, order);
}

/// The first `length` bytes, without a last character that they would cut.
tss_string whole_characters_within(tss_string text, size_t length) {
    text = text.substr(0, length);
    tss_string rest = text;
    while (take_character(rest) != 0) {
    }
    // A character cut by the limit is dropped silently. The warning is for one that the text
    // itself leaves incomplete, by ending early or by a NUL inside it. With length 4, "ab" and the
    // bytes 9B C0 41 42 give "ab" and no warning.
    if (starts_with_lead(rest) && (text.size() < length || up_to_nul(rest).size() < rest.size())) {
        tss_error("TssMbsNCmp", TssErrorKind::kWarning, TssError::kIncompleteCharacter);
    }
    return text.substr(0, text.size() - rest.size());
}

}  // namespace

int TSSmbs_collate(tss_string a, tss_string b) {
    if (TSSis_utft()) return ICUStringNNCmp(a, b, CaseRule::kSensitive, Padding::kBlanks);
    while (true) {
        const tss_char from_a = take_leniently(a);
        const tss_char from_b = take_leniently(b);
        if (from_a == 0 && from_b == 0) return 0;
        // The side that has ended goes on as blanks until the other ends too, so "ab" equals "ab
        // ". A character below the blank makes the longer text the smaller one: in a Latin-1
        // locale "a" comes after "a" followed by 0x01.
        const int order = compare_weights(from_a != 0 ? from_a : ' ', from_b != 0 ? from_b : ' ');
        if (order != 0) return order;
    }
}

int TSSmbs_cmp_nullsafe(tss_string a, tss_string b, TextOrder order) {
    return compare_empty_first(a, b, CaseRule::kSensitive, order);
}

int TSSmbs_casecmp_nullsafe(tss_string a, tss_string b, TextOrder order) {
    return compare_empty_first(a, b, CaseRule::kIgnore, order);
}

int TSSmbs_collate_n(tss_string a, tss_string b, size_t length, TextOrder order) {
    if (length == 0) return 0;
    // TSSmbs_ncmp gets the texts uncut, since it may have to see whether they go on behind the
    // limit. An empty text takes the other route, which keeps it before every other.
    if (!is_empty(a) && !is_empty(b) && !TSSis_utft() && order == TextOrder::kCollating) {
        return TSSmbs_ncmp(a, b, length);
    }
    return TSSmbs_cmp_nullsafe(a.substr(0, length), b.substr(0, length), order);
}

int TSSmbs_strcoll(tss_string a, tss_string b, TextOrder order) {
    return compare_unpadded(a, b, CaseRule::kSensitive, order);
}

int TSSmbs_strcasecoll(tss_string a, tss_string b, TextOrder order) {
    return compare_unpadded(a, b, CaseRule::kIgnore, order);
}

bool TSSmbs_equal_n(tss_string a, tss_string b, size_t characters) {
    for (; characters > 0; --characters) {
        const tss_char c = take_leniently(a);
        if (c != take_leniently(b)) return false;
        // Texts that end together are equal even when fewer than `characters` were compared.
        if (c == 0) break;
    }
    return true;
}

int TSSmbs_ncmp(tss_string a, tss_string b, size_t length) {
    if (!is_ordered_by_bytes()) return TssMbsNCmp(a, b, length);
    return compare_native(a.substr(0, length), b.substr(0, length), CaseRule::kSensitive);
}

int TSSmbs_cmp_len(tss_string a, tss_string b, CaseRule rule) {
    return is_ordered_by_bytes() ? compare_native(a, b, rule) : TSSmbs_weight_cmp_len(a, b, rule);
}

uint32_t TSSwc_weight(tss_char c) {
    if (is_latin1_locale()) return is_filler(c) ? U' ' : c;
    if (is_single_byte_locale()) return is_single_byte(c) ? uint32_t{c} : TSSwc_to_native(c);

    // Left-aligned, so that native codes of different lengths compare as their bytes do.
    uint32_t weight = 0;
    int shift = 32;
    // The shift drops by 8 before each use, so the first byte lands in the top bits: the native
    // byte 41 weighs 0x41000000, and the bytes 81 40 weigh 0x81400000.
    for (const char byte : native_bytes(c)) weight |= uint32_t{static_cast<unsigned char>(byte)} << (shift -= 8);
    return weight;
}

int TSSwc_charcmp(tss_char a, tss_char b) {
    const uint32_t weight_a = TSSwc_weight(a);
    const uint32_t weight_b = TSSwc_weight(b);
    const int order = sign_of_difference(weight_a, weight_b);
    // The order is -1, 0 or 1, so order + 1 picks '<', '=' or '>'.
    trace_text("TSSwc_charcmp(%08X, %08X) weights compare: %08X %c %08X\n", uint32_t{a}, uint32_t{b}, weight_a,
               "<=>"[order + 1], weight_b);
    return order;
}

int TssMbsNCmp(tss_string a, tss_string b, size_t length) {
    tss_string rest_a = whole_characters_within(a, length);
    tss_string rest_b = whole_characters_within(b, length);
    // A side whose bytes are used up says nothing about the order; one that has ended does.
    const bool cut_a = rest_a.size() == length || up_to_nul(a).size() > length;
    const bool cut_b = rest_b.size() == length || up_to_nul(b).size() > length;
    while (true) {
        const tss_char from_a = take_character(rest_a);
        const tss_char from_b = take_character(rest_b);
        // With length 4, "ab" and a four-byte character are trimmed to "ab" and count as cut, so
        // the result against "abcd" is 0. With length 5, "ab" against "abc" is not cut, and the 0
        // at its end is weighed against 'c'.
        if ((from_a == 0 && (cut_a || from_b == 0)) || (from_b == 0 && cut_b)) return 0;
        if (const int order = compare_weights(from_a, from_b); order != 0) return order;
    }
}

int TSSmbs_weight_cmp_len(tss_string a, tss_string b, CaseRule rule) {
    const auto take = [rule](tss_string& text) {
        const tss_char c = take_leniently(text);
        return rule == CaseRule::kIgnore ? TSSwc_tolower(c) : c;
    };
    while (true) {
        const tss_char from_a = take(a);
        const tss_char from_b = take(b);
        // The characters themselves are compared here, not their weights: 0 is below whatever the
        // other side still holds. So "ab" comes before "ab ", which TSSmbs_collate finds equal.
        if (from_a == 0 || from_b == 0) return sign_of_difference(from_a, from_b);
        if (const int order = compare_weights(from_a, from_b); order != 0) return order;
    }
}

}  // namespace tarv
