/*
 * Turns the arguments that the table tools share into checked values. A company specification
 * passes through layers: `specification` picks the form, `checked_range` or `company_list` builds
 * the selection, and a fault comes back as an empty optional with its text in `refusal`, which
 * `qdm_parse_company_option` makes fatal. These readers share one `index` by reference and move it
 * past what they consume, so the caller goes on from there. The scan for `-E` and `-p` walks the
 * whole argument list by itself and keeps one flag for the process.
 */
#include "table_tools/tool_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "db/client/client.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "table_tools/tool_output.h"
#include "util/escapes.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kCompnrDigits = 3;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The cast is needed because `std::isalnum` is undefined for a negative `char` value.
bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The empty text is refused explicitly, since `std::all_of` is true for an empty range.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// An index past the end and a null entry both give empty text, so the readers may look ahead
// without checking bounds themselves. They can't tell a missing argument from an empty one.
std::string_view argument(std::span<char* const> arguments, size_t index) {
    return index < arguments.size() && arguments[index] != nullptr ? std::string_view(arguments[index]) : "";
}

/// A range, or none with the refusal for sides that are out of bounds or reversed.
std::optional<CompanySelection> checked_range(int32_t first, int32_t last, std::string& refusal) {
    // The tests below zero also catch text that is no number: "12-x" arrives here as 12 and -1.
    if (first < 0 || first > kLastToolCompnr || last < 0 || last > kLastToolCompnr) {
        refusal = "Company number(s) outside the permissible numeric range (0 - 999)!";
        return std::nullopt;
    }
    // Equal sides pass, so "5-5" selects the one company 5.
    if (last < first) {
        refusal = "Incorrect range specified. Lower range cannot be higher than upper range!";
        return std::nullopt;
    }
    CompanySelection selection;
    selection.first = static_cast<Compnr>(first);
    selection.last = static_cast<Compnr>(last);
    selection.range = true;
    return selection;
}

// Splits at the first minus, which the caller has already found: "112-114" gives "112" and "114".
// With "1-2-3" the right side is "2-3", which is not all digits, becomes -1 and is refused.
std::optional<CompanySelection> range_in_one(std::string_view text, std::string& refusal) {
    const size_t minus = text.find('-');
    return checked_range(qdm_digits_value(text.substr(0, minus)), qdm_digits_value(text.substr(minus + 1)), refusal);
}

// Appends in the order given and keeps duplicates. Text such as "12a" has the value -1, and the
// refusal shows that -1, not the text.
bool add_list_number(std::string_view text, CompanySelection& selection, std::string& refusal) {
    const int32_t value = qdm_digits_value(text);
    if (value < 0 || value > kLastToolCompnr) {
        refusal = formatted("Company number %d outside the permissible numeric value (0 - 999)!", value);
        return false;
    }
    selection.list.push_back(static_cast<Compnr>(value));
    return true;
}

/// The list form: `first` (the text of the first number) and every following argument that begins with a digit.
std::optional<CompanySelection> company_list(std::string_view first, std::span<char* const> arguments, size_t& index,
                                             std::string& refusal) {
    if (first.empty() || !is_digit(first.front())) {
        refusal = formatted("Unexpected company number (%s) passed!", std::string(first).c_str());
        return std::nullopt;
    }
    CompanySelection selection;
    if (!add_list_number(first, selection, refusal)) return std::nullopt;
    // Stops at the first argument that does not begin with a digit and leaves `index` on it. An
    // argument that begins with one but is no number, such as "113-115", refuses the whole
    // specification instead of ending the list.
    for (; !argument(arguments, index).empty() && is_digit(argument(arguments, index).front()); ++index) {
        if (!add_list_number(argument(arguments, index), selection, refusal)) return std::nullopt;
    }
    return selection;
}

/// After a specification text: a range, a range over three arguments, or a list.
std::optional<CompanySelection> specification(std::string_view text, std::span<char* const> arguments, size_t& index,
                                              std::string& refusal) {
    if (text.find('-') != std::string_view::npos) return range_in_one(text, refusal);
    // The three-argument form "112 - 114": `index` stands on the lone minus, so the upper side is
    // one further and both are skipped. If the upper side is missing, its empty text becomes -1
    // and the range is refused.
    if (argument(arguments, index) == "-") {
        const std::string_view last = argument(arguments, index + 1);
        index += 2;
        return checked_range(qdm_digits_value(text), qdm_digits_value(last), refusal);
    }
    return company_list(text, arguments, index, refusal);
}

