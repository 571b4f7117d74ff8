#include "env/system/version_records.h"

#include <algorithm>

#include "env/system/language_resources.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kMark = "@(#)";
constexpr std::string_view kTranslation = "Translation";
constexpr size_t kTableLength = 8;

bool is_hex(char c) {
    return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f');
}

std::optional<uint32_t> parse_table(std::string_view text) {
    if (text.size() != kTableLength || !std::ranges::all_of(text, is_hex)) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text)
        value = value * 16 + static_cast<uint32_t>(is_digit(c) ? c - '0' : to_lower(c) - 'a' + 10);
    return value;
}

bool is_name_character(char c) {
    return c > ' ' && c < 0x7f;
}

bool ends_record(char c) {
    return c == '\0' || c == '\n';
}

/// The record that starts right after a mark, if the bytes there are one; `rest` then starts after it.
std::optional<VersionRecord> read_record(std::string_view& rest) {
    const size_t name_end = std::ranges::find_if_not(rest, is_name_character) - rest.begin();
    if (name_end == 0 || name_end == rest.size() || rest[name_end] != ' ') return std::nullopt;
    std::string_view name = rest.substr(0, name_end);
    if (name.find(kMark) != std::string_view::npos) return std::nullopt;
    rest.remove_prefix(name_end + 1);
    const size_t value_end = std::ranges::find_if(rest, ends_record) - rest.begin();
    std::string_view value = rest.substr(0, value_end);
    rest.remove_prefix(value_end);
    if (value.ends_with('\r')) value.remove_suffix(1);

    VersionRecord record{{}, std::string(name), std::string(value)};
    const size_t separator = name.find('\\');
    if (separator != std::string_view::npos && parse_table(name.substr(0, separator))) {
        if (separator + 1 == name.size()) return std::nullopt;  // a table without a name
        record.table = to_lower(name.substr(0, separator));
        record.name = std::string(name.substr(separator + 1));
    }
    return record;
}

}  // namespace

std::string version_table_name(uint32_t translation) {
    return formatted("%08x", translation);
}

VersionBlock parse_version_block(std::string_view bytes) {
    VersionBlock block;
    for (size_t mark = bytes.find(kMark); mark != std::string_view::npos; mark = bytes.find(kMark)) {
        bytes.remove_prefix(mark + kMark.size());
        std::optional<VersionRecord> record = read_record(bytes);
        if (!record) continue;
        if (record->table.empty() && record->name == kTranslation) {
            if (const std::optional<uint32_t> translation = parse_table(record->value)) {
                block.translations.push_back(*translation);
            }
            continue;
        }
        block.records.push_back(std::move(*record));
    }
    const std::string own_table =
        version_table_name(block.translations.empty() ? kDefaultTranslation : block.translations.front());
    for (VersionRecord& record : block.records) {
        if (record.table.empty()) record.table = own_table;
    }
    return block;
}

std::string version_string_table(const VersionBlock& block, uint16_t user_language) {
    const uint32_t translation = block.translations.empty()       ? kDefaultTranslation
                                 : block.translations.size() == 1 ? block.translations.front()
                                                                  : uint32_t{user_language} << 16 | kUnicodeCodePage;
    return version_table_name(translation);
}

std::optional<std::string> version_string(const VersionBlock& block, std::string_view name, uint16_t user_language) {
    if (block.empty()) return std::nullopt;
    const std::string table = version_string_table(block, user_language);
    const auto found = std::ranges::find_if(
        block.records, [&](const VersionRecord& record) { return record.table == table && record.name == name; });
    if (found == block.records.end()) return std::nullopt;
    return found->value;
}

std::optional<std::string> wrt_get_version_string(const std::string& file, std::string_view name) {
    const platform::Result<std::string> contents = platform::read_file(file);
    if (!contents) return std::nullopt;
    return version_string(parse_version_block(*contents), name, wrt_user_language());
}

}  // namespace tarv
