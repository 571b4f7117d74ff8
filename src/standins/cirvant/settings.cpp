#include "standins/cirvant/settings.h"

#include <utility>

#include "standins/cirvant/exports.h"

namespace tarv::cirvant {

namespace {

bool is_converter(uint8_t index) {
    return index < known_character_sets().size();
}

const CharacterSetFacts& current_facts() {
    return known_character_sets()[settings().converter];
}

}  // namespace

uint8_t TssGetConverterCount() {
    return static_cast<uint8_t>(known_character_sets().size());
}

uint8_t TssFindConverter(const char* name) {
    return find_character_set(name != nullptr ? name : "").value_or(TssGetConverterCount());
}

uint8_t TssSetCurrentConverterIndex(uint8_t converter) {
    return is_converter(converter) ? std::exchange(settings().converter, converter) : settings().converter;
}

uint8_t TssGetCurrentConverterIndex() {
    return settings().converter;
}

const char* TssGetConverterName(uint8_t converter) {
    return is_converter(converter) ? known_character_sets()[converter].name : "";
}

const char* TssGetConverterDescription(uint8_t converter) {
    return is_converter(converter) ? known_character_sets()[converter].description : "";
}

const char* TssGetCurrentConverterName() {
    return current_facts().name;
}

const char* TssGetCurrentConverterDescription() {
    return current_facts().description;
}

int32_t TssGetWidthOfAmbiguousEastAsianWidth() {
    return current_facts().multibyte ? 2 : 1;
}

int32_t TssGetEbcdicCCSID() {
    return current_facts().ebcdic_ccsid;
}

int32_t TssIsMultibyte() {
    return current_facts().multibyte;
}

int32_t TssIsHighAsciiCompatible(uint8_t converter) {
    return is_converter(converter) && !known_character_sets()[converter].multibyte;
}

void TssSetMaximallyCollatingSingleByteTssPoint(uint8_t character) {
    settings().character_set().set_maximally_collating_byte(character);
}

uint8_t TssGetMaximallyCollatingSingleByteTssPoint() {
    return settings().character_set().maximally_collating_byte();
}

SingleByteMetaMaxHandler TssSetSingleByteMetaMaxToNativeHandler(SingleByteMetaMaxHandler handler) {
    return std::exchange(settings().single_byte_meta_max_to_native, handler);
}

SingleByteMetaMaxHandler TssGetSingleByteMetaMaxToNativeHandler() {
    return settings().single_byte_meta_max_to_native;
}

MetaMaxToNativeHandler TssSetMetaMaxToNativeHandler(MetaMaxToNativeHandler handler) {
    return std::exchange(settings().meta_max_to_native, handler);
}

MetaMaxToNativeHandler TssGetMetaMaxToNativeHandler() {
    return settings().meta_max_to_native;
}

SingleByteMetaMaxHandler TssSetSingleByteMetaMaxToTssHandler(SingleByteMetaMaxHandler handler) {
    return std::exchange(settings().single_byte_meta_max_to_tss, handler);
}

SingleByteMetaMaxHandler TssGetSingleByteMetaMaxToTssHandler() {
    return settings().single_byte_meta_max_to_tss;
}

MetaMaxToTssHandler TssSetMetaMaxToTssHandler(MetaMaxToTssHandler handler) {
    return std::exchange(settings().meta_max_to_tss, handler);
}

MetaMaxToTssHandler TssGetMetaMaxToTssHandler() {
    return settings().meta_max_to_tss;
}

ConversionErrorHandler TssSetConversionErrorHandler(ConversionErrorHandler handler) {
    return std::exchange(settings().conversion_error, handler);
}

ConversionErrorHandler TssGetConversionErrorHandler() {
    return settings().conversion_error;
}

UtftModeHandler TssSetUtftModeHandler(UtftModeHandler handler) {
    return std::exchange(settings().utft_mode, handler);
}

UtftModeHandler TssGetUtftModeHandler() {
    return settings().utft_mode;
}

void TssSetNormalizationIsEnabled(int32_t enabled) {
    settings().normalization_enabled = enabled != 0;
}

int32_t TssGetNormalizationIsEnabled() {
    return settings().normalization_enabled;
}

}  // namespace tarv::cirvant
