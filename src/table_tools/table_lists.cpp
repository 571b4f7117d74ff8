/*
 * Turns command-line arguments and list files into company numbers and table names. An option with
 * several values reads on from `options.index` and leaves it at the first argument it did not
 * take, where the caller's parsing goes on. Results are appended, so repeated options add up and
 * duplicates stay. A refused value is reported on the spot, and what was appended before it
 * remains in the list.
 */
#include "table_tools/table_lists.h"

#include <algorithm>
#include <cerrno>

#include "table_tools/tool_options.h"
#include "table_tools/tool_output.h"

namespace tarv {
namespace {

constexpr size_t kCompnrDigits = 3;

std::string_view argument_at(const ShortOptions& options, size_t index) {
    // An index past the end, a null pointer and an empty argument all read as "", which ends a
    // list in is_more.
    return index < options.arguments.size() && options.arguments[index] ? options.arguments[index] : "";
}

bool is_more(const ShortOptions& options) {
    const std::string_view next = argument_at(options, options.index);
    return !next.empty() && next.front() != '-';
}

bool add_number(std::string_view text, std::vector<Compnr>& companies) {
    const int32_t number = qdm_parse_compnr(text);
    if (number < 0) {
        // A string_view need not end in a NUL, which %s relies on.
        const std::string shown(text);
        qdm_tool_message("Error: Invalid company number specified: '%s'\n", shown.c_str());
        return false;
    }
    companies.push_back(static_cast<Compnr>(number));
    return true;
}

void add_range(Compnr first, Compnr last, std::vector<Compnr>& companies) {
    for (int32_t compnr = first; compnr <= last; ++compnr) companies.push_back(static_cast<Compnr>(compnr));
}

}  // namespace

int32_t qdm_parse_compnr(std::string_view text) {
    const int32_t number = qdm_digits_value(text);
    return number > kLastToolCompnr ? -1 : number;
}

int qdm_parse_compnr_range(std::string_view text, Compnr& first, Compnr& last) {
    const size_t minus = text.find('-');
    if (minus == std::string_view::npos) return -1;
    const int32_t low = qdm_parse_compnr(text.substr(0, minus));
    // The split is at the first minus, so "1-2-3" fails on its second half "2-3". `first` and
    // `last` are written only on success.
    const int32_t high = qdm_parse_compnr(text.substr(minus + 1));
    if (low < 0 || high < 0 || low > high) return -1;
    first = static_cast<Compnr>(low);
    last = static_cast<Compnr>(high);
    return 0;
}

bool qdm_read_company_option(ShortOptions& options, std::vector<Compnr>& companies) {
    const std::string value(options.value);
    if (value.find('-') != std::string::npos) {
        Compnr first = 0;
        Compnr last = 0;
        if (qdm_parse_compnr_range(value, first, last) != 0) {
            qdm_tool_message("Error: Invalid company number range: '%s'\n", value.c_str());
            return false;
        }
        add_range(first, last, companies);
        return true;
    }
    // A lone minus next makes a range in three arguments; `options.index` stands on the minus and
    // the last number is one further.
    if (argument_at(options, options.index) == "-") {
        const int32_t first = qdm_parse_compnr(value);
        // add_number parses the same text again and fails; it is called for its message.
        if (first < 0) return add_number(value, companies);
        if (options.index + 1 >= options.arguments.size() || !options.arguments[options.index + 1]) {
            qdm_tool_message("Error: Incomplete company number range: '%s -'\n", value.c_str());
            return false;
        }
        const std::string_view last_text = argument_at(options, options.index + 1);
        const int32_t last = qdm_parse_compnr(last_text);
        if (last < 0) return add_number(last_text, companies);
        // Steps over the minus and the last number, also when 114 - 112 adds nothing; the same
        // range in one argument, "114-112", is refused above.
        options.index += 2;
        if (last >= first) add_range(static_cast<Compnr>(first), static_cast<Compnr>(last), companies);
        return true;
    }
    if (!add_number(value, companies)) return false;
    // With `-C 112 113 -s` the loop takes 113 and stops at -s.
    for (; is_more(options); ++options.index) {
        if (!add_number(argument_at(options, options.index), companies)) return false;
    }
    return true;
}

void qdm_read_name_option(ShortOptions& options, std::vector<std::string>& names) {
    // The value itself is taken even when it begins with a minus sign.
    names.emplace_back(options.value);
    for (; is_more(options); ++options.index) names.emplace_back(argument_at(options, options.index));
}

std::string qdm_option_typed(const ShortOptions& options) {
    return options.word.empty() ? "-" + std::string(options.named()) : std::string(options.word);
}

bool qdm_read_table_list(const std::string& path, std::vector<std::string>& names) {
    NameList list = qdm_read_name_list(path, kLongestTableListLine);
    if (list.error != 0 || !list.refusal.empty()) {
        if (list.error != 0) {
            qdm_tool_message("Error: Error reading file '%s' (errno %d)\n", path.c_str(), list.error);
        } else {
            qdm_tool_message("Error: Error reading file '%s' (%s)\n", path.c_str(), list.refusal.c_str());
        }
        return false;
    }
    // Reached only when the whole file was read, so a refused file adds no names.
    std::ranges::move(list.names, std::back_inserter(names));
    return true;
}

ListOption qdm_read_list_option(int letter, ShortOptions& reader, std::vector<std::string>& tables,
                                std::vector<Compnr>& companies) {
    const std::string value(reader.value);
    switch (letter) {
        case 'C': return qdm_read_company_option(reader, companies) ? ListOption::kRead : ListOption::kRefused;
        case 'E':
            if (qdm_redirect_errors(value) == 0) return ListOption::kRead;
            qdm_tool_message("Error: failed to redirect error ouput to '%s' (errno %d)\n", value.c_str(), errno);
            return ListOption::kRefused;
        case 'I': return qdm_read_table_list(value, tables) ? ListOption::kRead : ListOption::kRefused;
        case 'N': qdm_read_name_option(reader, tables); return ListOption::kRead;
        case 's': qdm_suppress_output(true); return ListOption::kRead;
        default: return ListOption::kOther;
    }
}

std::optional<ToolTableName> qdm_split_table_name(std::string_view name, bool plus_allowed) {
    const TableNameForm form = plus_allowed ? TableNameForm::kTableCompanyPlus : TableNameForm::kTableCompany;
    // A bare name is valid in either mode. This test comes first because the substr below throws
    // for a name shorter than kTableNameLength.
    if (!qdm_valid_table_name(name, TableNameForm::kTable) && !qdm_valid_table_name(name, form)) return std::nullopt;
    // Where a plus is allowed, "abcdefgh112+" gives table abcdefgh, company 112 and `resume`; a
    // bare "abcdefgh" leaves `compnr` unset.
    ToolTableName split{.table = std::string(name.substr(0, kTableNameLength))};
    std::string_view rest = name.substr(kTableNameLength);
    if (rest.ends_with('+')) {
        // Only with the company whose dump is resumed.
        if (rest.size() != kCompnrDigits + 1) return std::nullopt;
        split.resume = true;
        rest.remove_suffix(1);
    }
    if (!rest.empty()) split.compnr = static_cast<Compnr>(qdm_digits_value(rest));
    return split;
}

}  // namespace tarv
