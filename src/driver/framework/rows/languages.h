#pragma once

#include <bitset>
#include <string_view>

#include "driver/framework/dictionary/dictionary.h"

// A row holds a multi-language column as one slot for each language: the value, and an indicator byte that says which
// language the text is really in. The database holds that byte as a language code, the translation indicator.

namespace tarv::driver {

/// One mark for each slot that a column can have.
using LanguageMarks = std::bitset<256>;

/// Where a part of a multi-language column lies in the row, in one language.
inline int slot_offset(const dbs_column& part, int language) {
    return part.offset + language * (part.element + 1);
}

/// `column` is the base column.
inline int indicator_offset(const dbs_column& column, int language) {
    return slot_offset(column, language) + column.element;
}

/// The code of the indicator's language, whether or not the text has yet to be translated.
std::string_view language_code_of(char indicator);

/// What the database holds: the same, but blanks for a text that has yet to be translated.
std::string_view code_of_indicator(char indicator);
char indicator_of_code(std::string_view code, int slot);

}  // namespace tarv::driver
