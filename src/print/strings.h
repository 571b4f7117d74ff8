#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The print program's texts by their resource numbers. Its own are English; a language library ("res", "PNV", a
// language code and ".so", env/system/language_resources.h) holds the same numbers in its language and answers
// kStringTableExport. A number that the library lacks keeps its English text.

namespace tarv::print {

enum StringId : int32_t {
    kStrFailedToCreate = 103,
    kStrNoValidPrinter = 105,
    kStrChangeFont = 114,
    kStrBinAssignment = 115,
    kStrChangeAspectRatio = 116,
    kStrChangeSpacing = 118,
    kStrChangePosition = 119,
    kStrDeviceBinAssignment = 157,
    kStrChangeDeviceFont = 158,
    kStrChangeDeviceSpacing = 159,
    kStrChangeDevicePosition = 160,
    kStrNoHelpFile = 165,
    kStrApplicationTitle = 57344,
};

struct StringEntry {
    int32_t id;
    std::u16string_view text;
};

/// A label of a menu, the tool bar or a dialog, by the program's own English text.
struct LabelEntry {
    std::u16string_view english;
    std::u16string_view text;
};

struct StringTable {
    std::span<const StringEntry> strings;
    std::span<const LabelEntry> labels;
};

/// What a language library exports: `const StringTable* prenvo_strings()`.
inline constexpr const char* kStringTableExport = "prenvo_strings";
using StringTableFunction = const StringTable*();
/// The module's code in the names of its language libraries, and the version they must carry.
inline constexpr std::string_view kLanguageModule = "PNV";
inline constexpr std::string_view kResourceVersion = "PNV PRNV10";

/// The text of a number: the language library's, else the program's own; empty for an unknown number.
std::u16string_view resource_text(int32_t id);
/// A menu's, the tool bar's or a dialog's label: the language library's, else `english` itself.
std::u16string_view label_text(std::u16string_view english);
/// From now on the texts come from `table` first; null goes back to the program's own.
void use_string_table(const StringTable* table);

/// Loads the language library of the user's language from `directory`, when there is one that fits.
void load_language_library(const std::string& directory);
/// Goes back to the program's own texts and frees the language library, if one was loaded.
void free_language_library();

}  // namespace tarv::print
