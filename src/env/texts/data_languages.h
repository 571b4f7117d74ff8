#pragma once

// The languages in which an installation keeps its data, from lib/data_langs. Index 0 is the base language; the
// available languages follow it, and then those that are being added or removed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

constexpr size_t kLanguageCodeLength = 5;
constexpr int32_t kUndeterminedLanguage = 63;
constexpr std::string_view kUndeterminedLanguageCode = "und  ";

struct DataLanguage {
    std::string code;   // filled with blanks, as in "en_US" and "nl   "
    char status;        // 'b' base, 'a' available, '+' or '-'
    std::string label;  // empty until set
};

/// Reads the file, once. A faulty file ends the process.
void al_read_data_langs();
/// The same for a file's contents, which take the place of what was read before.
void al_read_data_langs(std::string_view contents);

bool al_data_langs_used();
std::span<const DataLanguage> al_data_langs();
/// Both are -1 when data languages are not used.
int32_t al_available_lang_count();
int32_t al_lang_count();

/// Both also know kUndeterminedLanguage, and give a telling text for an index outside the table.
std::string_view al_lang_code(int32_t index);
std::string_view al_lang_label(int32_t index);
void al_set_lang_label(int32_t index, std::string_view label);
bool al_lang_labels_used();

/// Among the available languages, ignoring case; -1 when it is not there.
int32_t al_lang_index(std::string_view code);

/// -1 until one is chosen.
int32_t al_current_lang();
void al_set_current_lang(int32_t index);
/// False when the code is not available.
bool al_set_data_lang(std::string_view code);

/// Five characters: lower case before the first '_', upper case behind it.
std::string normalized_language_code(std::string_view code);

}  // namespace tarv
