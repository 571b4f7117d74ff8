// The user-interface options: numbered commands that a key triggers, with a label and two further texts. The
// process-wide groups and labels come once from lib/dtopt and the user's language; a form may add its own rows.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::builtins {

struct OptionRow {
    std::string label;
    std::string text2;
    std::string text3;
    int16_t key = 0;  // the first character of the key field, sign-extended
    int16_t code = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

struct OptionGroup {
    std::vector<OptionRow> rows;  // at most 255
    std::string keys;             // of its rows that are no separators, in row order
};

constexpr size_t kOptionGroups = 28;
constexpr size_t kOptionLabels = 50;
constexpr size_t kMaxGroupRows = 255;

using OptionBits = std::bitset<128>;

struct OptionTables {
    std::array<OptionGroup, kOptionGroups> groups;
    std::array<std::string, kOptionLabels> labels;  // numbered from 1
};

/// The group of a letter of the file; none for a letter without a group.
std::optional<size_t> option_group_of(char letter);

/// The tables of the text of an option file.
OptionTables dtopt_parse(std::string_view text);

/// The tables of the user's language, read at the first use; a missing file ends the runtime with its name.
const OptionTables& dtopt_tables();
/// In place of the file, for tests; without tables, the next use reads the file again.
void dtopt_set(std::optional<OptionTables> tables);

/// The rows of a form's packed option data; at most 255.
std::vector<OptionRow> gen_field_line(std::string_view packed);

/// The label numbered 1 to 50, else empty.
std::string_view option_label(int32_t number);

/// The code of the first row with the key: -1 when none has it, -2 when `bits` lacks its code.
int32_t option_code_by_key(const std::vector<OptionRow>& rows, int32_t key, const OptionBits* bits);
/// The key of the first row with the code, or 0.
int32_t option_key_by_code(const std::vector<OptionRow>& rows, int32_t code);
/// Whether the first row with the code exists and, with `bits`, its bit is set.
bool option_allowed(const std::vector<OptionRow>& rows, int32_t code, const OptionBits* bits);
/// The keys of the rows, or with `bits` of those whose code is allowed (keys 1 to 127).
std::string option_keys(const std::vector<OptionRow>& rows, const OptionBits* bits);
/// For each row, of the first with its key: label and second text as "%-23.23s%-13.13s", skipping those that `bits`
/// does not allow.
std::vector<std::string> option_help_lines(const std::vector<OptionRow>& rows, const OptionBits* bits);

}  // namespace tarv::builtins
