// The command line of the reconfiguration, validation and multi-language tools: company numbers after `-C`, table names
// after `-N` and in the files of `-I`, and names that carry their own company.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/names.h"
#include "util/short_options.h"

namespace tarv {

/// Of a line of a file of table names, without its line end.
inline constexpr size_t kLongestTableListLine = 63;

/// A text of digits only, below 1000: its number; else -1.
int32_t qdm_parse_compnr(std::string_view text);
/// Two such texts joined by a minus sign: 0 when the first is not above the last, else -1.
int qdm_parse_compnr_range(std::string_view text, Compnr& first, Compnr& last);

/// `-C`, whose value `options` holds: a range in one argument ("112-114") or in three ("112 - 114", where a last
/// number below the first adds nothing), or a list of the value and every following argument that does not begin with
/// a minus sign. Advances `options` past what it took. False after the message.
bool qdm_read_company_option(ShortOptions& options, std::vector<Compnr>& companies);
/// `-N`: the value and every following argument that does not begin with a minus sign.
void qdm_read_name_option(ShortOptions& options, std::vector<std::string>& names);
/// The option that `options` read last as the user typed it: "-x", or a long option whole.
std::string qdm_option_typed(const ShortOptions& options);
/// `-I`: the names of a file, one a line; a line too long is refused. False after the message.
bool qdm_read_table_list(const std::string& path, std::vector<std::string>& names);

/// How `qdm_read_list_option` took an option.
enum class ListOption { kRead, kRefused, kOther };
/// The options that these tools read alike: -C, -E, -I, -N and -s. kRefused after the message; kOther for a letter
/// of the tool's own.
ListOption qdm_read_list_option(int letter, ShortOptions& reader, std::vector<std::string>& tables,
                                std::vector<Compnr>& companies);

/// A name as the tools take it: eight letters or digits, then the three digits of a company, and (where it may) a '+'.
struct ToolTableName {
    std::string table;
    std::optional<Compnr> compnr;  // none: every company of the list
    bool resume = false;           // the '+'
};
/// None for a name of another form.
std::optional<ToolTableName> qdm_split_table_name(std::string_view name, bool plus_allowed = false);

}  // namespace tarv
