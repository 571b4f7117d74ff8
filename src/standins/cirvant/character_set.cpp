#include "standins/cirvant/character_set.h"

#include <algorithm>
#include <numeric>
#include <ranges>
#include <string>

#include "text/collation_library.h"
#include "text/unicode_library.h"
#include "util/strings.h"

namespace tarv::cirvant {

namespace {

constexpr bool kMultibyte = true;
constexpr bool kSingleByte = false;
constexpr bool kBytesAreCodePoints = true;

constexpr CharacterSetFacts kCharacterSets[] = {
    {"ISO88591", "ISO 8859-1, Western European", "ISO-8859-1", 500, kSingleByte, kBytesAreCodePoints},
    {"ISO88592", "ISO 8859-2, Central European", "ISO-8859-2", 870},
    {"ISO88593", "ISO 8859-3, South European", "ISO-8859-3", 905},
    {"ISO88594", "ISO 8859-4, North European", "ISO-8859-4", 1069},
    {"ISO88595", "ISO 8859-5, Cyrillic", "ISO-8859-5", 1025},
    {"ISO88596", "ISO 8859-6, Arabic", "ISO-8859-6", 420},
    {"ISO88597", "ISO 8859-7, Greek", "ISO-8859-7", 875},
    {"ISO88598", "ISO 8859-8, Hebrew", "ISO-8859-8", 424},
    {"ISO88599", "ISO 8859-9, Turkish", "ISO-8859-9", 1026},
    {"ISO885910", "ISO 8859-10, Nordic", "ISO-8859-10", 1069},
    {"ISO885911", "ISO 8859-11, Thai", "ISO-8859-11", 838},
    {"ISO885913", "ISO 8859-13, Baltic", "ISO-8859-13", 1112},
    {"ISO885914", "ISO 8859-14, Celtic", "ISO-8859-14", 500},
    {"ISO885915", "ISO 8859-15, Western European with euro", "ISO-8859-15", 924},
    {"CP874", "Windows Thai", "windows-874", 838},
    {"CP1250", "Windows Central European", "windows-1250", 1153},
    {"CP1251", "Windows Cyrillic", "windows-1251", 1154},
    {"CP1252", "Windows Western European", "windows-1252", 1148},
    {"CP1253", "Windows Greek", "windows-1253", 875},
    {"CP1254", "Windows Turkish", "windows-1254", 1155},
    {"CP1255", "Windows Hebrew", "windows-1255", 424},
    {"CP1256", "Windows Arabic", "windows-1256", 420},
    {"CP1257", "Windows Baltic", "windows-1257", 1156},
    {"CP1258", "Windows Vietnamese", "windows-1258", 1164},
    {"CP932", "Windows Japanese", "windows-932", 939, kMultibyte},
    {"CP936", "Windows Simplified Chinese", "windows-936", 1388, kMultibyte},
    {"CP949", "Windows Korean", "windows-949", 1364, kMultibyte},
    {"CP950", "Windows Traditional Chinese", "windows-950", 937, kMultibyte},
    {"SJIS", "Shift JIS, Japanese", "Shift_JIS", 939, kMultibyte},
    {"KANJI-EUC", "EUC, Japanese", "EUC-JP", 939, kMultibyte},
    {"GB2312", "EUC, Simplified Chinese", "GB2312", 935, kMultibyte},
    {"WANSUNG", "EUC, Korean", "EUC-KR", 933, kMultibyte},
    {"BIG5", "Big5, Traditional Chinese", "Big5", 937, kMultibyte},
};

/// Whether two names are the same but for case, hyphens and underscores.
bool same_significant_part(std::string_view one, std::string_view other) {
    constexpr auto significant = std::views::filter([](char c) { return c != '-' && c != '_'; });
    return std::ranges::equal(one | significant, other | significant,
                              [](char a, char b) { return to_upper(a) == to_upper(b); });
}

/// A converter that fails where ICU would substitute; null when ICU has none of that name.
UConverter* open_strict_converter(const char* name) {
    const UnicodeLibrary& icu = unicode_library();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = icu.converter_open(name, &status);
    icu.converter_set_to_unicode_callback(converter, icu.converter_stop_to_unicode, nullptr, nullptr, nullptr, &status);
    icu.converter_set_from_unicode_callback(converter, icu.converter_stop_from_unicode, nullptr, nullptr, nullptr,
                                            &status);
    return converter;
}

}  // namespace

std::span<const CharacterSetFacts> known_character_sets() {
    return kCharacterSets;
}

std::optional<uint8_t> find_character_set(std::string_view name) {
    for (uint8_t index = 0; index < std::size(kCharacterSets); ++index) {
        if (same_significant_part(kCharacterSets[index].name, name)) return index;
    }
    return std::nullopt;
}

CharacterSet& CharacterSet::at(uint8_t index) {
    // Never destroyed: programs convert text for their log while they end.
    static constinit std::array<CharacterSet*, std::size(kCharacterSets)> sets{};
    static constinit std::array<std::once_flag, std::size(kCharacterSets)> opened;
    std::call_once(opened[index], [index] { sets[index] = new CharacterSet(kCharacterSets[index]); });
    return *sets[index];
}

void CharacterSet::CloseConverter::operator()(UConverter* converter) const {
    unicode_library().converter_close(converter);
}

CharacterSet::CharacterSet(const CharacterSetFacts& facts)
    : multibyte_(facts.multibyte),
      converter_(facts.bytes_are_code_points ? nullptr : open_strict_converter(facts.icu_name)) {
    if (!multibyte_) tabulate(facts.bytes_are_code_points);
}

void CharacterSet::tabulate(bool bytes_are_code_points) {
    std::array<char, 256 - kFirstNonAscii> high;
    for (size_t index = 0; index < high.size(); ++index) high[index] = static_cast<char>(kFirstNonAscii + index);
    std::array<char32_t, high.size()> decoded;
    if (bytes_are_code_points) {
        std::iota(decoded.begin(), decoded.end(), kFirstNonAscii);
    } else {
        for (size_t done = 0; done < high.size();) {
            done += decode_alone(std::span(high).subspan(done), std::span(decoded).subspan(done));
            if (done == high.size()) break;
            decoded[done] = decode_multibyte({&high[done], 1}).code;
            ++done;
        }
    }
    for (char32_t value = 0; value < code_of_byte_.size(); ++value) {
        const char byte = static_cast<char>(value);
        const char32_t code = value < kFirstNonAscii ? value : decoded[value - kFirstNonAscii];
        code_of_byte_[value] = is_scalar_value(code) ? code : kUnassignedByte + value;
        if (value >= kFirstNonAscii) byte_of_code_[value - kFirstNonAscii] = {code_of_byte_[value], byte};
    }
    std::ranges::sort(byte_of_code_, [](const auto& a, const auto& b) {
        return std::pair(a.first, static_cast<uint8_t>(a.second)) < std::pair(b.first, static_cast<uint8_t>(b.second));
    });
}

size_t CharacterSet::decode_alone(std::span<const char> bytes, std::span<char32_t> codes) const {
    if (!converter_) return 0;

    const std::lock_guard lock(converter_mutex_);
    std::array<UChar, kMaxUnits*(256 - kFirstNonAscii)> units;
    std::array<int32_t, units.size()> offsets;
    UChar* target = units.data();
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    unicode_library().converter_reset_to_unicode(converter_.get());
    unicode_library().converter_to_unicode(converter_.get(), &target,
                                           units.data() + std::min(units.size(), kMaxUnits * bytes.size()), &source,
                                           bytes.data() + bytes.size(), offsets.data(), true, &status);
    // A byte is taken only where it gave one whole character of its own, the next unit coming from the next byte.
    const auto produced = static_cast<size_t>(target - units.data());
    size_t taken = 0;
    while (taken < produced && static_cast<size_t>(offsets[taken]) == taken && !U16_IS_SURROGATE(units[taken]) &&
           (taken + 1 < produced ? static_cast<size_t>(offsets[taken + 1]) == taken + 1 : U_SUCCESS(status))) {
        codes[taken] = units[taken];
        ++taken;
    }
    return taken;
}

Decoded CharacterSet::decode_multibyte(std::string_view text) const {
    if (const char32_t first = static_cast<unsigned char>(text[0]); first < kFirstNonAscii) return {first, 1};
    if (!converter_) return {kUnmapped, 1};

    const std::lock_guard lock(converter_mutex_);
    unicode_library().converter_reset_to_unicode(converter_.get());
    UErrorCode status = U_ZERO_ERROR;
    const char* next = text.data();
    const UChar32 code = unicode_library().converter_next_character(converter_.get(), &next,
                                                                    next + std::min(text.size(), kMaxUnits), &status);
    const auto size = std::max<size_t>(next - text.data(), 1);
    if (status == U_INVALID_CHAR_FOUND) return {kUnmapped, size};
    return U_SUCCESS(status) ? Decoded{static_cast<char32_t>(code), size} : Decoded{kMalformed, 1};
}

size_t CharacterSet::encode(char32_t code, char* out) const {
    if (code < kFirstNonAscii || (code < code_of_byte_.size() && code_of_byte_[code] == code)) {
        *out = static_cast<char>(code);
        return 1;
    }
    if (multibyte_) return encode_multibyte(code, out);
    const auto after = std::ranges::upper_bound(byte_of_code_, code, std::less(), &std::pair<char32_t, char>::first);
    if (after == byte_of_code_.begin() || std::prev(after)->first != code) return 0;
    *out = std::prev(after)->second;
    return 1;
}

size_t CharacterSet::encode_multibyte(char32_t code, char* out) const {
    // None of the sets reaches beyond the Basic Multilingual Plane.
    if (!converter_ || code >= kFirstSupplementary) return 0;

    const std::lock_guard lock(converter_mutex_);
    const auto unit = static_cast<UChar>(code);
    std::array<char, kMaxUnits> bytes;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size =
        unicode_library().converter_from_unicode(converter_.get(), bytes.data(), bytes.size(), &unit, 1, &status);
    // Some tables turn a character into its ASCII look-alike, which would not come back the same.
    if (U_FAILURE(status) || size == 0 || static_cast<unsigned char>(bytes[0]) < kFirstNonAscii) return 0;
    std::copy_n(bytes.begin(), size, out);
    return size;
}

uint8_t CharacterSet::maximally_collating_byte() {
    if (!maximally_collating_) maximally_collating_ = find_last_sorting_byte();
    return *maximally_collating_;
}

uint8_t CharacterSet::find_last_sorting_byte() const {
    uint8_t last = 'Z';
    UErrorCode status = U_ZERO_ERROR;
    const CollatorPointer collator(collation_library().open("root", &status));
    if (multibyte_ || U_FAILURE(status)) return last;

    for (size_t byte = kTssLeadByte + 1; byte < code_of_byte_.size(); ++byte) {
        if (!is_scalar_value(code_of_byte_[byte])) continue;
        const auto candidate = static_cast<UChar>(code_of_byte_[byte]);
        const auto best = static_cast<UChar>(code_of_byte_[last]);
        if (collation_library().greater(collator.get(), &candidate, 1, &best, 1)) last = static_cast<uint8_t>(byte);
    }
    return last;
}

}  // namespace tarv::cirvant
