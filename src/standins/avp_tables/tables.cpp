/*
 * Reads comma-separated text into a head line and rows of trimmed strings, and finds a row's value
 * by the name of its column. Numbers stay text until a caller passes them to table_number. An
 * unknown column, a short row and a malformed number all end as an empty string or 0 instead of an
 * error, so callers see only defaults.
 */
#include "standins/avp_tables/tables.h"

#include <algorithm>
#include <charconv>

#include "env/settings/profile.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::avp {

std::optional<Table> Table::read(const std::string& path) {
    const platform::Result<std::string> contents = platform::read_file(path);
    if (!contents) return std::nullopt;
    return parse(*contents);
}

std::optional<Table> Table::parse(std::string_view contents) {
    const std::vector<std::string_view> lines = split_lines(contents);
    if (lines.empty()) return std::nullopt;
    Table table;
    for (const std::string_view name : split(lines.front(), ',')) table.head_.emplace_back(trim(name));
    for (size_t i = 1; i < lines.size(); ++i) {
        if (trim(lines[i]).empty()) continue;
        std::vector<std::string>& row = table.rows_.emplace_back();
        for (const std::string_view value : split(lines[i], ',')) row.emplace_back(trim(value));
        // A short row is filled up to the head's width; a longer one keeps its surplus values,
        // which no column name reaches.
        row.resize(std::max(row.size(), table.head_.size()));
    }
    return table;
}

std::optional<size_t> Table::column(std::string_view name) const {
    // When the head names a column twice, the first one wins.
    const auto found =
        std::ranges::find_if(head_, [&](const std::string& each) { return equal_ignoring_case(each, name); });
    if (found == head_.end()) return std::nullopt;
    return static_cast<size_t>(found - head_.begin());
}

std::string Table::value(const std::vector<std::string>& row, std::string_view name) const {
    const std::optional<size_t> found = column(name);
    return found && *found < row.size() ? row[*found] : std::string();
}

std::string product_setting(std::string_view file, std::string_view section, std::string_view key) {
    const char* root = platform::get_variable("QRV");
    const std::string directory = std::string(root ? root : ".") + "/lib";
    return read_profile_string(profile_file_path(directory, file), section, key);
}

double table_number(std::string_view text) {
    text = trim(text);
    // from_chars takes a minus sign but no plus sign, so "+5" must lose its sign to be read as 5.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

}  // namespace tarv::avp