// Set by the scan in `qdm_set_package_combination`; a direct call of `qdm_redirect_errors` leaves
// it as it is.
bool& errors_redirected() {
    static bool redirected = false;
    return redirected;
}

/// The value of an option that may be joined to it or follow it; none when the argument is not the option.
std::optional<std::string_view> option_value(std::span<char* const> arguments, size_t& index, std::string_view option) {
    // For a joined value `index` stays; for a separate one it moves onto the value, so that the
    // caller's loop does not read the value as an option. An option that is the last argument,
    // with nothing joined to it, also gives none.
    const std::string_view text = argument(arguments, index);
    if (!text.starts_with(option)) return std::nullopt;
    if (text.size() > option.size()) return text.substr(option.size());
    if (index + 1 >= arguments.size()) return std::nullopt;
    return argument(arguments, ++index);
}

}  // namespace

// A default selection gives no companies: its bounds are 0 and 999, but `range` is false and the
// list is empty.
std::vector<Compnr> CompanySelection::companies() const {
    if (!range) return list;
    std::vector<Compnr> numbers;
    for (int32_t compnr = first; compnr <= last; ++compnr) numbers.push_back(static_cast<Compnr>(compnr));
    return numbers;
}

std::optional<CompanySelection> qdm_read_company_specification(std::span<char* const> arguments, size_t& index,
                                                               std::string& refusal) {
    const std::string_view carrier = argument(arguments, index++);
    // Letters before the 'C' are passed over, so "-sC112" is read like "-C112". With "-C 112 113"
    // nothing follows the 'C': the next argument becomes the text, 113 joins the list, and `index`
    // ends three further than it began.
    const size_t letter = carrier.find('C');
    if (letter != std::string_view::npos && letter + 1 < carrier.size())
        return specification(carrier.substr(letter + 1), arguments, index, refusal);
    const std::string_view text = argument(arguments, index++);
    return specification(text, arguments, index, refusal);
}

CompanySelection qdm_parse_company_option(std::span<char* const> arguments, size_t& index) {
    std::string refusal;
    std::optional<CompanySelection> selection = qdm_read_company_specification(arguments, index, refusal);
    // `qdm_fatal` does not return, so the selection is present when it is moved out below.
    if (!selection) qdm_fatal("%s", refusal.c_str());
    return std::move(*selection);
}

void qdm_take_company_option(ShortOptions& line, std::optional<CompanySelection>& companies) {
    if (companies) qdm_fatal("Multiple occurances of -C option found\n");
    // The argument just before the reader's position is either the joined option itself or its
    // separate value. With "-C112" as argument 3 the reader stands at 4 and goes back one; with
    // "-C" as 3 and "112" as 4 it stands at 5 and goes back two. Both give 3, the carrier that the
    // parser expects.
    const std::string_view last(line.arguments[line.index - 1]);
    const bool joined = last.starts_with("-") && last.size() > 2 && last.find('C') != std::string_view::npos;
    size_t index = line.index - (joined ? 1 : 2);
    companies = qdm_parse_company_option(line.arguments, index);
    // Ranges and single companies may be followed by further arguments; the restriction is for
    // longer lists.
    if (companies->list.size() >= 2 && index < line.arguments.size())
        qdm_fatal("-C option should be given at the end, or should be given as single argument, e.g. -Cxxx[-yyy]");
    // The specification may cover more arguments than the one value the reader took, so its
    // position is moved past them all.
    line.index = index;
    line.offset = 1;
}

char qdm_separator_option(std::string_view text) {
    const std::string decoded = al_unescape(text);
    // A view need not end in a null character, which "%s" requires, so the message uses a copy.
    const std::string shown(text);
    // Must precede the other tests, since `front()` needs at least one character; the length
    // counted is that after decoding.
    if (decoded.size() != 1) qdm_fatal("Separator too long: '%s'", shown.c_str());
    if (decoded.front() == '\\') qdm_fatal("Separator '\\' not allowed");
    if (decoded.front() == '\n') qdm_fatal("Separator 'new line' not allowed");
    // A line's carriage return before its line feed is no part of it when the line is read back: the last field
    // would lose its separator, and every row of the dump would be corrupt.
    if (decoded.front() == '\r') qdm_fatal("Separator 'carriage return' not allowed");
    return decoded.front();
}

