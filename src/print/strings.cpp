/*
 * Looks up the print program's texts, preferring the table of a loaded language library and
 * falling back to built-in English. One process-wide pointer names the current table.
 * load_language_library sets it and free_language_library clears it, while resource_text and
 * label_text read it on each call, so a change shows at the next lookup.
 */
#include "print/strings.h"

#include <algorithm>

#include "env/system/language_resources.h"

namespace tarv::print {

namespace {

constexpr StringEntry kEnglish[] = {
    {kStrFailedToCreate, u"Failed to create file %1 (error %2)"},
    {kStrNoValidPrinter, u"There is currently no valid printer in your print setup."},
    {kStrChangeFont, u"Change font %1 (%2)"},
    {kStrBinAssignment, u"Bin assignment for %1"},
    {kStrChangeAspectRatio, u"Change minimum aspect ratio for barcode type %1"},
    {kStrChangeSpacing, u"Change font spacing (font %1: %2)"},
    {kStrChangePosition, u"Change position"},
    {kStrDeviceBinAssignment, u"Device specific bin assignment for %1"},
    {kStrChangeDeviceFont, u"Change device specific font %1 (%2)"},
    {kStrChangeDeviceSpacing, u"Change device specific font spacing (font %1: %2)"},
    {kStrChangeDevicePosition, u"Change device specific position"},
    {kStrNoHelpFile, u"Could not find Html Help file \"%1\"."},
    {kStrApplicationTitle, u"Prenvo"},
};

const StringTable*& language_table() {
    static const StringTable* table = nullptr;
    return table;
}

// A linear search: the first of two entries with the same number wins. The result points into the
// caller's table and lives only as long as that table.
const StringEntry* find_in(std::span<const StringEntry> strings, int32_t id) {
    const auto found = std::find_if(strings.begin(), strings.end(), [id](const StringEntry& e) { return e.id == id; });
    return found == strings.end() ? nullptr : &*found;
}

}  // namespace

std::u16string_view resource_text(int32_t id) {
    if (const StringTable* table = language_table()) {
        // An entry found here is final even if its text is empty; only a missing number falls
        // through to English.
        if (const StringEntry* entry = find_in(table->strings, id)) return entry->text;
    }
    const StringEntry* entry = find_in(kEnglish, id);
    return entry ? entry->text : std::u16string_view();
}

std::u16string_view label_text(std::u16string_view english) {
    if (const StringTable* table = language_table()) {
        const auto& labels = table->labels;
        const auto found =
            std::find_if(labels.begin(), labels.end(), [english](const LabelEntry& e) { return e.english == english; });
        if (found != labels.end()) return found->text;
    }
    return english;
}

void use_string_table(const StringTable* table) {
    language_table() = table;
}

void load_language_library(const std::string& directory) {
    wrt_set_resource_dir(directory);
    wrt_set_resource_version(kResourceVersion);
    const platform::Library* library = wrt_load_resource_dll(kLanguageModule);
    if (!library) return;
    // A library without the export leaves the current table as it was.
    if (auto* table = reinterpret_cast<StringTableFunction*>(library->find(kStringTableExport)))
        use_string_table(table());
}

void free_language_library() {
    // The pointer goes first because the table lies in the library's memory. Views handed out from
    // it must not be used after the free.
    use_string_table(nullptr);
    wrt_free_resource_dll();
}

}  // namespace tarv::print
