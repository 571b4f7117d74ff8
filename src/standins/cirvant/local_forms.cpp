#include "standins/cirvant/local_forms.h"

#include <array>
#include <cstring>

#include "standins/cirvant/exports.h"

namespace tarv::cirvant {

namespace {

/// They take one byte in Shift JIS and two in EUC, yet must be the same TSS characters under both.
constexpr bool is_halfwidth_katakana(char32_t code) {
    return code >= 0xFF61 && code <= 0xFF9F;
}

tss_char classic_meta_max(const Settings& library) {
    if (library.character_set().multibyte()) return library.meta_max_to_tss ? library.meta_max_to_tss() : kTssMetaMax;
    return library.single_byte_meta_max_to_tss ? library.single_byte_meta_max_to_tss() : kTssMetaMax;
}

}  // namespace

size_t NativeForm::write_meta_max(char* out) const {
    const Settings& library = settings();
    uint16_t code = 0;
    if (set_.multibyte() && library.meta_max_to_native) code = library.meta_max_to_native();
    if (!set_.multibyte() && library.single_byte_meta_max_to_native) code = library.single_byte_meta_max_to_native();

    size_t size = 0;
    if (code > 0xFF) out[size++] = static_cast<char>(code >> 8);
    if (code != 0) out[size++] = static_cast<char>(code);
    return size;
}

char32_t TssForm::code_of_high_byte(char byte) {
    const CharacterSet& set = settings().character_set();
    return set.multibyte() ? static_cast<unsigned char>(byte) : set.decode({&byte, 1}).code;
}

tss_char TssForm::classic_character(char32_t code) {
    if (code == kMetaMaxCodePoint) return classic_meta_max(settings());

    const CharacterSet& set = settings().character_set();
    std::array<char, kMaxUnits> native;
    const size_t size = set.encode(code, native.data());
    if (size == 0) return 0;

    const auto byte = static_cast<unsigned char>(native[0]);
    if (!set.multibyte() && byte > kTssLeadByte) return byte;
    if (is_unassigned_byte(code)) return 0;
    return four_byte_form(code, size > 1 && !is_halfwidth_katakana(code) ? kDoubleByteBase : kNarrowBase);
}

int32_t TssCleanNative(char* text, int32_t length) {
    const size_t size = length < 0 ? std::strlen(text) : ::strnlen(text, length);
    const NativeForm native;
    int32_t first_bad = 0;
    for (size_t position = 0; position < size;) {
        const Decoded decoded = native.read({text + position, size - position});
        if (!is_scalar_value(decoded.code)) {
            std::memset(text + position, ' ', decoded.size);
            if (first_bad == 0) first_bad = static_cast<int32_t>(position) + 1;
        }
        position += decoded.size;
    }
    return first_bad;
}

int32_t TssWcLegacyWidth(tss_char character) {
    return counts_double(character) ? 2 : 1;
}

int32_t TssFindTss(tss_char character, uint8_t converter) {
    if (converter >= TssGetConverterCount() || !TSSwc_isvalid(character)) return -1;
    const CharacterSet& set = CharacterSet::at(converter);

    char32_t code = character;
    if (!is_single_byte(character)) {
        code = code_point_of(character, settings().utft());
    } else if (character > kTssLeadByte && !set.multibyte()) {
        const auto byte = static_cast<char>(character);
        code = set.decode({&byte, 1}).code;
    }

    std::array<char, kMaxUnits> native;
    const size_t size = is_scalar_value(code) ? set.encode(code, native.data()) : 0;
    return size != 0 ? static_cast<int32_t>(size) : -1;
}

}  // namespace tarv::cirvant
