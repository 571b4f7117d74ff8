// The first byte chooses what the rest is: a list file of table names (read with a longest line that the second byte
// sets, and by the list option of the tools), or the arguments after a tool's name, one to each line, read as the
// company specification of the dump and load tools and as `-C` of the other tools. Every name and company that is
// taken must have the form that lets it name a file or enter SQL.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "table_tools/table_lists.h"
#include "table_tools/tool_options.h"
#include "table_tools/tool_output.h"
#include "util/strings.h"

namespace tarv {
namespace {

bool is_company(int32_t compnr) {
    return compnr >= 0 && compnr <= kLastToolCompnr;
}

// A line of a list file is a name as it stands, empty or with its blanks: the split below refuses what is no table's.
void check_name(std::string_view name, size_t longest) {
    if (name.size() > longest || name.find('\n') != std::string_view::npos) std::abort();
    for (const bool plus : {false, true}) {
        const std::optional<ToolTableName> split = qdm_split_table_name(name, plus);
        if (!split) continue;
        if (!qdm_valid_table_name(split->table) || (split->compnr && !is_company(*split->compnr))) std::abort();
        if (split->resume && (!plus || !split->compnr)) std::abort();
    }
}

void read_list(std::string_view text, size_t longest) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / formatted("table_tool_list.%d", static_cast<int>(getpid()))).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    const NameList list = qdm_read_name_list(path, longest);
    if (list.refusal.empty()) {
        for (const std::string& name : list.names) check_name(name, longest);
    }
    std::vector<std::string> names;
    if (qdm_read_table_list(path, names)) {
        for (const std::string& name : names) check_name(name, kLongestTableListLine);
    }
    std::filesystem::remove(path);
}

void read_companies(std::string_view text) {
    std::vector<std::string> words{"qdmpre"};
    for (std::string_view rest = text; !rest.empty() || words.size() == 1;) {
        words.emplace_back(take_field(rest, '\n'));
        if (rest.empty()) break;
    }
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());

    size_t index = 1;
    std::string refusal;
    const std::optional<CompanySelection> selection = qdm_read_company_specification(arguments, index, refusal);
    if (selection) {
        if (index > arguments.size() || !refusal.empty()) std::abort();
        if (selection->range && (!is_company(selection->first) || !is_company(selection->last) ||
                                 selection->first > selection->last || !selection->list.empty()))
            std::abort();
        if (!selection->range && selection->list.empty()) std::abort();
        for (const Compnr compnr : selection->companies()) {
            if (!is_company(compnr)) std::abort();
        }
    } else if (refusal.empty()) {
        std::abort();
    }

    // The other tools, whose option reader has taken the value of "-C".
    ShortOptions options{.arguments = arguments, .letters = "C:", .report_errors = false};
    const std::string_view first = words[1];
    if (first == "-C") {
        if (words.size() < 3) return;
        options.value = words[2];
        options.index = 3;
    } else {
        options.value = first.starts_with("-C") ? first.substr(2) : first;
        options.index = 2;
    }
    const size_t after_value = options.index;
    std::vector<Compnr> companies;
    const bool read = qdm_read_company_option(options, companies);
    if (options.index > arguments.size()) std::abort();
    for (const Compnr compnr : companies) {
        if (!is_company(compnr)) std::abort();
    }
    if (read && companies.empty() && options.value.find('-') == std::string_view::npos && options.index == after_value)
        std::abort();
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const bool quiet = (qdm_suppress_output(true), true);
    (void)quiet;
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] % 2 == 0) {
        read_list(text, data[1] % 80);
    } else {
        read_companies(text);
    }
    return 0;
}
