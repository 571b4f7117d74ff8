/*
 * Picks from a file's version block the values that the page shows. read() parses the file's bytes
 * and passes the block to of_block(), which chooses one string table and refuses a block without a
 * Karnet number. The object keeps the whole block, and value() and other_names() scan its records
 * for that table at each call.
 */
#include "programs/skarvex/version_page_contents.h"

#include <algorithm>

#include "platform/file.h"
#include "util/strings.h"

namespace tarv::skarvex {
namespace {

constexpr std::string_view kInternalName = "InternalName";
constexpr std::string_view kFileVersion = "FileVersion";
constexpr std::string_view kKarnetNumber = "KarnetNumber";

bool has_field_of_its_own(std::string_view name) {
    return name == kInternalName || name == kFileVersion || name == kKarnetNumber;
}

bool before_without_case(const std::string& left, const std::string& right) {
    return to_lower(left) < to_lower(right);
}

}  // namespace

std::optional<VersionPageContents> VersionPageContents::read(const std::string& file, uint16_t user_language) {
    const platform::Result<std::string> bytes = platform::read_file(file);
    if (!bytes) return std::nullopt;
    return of_block(parse_version_block(*bytes), user_language);
}

std::optional<VersionPageContents> VersionPageContents::of_block(VersionBlock block, uint16_t user_language) {
    if (block.translations.empty()) return std::nullopt;
    // Must come before the constructor call below, which moves the block away.
    std::string table = version_string_table(block, user_language);
    VersionPageContents contents(std::move(block), std::move(table));
    contents.karnet_number_ = contents.value(kKarnetNumber);
    // value() gives an empty string for a missing name, so a missing and an empty number both end
    // here.
    if (contents.karnet_number_.empty()) return std::nullopt;
    contents.internal_name_ = contents.value(kInternalName);
    contents.file_version_ = contents.value(kFileVersion);
    return contents;
}

// The name must match in case too, and the first matching record wins.
std::string VersionPageContents::value(std::string_view name) const {
    const auto found = std::ranges::find_if(
        block_.records, [&](const VersionRecord& record) { return record.table == table_ && record.name == name; });
    return found == block_.records.end() ? std::string() : found->value;
}

std::vector<std::string> VersionPageContents::other_names() const {
    std::vector<std::string> names;
    for (const VersionRecord& record : block_.records) {
        if (record.table == table_ && !has_field_of_its_own(record.name)) names.push_back(record.name);
    }
    // Stable, so names that differ only in case keep the block's order: b, A, a become A, a, b.
    std::ranges::stable_sort(names, before_without_case);
    return names;
}

}  // namespace tarv::skarvex