// Nine digits are the limit because 999999999 fits in `int32_t`, while ten digits may not. Leading
// zeros are accepted: "007" gives 7.
int32_t qdm_digits_value(std::string_view text) {
    if (!all_digits(text) || text.size() > 9) return -1;
    int32_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

bool qdm_valid_table_name(std::string_view name, TableNameForm form) {
    // The length test comes first and keeps the range of eight characters inside the name.
    if (name.size() < kTableNameLength || !std::all_of(name.begin(), name.begin() + kTableNameLength, is_alnum))
        return false;
    std::string_view rest = name.substr(kTableNameLength);
    if (form == TableNameForm::kTable) return rest.empty();
    // "ttadv200+" leaves nothing after the plus is removed and is valid; "ttadv200112+" leaves
    // "112" for the test below. Without a plus this form still needs the three digits, and
    // `kTableCompany` refuses the plus because "112+" has four characters.
    if (form == TableNameForm::kTableCompanyPlus && rest.ends_with('+')) {
        rest.remove_suffix(1);
        if (rest.empty()) return true;
    }
    return rest.size() == kCompnrDigits && all_digits(rest);
}

NameList qdm_read_name_list(const std::string& path, size_t longest_line) {
    NameList list;
    const StreamPtr file = sopen(path, "rt");
    if (!file) {
        // Saved before the message is formatted, as later calls may change `errno`.
        list.error = errno;
        list.refusal = formatted("%s open failed errno %d", path.c_str(), list.error);
        return list;
    }
    // Each line is a name as it stands; the rest of a longer line is the next one.
    std::string line;
    while (sgets_crlf(line, *file, longest_line)) list.names.push_back(line);
    // The loop ends in the same way at the end of the file and on a read error, and this tells
    // them apart. Names read before the error stay in the list, so the caller must look at
    // `refusal`.
    if (file->failed()) {
        list.error = errno;
        list.refusal = formatted("%s read failed errno %d", path.c_str(), list.error);
    }
    return list;
}

int qdm_set_package_combination(std::span<char* const> arguments) {
    std::optional<std::string> package;
    for (size_t index = 1; index < arguments.size(); ++index) {
        if (const auto file = option_value(arguments, index, "-E")) {
            if (qdm_redirect_errors(std::string(*file)) == 0) errors_redirected() = true;
        } else if (const auto name = option_value(arguments, index, "-p")) {
            package = std::string(*name);
        }
    }
    if (!package) return 0;
    // Opened only to learn whether it exists; nothing is read from it. The name goes into the
    // environment after this test, so one without a file never gets there.
    StreamPtr file = al_qrv_path_list("lib/fd" + al_version_text() + '.' + *package);
    if (!file) {
        qdm_print_at(0, true, "Package combination \"%s\" does not exist.", package->c_str());
        return -1;
    }
    sclose(file);
    return al_setenv("PACKAGE_COMB", *package) == 0 ? 0 : -1;
}

bool qdm_errors_redirected() {
    return errors_redirected();
}

int qdm_redirect_errors(const std::string& path) {
    return log_redirect_stderr(path, "w") == 0 ? 0 : -1;
}

// A single character is looked up as a driver letter in either case, so "d" selects "db2"; longer
// text is passed on unchanged. The refusal quotes the letter as it was typed.
int qdm_set_server_spec(std::string_view text) {
    struct DriverLetter {
        char letter;
        const char* server;
    };
    static constexpr DriverLetter kDriverLetters[] = {
        {'O', "oracle8"}, {'I', "informix"}, {'D', "db2"}, {'M', "msql"}, {'S', ""}, {'N', ""},
    };
    std::string specification(text);
    if (text.size() == 1) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
        const auto known = std::find_if(std::begin(kDriverLetters), std::end(kDriverLetters),
                                        [&](const DriverLetter& entry) { return entry.letter == letter; });
        if (known == std::end(kDriverLetters)) {
            std::fprintf(stderr, "Illegal driver type defined ('%s')\n", specification.c_str());
            return 1;
        }
        specification = known->server;
    }
    qpd_specify_server(specification);
    return 0;
}

void qdm_print_driver_usage(std::FILE* stream) {
    std::fputs(
        " -d : Database Driver type \n"
        "      O(racle) I(nformix)\n"
        "      S(ybase) D(B2) M(SQL-Server) N(onStop SQL)\n"
        "      <host>  - remote system (name is <host>)\n"
        "      <driver>[<spec>]  - driver name [ specification ]\n",
        stream);
}

}  // namespace tarv
