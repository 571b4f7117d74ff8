// The command line that the table tools share: company numbers, table names and their list files, the package
// combination, the error file and the server of the legacy interface. Each tool's own options are in its program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/names.h"
#include "util/short_options.h"

namespace tarv {

inline constexpr Compnr kLastToolCompnr = 999;

/// What `-C` chose: a range from `first` to `last`, or the numbers of `list`.
struct CompanySelection {
    Compnr first = 0;
    Compnr last = kLastToolCompnr;
    bool range = false;
    std::vector<Compnr> list;

    /// In range form every number from first to last, else the list.
    std::vector<Compnr> companies() const;
};

/// Reads the company specification from `arguments[index]`, the argument that carries `-C`: joined to it
/// ("-C112-114", "-C12"), or in the arguments after it ("112-114", "112 - 114", "112 113"). `index` is left at the
/// first argument after the specification. None with the message in `refusal` for a fault.
std::optional<CompanySelection> qdm_read_company_specification(std::span<char* const> arguments, size_t& index,
                                                               std::string& refusal);
/// The same, where every fault ends the program through `qdm_fatal`.
CompanySelection qdm_parse_company_option(std::span<char* const> arguments, size_t& index);

/// `-C` as the dump and load tools read it with `al_getopt`, which has just taken its value: the specification from
/// the argument that carries the option on; a second `-C`, or a list of two or more companies that is not at the end,
/// ends the program. The reader goes on after the specification.
void qdm_take_company_option(ShortOptions& line, std::optional<CompanySelection>& companies);

/// `-t`: one character from the runtime's backslash escapes, neither a backslash nor a line feed; anything else ends
/// the program.
char qdm_separator_option(std::string_view text);

/// The number when the text is digits only, else -1.
int32_t qdm_digits_value(std::string_view text);

/// How a table name may be written where the tool reads one.
enum class TableNameForm {
    kTable,             // ttadv200: eight letters or digits
    kTableCompany,      // ttadv200112: and three digits of a company
    kTableCompanyPlus,  // ttadv200112+: and a '+' after them, or without the company
};

/// Whether a name may name a file or enter SQL: letters and digits, in the lengths of the form.
bool qdm_valid_table_name(std::string_view name, TableNameForm form = TableNameForm::kTable);

/// The lines of a list file of table names, each without its line end: at most `longest_line` characters to a name,
/// the rest of a longer line making the next. A file that cannot be read is refused; each name, an empty one too, is
/// checked by the caller.
struct NameList {
    std::vector<std::string> names;
    std::string refusal;  // empty when the file was read
    int error = 0;        // the system's, when the file could not be opened
};
NameList qdm_read_name_list(const std::string& path, size_t longest_line);

/// Scans all arguments before the options: "-E file" (or "-Efile") sends the error stream to the file, and "-p name"
/// (or "-pname", the last one wins) names the package combination, which must have its file
/// lib/fd<release>.<name>; it then goes into PACKAGE_COMB. 0, or -1 after the message.
int qdm_set_package_combination(std::span<char* const> arguments);
/// Whether `-E` sent the error stream to a file.
bool qdm_errors_redirected();

/// `-E` inside the option loops: reopens the error stream on the file. 0, or -1.
int qdm_redirect_errors(const std::string& path);

/// The `-d` text of the legacy interface: a driver letter or a server specification, made the client's one server.
/// 0, or 1 for a letter that names no driver.
int qdm_set_server_spec(std::string_view text);
/// The five lines of the usage text that explain `-d`.
void qdm_print_driver_usage(std::FILE* stream);

}  // namespace tarv
