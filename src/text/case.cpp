/*
 * Tests and converts letter case, and tests for white space, by rules that depend on store mode
 * and locale. TssStringConvertCase first sends the leading bytes through the single-byte tables;
 * the rest goes to ICU as UTF-16 in the Unicode store mode, or else character by character through
 * the tables again. Fields are changed in place and can overflow in the ICU step, while with_case
 * returns a string that may grow.
 */
#include "text/case.h"

#include <algorithm>
#include <optional>

#include "env/log/log.h"
#include "text/char_tables.h"
#include "text/conversion.h"
#include "text/icu.h"
#include "text/locale.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "text/unicode_library.h"
#include "util/strings.h"

namespace tarv {

namespace {

using ByteMap = unsigned char (*)(unsigned char);

ByteMap byte_map_for(LetterCase target) {
    return target == LetterCase::kUpper ? TSSsb_toupper : TSSsb_tolower;
}

// Looks at the first character only: a lead byte with its whole sequence, or one byte. The tests
// in this file compare the result with > 0, so a failed conversion counts as not having the
// property.
int has_property(tss_string text, const char* test, UBool (*UnicodeLibrary::*property)(UChar32)) {
    const Converted<std::u16string> units =
        tss_to_utf16(text.substr(0, starts_with_lead(text) ? kTssMultibyteSize : 1));
    if (!units.ok()) {
        log_mesg(test, 0, "Cannot convert to Utf16");
        return -1;
    }
    initialize_icuwrappers();
    UChar32 code_point = 0;
    // Joins a surrogate pair, so that a character beyond U+FFFF is tested whole.
    U16_GET_UNSAFE(units.text.c_str(), 0, code_point);
    return (unicode_library().*property)(code_point) ? 1 : 0;
}

// The 0 for an empty text counts as ASCII, so TSSmbs_islower and TSSmbs_isupper return before they
// read text[0].
unsigned char first_byte(tss_string text) {
    return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// In a single-byte locale a longer character is mapped by way of its native byte: to native,
// through the table and back.
tss_char map_character(tss_char c, ByteMap map) {
    if (is_single_byte(c)) return map(static_cast<unsigned char>(c));
    if (!is_single_byte_locale()) return c;

    // A character that the set lacks must not turn into its replacement.
    const Converted<std::string> native = tss_to_native(byte_form(c));
    if (!native.ok() || native.text.empty()) return c;
    const auto byte = static_cast<unsigned char>(native.text.back());
    return map(byte) != byte ? TSSnative_to_wc(map(byte)) : c;
}

/// Converts the bytes at the start that the tables may be used for, and returns how many there are.
size_t convert_single_bytes(std::span<char> field, ByteMap map) {
    // Asked at most once per call, and only when a high byte turns up in the Unicode store mode.
    std::optional<bool> high_bytes_safe;
    size_t at = 0;
    // Stops for good at the first lead byte: with "ab", a lead byte and "c" it returns 2, and the
    // "c" is left to the caller's next step.
    for (; at < field.size() && field[at] != '\0' && !is_tss_lead(field[at]); ++at) {
        const auto byte = static_cast<unsigned char>(field[at]);
        if (!is_ascii(byte) && TSSis_utft()) {
            if (!high_bytes_safe) high_bytes_safe = TSShigh_ascii_compatible();
            if (!*high_bytes_safe) break;
        }
        field[at] = static_cast<char>(map(byte));
    }
    return at;
}

void convert_classic(std::span<char> field, ByteMap map) {
    while (const tss_char c = first_character({field.data(), field.size()})) {
        // The length stays, so a character keeps its case when its partner has another size.
        const tss_char partner = map_character(c, map);
        if (encoded_size(partner) == encoded_size(c)) TSSmbs_fill(field.first(encoded_size(c)), partner);
        field = field.subspan(encoded_size(c));
    }
}

/// Nothing after logging why the text cannot be converted.
std::optional<std::string> with_unicode_case(tss_string text, LetterCase target) {
    const Converted<std::u16string> units = tss_to_utf16(text);
    if (!units.ok()) {
        log_mesg("ICUTssStringConvertCase", 0, "Cannot convert \"%s\" to Utf16", std::string(text).c_str());
        return std::nullopt;
    }

    initialize_icuwrappers();
    constexpr size_t kMaxGrowth = 3;  // as from U+FB03 to "FFI"
    // Three units for each source unit and one for the terminator: a lone U+FB03 gets 4, of which
    // "FFI" fills 3.
    std::u16string mapped(units.text.size() * kMaxGrowth + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const bool upper = target == LetterCase::kUpper;
    // The -1 makes ICU read up to the terminator. The length it returns excludes the terminator,
    // so the erase below leaves just the converted units.
    const int32_t length = (upper ? unicode_library().to_upper : unicode_library().to_lower)(
        mapped.data(), static_cast<int32_t>(mapped.size()), units.text.c_str(), -1, "", &status);
    if (U_FAILURE(status)) {
        log_mesg("ICUTssStringCaseConvert", 0, "ICU returned error code %d (%s). Cannot convert \"%s\" to %scase",
                 status, unicode_library().error_name(status), std::string(text).c_str(), upper ? "upper" : "lower");
        return std::nullopt;
    }

    Converted<std::string> result = utf16_to_tss(mapped.erase(length));
    if (!result.ok()) {
        log_mesg("ICUTssStringCaseConvert", 0, "Cannot convert to Tss");
        return std::nullopt;
    }
    return std::move(result.text);
}

}  // namespace

bool TSSwc_isspace(tss_char c) {
    if (is_single_byte(c)) return TSSsb_isspace(static_cast<unsigned char>(c));
    if (TSSis_utft()) return ICUIsSpace(byte_form(c)) > 0;
    if (!is_single_byte_locale() || is_latin1_locale() || is_filler(c)) return false;
    return TSSsb_isspace(static_cast<unsigned char>(TSSwc_to_native(c)));
}

// ASCII is decided without the tables, so a loaded shift table cannot change the answer for it.
bool TSSmbs_islower(tss_string text) {
    const unsigned char byte = first_byte(text);
    if (is_ascii(byte)) return is_lower(static_cast<char>(byte));
    return TSSis_utft() ? ICUIsLower(text) > 0 : !is_tss_lead(text[0]) && TSSsb_islower(byte);
}

bool TSSmbs_isupper(tss_string text) {
    const unsigned char byte = first_byte(text);
    if (is_ascii(byte)) return is_upper(static_cast<char>(byte));
    return TSSis_utft() ? ICUIsUpper(text) > 0 : !is_tss_lead(text[0]) && TSSsb_isupper(byte);
}

int ICUIsSpace(tss_string text) {
    return has_property(text, "ICUIsSpace", &UnicodeLibrary::is_whitespace);
}

int ICUIsLower(tss_string text) {
    return has_property(text, "ICUIsLower", &UnicodeLibrary::is_lowercase);
}

int ICUIsUpper(tss_string text) {
    return has_property(text, "ICUIsUpper", &UnicodeLibrary::is_uppercase);
}

tss_char TSSwc_tolower(tss_char c) {
    return map_character(c, TSSsb_tolower);
}

tss_char TSSwc_toupper(tss_char c) {
    return map_character(c, TSSsb_toupper);
}

void TSSwcs_rtrim_space(std::u32string& characters) {
    while (!characters.empty() && TSSwc_isspace(characters.back())) characters.pop_back();
}

int TssStringConvertCase(std::span<char> field, LetterCase target) {
    // A text that the tables cover to its end never reaches ICU.
    const std::span<char> rest = field.subspan(convert_single_bytes(field, byte_map_for(target)));
    if (rest.empty() || rest[0] == '\0') return 0;
    if (TSSis_utft()) return ICUTssStringConvertCase(rest, target);
    convert_classic(rest, byte_map_for(target));
    return 0;
}

// The field is written only after the conversion and the size check have succeeded, so this
// function leaves it unchanged when it returns -1.
int ICUTssStringConvertCase(std::span<char> field, LetterCase target) {
    const tss_string text = text_in(field);
    if (text.empty()) return 0;
    const std::optional<std::string> converted = with_unicode_case(text, target);
    if (!converted) return -1;

    const bool terminated = text.size() < field.size();
    // A terminated text must stay terminated, while one that fills the field may fill it again. In
    // a field of 10 bytes, a text of 6 has room for 9 and a text of 10 has room for 10.
    const size_t room = field.size() - (terminated ? 1 : 0);
    // Trailing blanks do not count as overflow; the copy below cuts off those beyond the room.
    if (without_trailing_blanks(*converted).size() > room) {
        log_mesg("ICUTssStringCaseConvert", 0, "String overflow");
        return -1;
    }
    const size_t length = converted->copy(field.data(), room);
    // Clears what a longer old text would leave behind, and supplies the terminator.
    std::ranges::fill(field.subspan(length), '\0');
    return 0;
}

std::string with_case(tss_string text, LetterCase target) {
    std::string copy(up_to_nul(text));
    if (!TSSis_utft()) {
        // Needs no pass of convert_single_bytes first, since map_character sends single bytes
        // through the same table.
        convert_classic(copy, byte_map_for(target));
        return copy;
    }
    const size_t done = convert_single_bytes(copy, byte_map_for(target));
    if (done == copy.size()) return copy;
    const std::optional<std::string> rest = with_unicode_case(tss_string(copy).substr(done), target);
    // If the Unicode step fails, the copy is returned with only its first `done` bytes converted.
    return rest ? copy.erase(done) + *rest : copy;
}

}  // namespace tarv
