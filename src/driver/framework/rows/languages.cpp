/*
 * Translates between the indicator byte of a language slot and the language code in the database.
 */
#include "driver/framework/rows/languages.h"

#include <algorithm>

#include "env/texts/data_languages.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr std::string_view kNoLanguageCode = "     ";

}  // namespace

std::string_view language_code_of(char indicator) {
    return al_lang_code(indicator & kMlvLanguageMask).substr(0, kLanguageCodeLength);
}

std::string_view code_of_indicator(char indicator) {
    return indicator & kMlvNeedsCheck ? kNoLanguageCode : language_code_of(indicator);
}

// Blanks mark a text still to be translated, so the indicator takes the number of its slot: in
// slot 3 it is kMlvNeedsCheck, kMlvValid and 3. A known code gives its index in the language list
// instead, and an unknown one kMlvUndetermined.
char indicator_of_code(std::string_view code, int slot) {
    if (code == kNoLanguageCode) return static_cast<char>(kMlvNeedsCheck | kMlvValid | slot);
    const std::span<const DataLanguage> languages = al_data_langs();
    const auto found = std::ranges::find_if(
        languages, [&](const DataLanguage& language) { return equal_ignoring_case(language.code, code); });
    return static_cast<char>(kMlvValid | (found == languages.end() ? kMlvUndetermined : found - languages.begin()));
}

}  // namespace tarv::driver
