#include "programs/gorvand/command.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "db/common/commands.h"
#include "db/common/errors.h"
#include "programs/gorvand/command_file.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kShortTableName = 6;

struct ErrorName {
    std::string_view name;
    int32_t number;
};

constexpr ErrorName kErrorNames[] = {
    {"DUPL", E_QDM_DUPLICATE},
    {"NOTOPEN", E_QDM_NOT_OPEN},
    {"BADARG", E_QDM_BAD_ARGUMENT},
    {"BADKEY", E_QDM_BAD_KEY},
    {"NOTEXCL", E_QDM_NOT_EXCLUSIVE},
    {"LOCKED", E_QDM_LOCKED},
    {"KEXISTS", E_QDM_KEY_EXISTS},
    {"ENDFILE", E_QDM_END_OF_FILE},
    {"NOREC", E_QDM_NO_RECORD},
    {"NOCURR", E_QDM_NO_CURRENT},
    {"FLOCKED", E_QDM_TABLE_LOCKED},
    {"ROW_CHANGED", E_QDM_ROW_CHANGED},
    {"DB_LOCKED", E_QDM_DATABASE_LOCKED},
    {"TRANSACTION_IS_ON", E_QDM_IN_TRANSACTION},
    {"READONLY", E_QDM_READ_ONLY},
    {"NOT_IN_RANGE", E_QDM_OUT_OF_RANGE},
    {"NOT_LOCKED", E_QDM_NOT_LOCKED},
    {"AUDIT", E_QDM_AUDIT},
    {"NO_PERMISSION", E_QDM_PERMISSION},
    {"QDM_ON", E_QDM_LOGGED_ON},
    {"BAD_ADRS", E_QDM_BAD_ADDRESS},
    {"BAD_FLD", E_QDM_BAD_COLUMN},
    {"NO_SERVER", E_QDM_NO_SERVER},
    {"NO_TABLE", E_QDM_NO_TABLE},
    {"TABLE_EXIST", E_QDM_TABLE_EXIST},
    {"NOT_ON", E_QDM_NOT_LOGGED_ON},
    {"BAD_CURSOR", E_QDM_BAD_CURSOR},
    {"DB_NOT_ON", E_QDM_DATABASE_OFF},
    {"WRONG_VERSION", E_QDM_WRONG_VERSION},
    {"DD_CORRUPT", E_QDM_DD_CORRUPT},
    {"NO_DD", E_QDM_NO_DD},
    {"SECURITY", E_QDM_SECURITY},
    {"UPD_SEGM", E_QDM_ROLLBACK_SEGMENT},
    {"DELAYED", E_QDM_DELAYED_LOCK},
    {"NO_SESSION", E_QDM_BAD_SESSION},
    {"NO_COMPNR", E_QDM_BAD_COMPNR},
    {"REFERENCE", E_QDM_REFERENCE},
    {"REF_LOCKED", E_QDM_REF_LOCKED},
    {"UNDEF_REF", E_QDM_REF_UNDEFINED},
    {"REF_UPDATE", E_QDM_REF_UPDATE},
    {"REF_EXISTS", E_QDM_REF_EXISTS},
    {"REF_NOT_EXISTS", E_QDM_REF_MISSING},
    {"NO_REFTBL", E_QDM_REF_NO_TABLE},
    {"NO_REFCNT", E_QDM_REF_NO_COUNTER},
    {"UPD_REFCNT", E_QDM_REF_COUNTER},
    {"ABORT", E_QDM_TRANSACTION_ABORTED},
    {"DB_CONNECT_LOST", E_QDM_CONNECTION_LOST},
};

constexpr std::string_view kMarkers = "*#%";

/// A word is known by a few of its letters; '.' stands for any. The character at `marker` chooses among the codes:
/// plain, and then one for each of kMarkers.
struct CommandWord {
    std::string_view pattern;
    std::array<int, 4> codes;
    size_t marker = std::string_view::npos;
};

constexpr CommandWord kCommandWords[] = {
    {"A...T", {D_ABORT}},
    {"CH", {T_CHORD}},
    {"CLT", {T_CLTBL}},
    {"CL", {T_CLREF}},
    {"CO", {D_COMMIT}},
    {"CRI", {T_CRIDX}},
    {"CR", {T_CRTBL}},
    {"CU", {DB_CURR, DB_CURR_LOCKED, DB_CURR_DELAYED, DB_CURR}, 4},
    {"D.I", {T_DRIDX}},
    {"D.T", {T_DRTBL}},
    {"D.L", {DB_DELETE, DB_DELETE, DB_DELETE_DELAYED, DB_DELETE_INTERNAL}, 3},
    {"E.L", {DB_LE, DB_LE_LOCKED, DB_LE_DELAYED, DB_LE_INTERNAL}, 4},
    {"E.U", {DB_EQ, DB_EQ_LOCKED, DB_EQ_DELAYED, DB_EQ_INTERNAL}, 5},
    {"F", {DB_FIRST, DB_FIRST_LOCKED, DB_FIRST_DELAYED, DB_FIRST_INTERNAL}, 5},
    {"GR", {DB_GT, DB_GT_LOCKED, DB_GT_DELAYED, DB_GT_INTERNAL}, 5},
    {"GT", {DB_GE, DB_GE_LOCKED, DB_GE_DELAYED, DB_GE_INTERNAL}, 4},
    {"I", {DB_INSERT, DB_INSERT, DB_INSERT, DB_INSERT_INTERNAL}, 3},
    {"LA", {DB_LAST, DB_LAST_LOCKED, DB_LAST_DELAYED, DB_LAST_INTERNAL}, 4},
    {"LDS", {T_LD_START}},
    {"LD", {T_LD_END}},
    {"LES", {DB_LT, DB_LT_LOCKED, DB_LT_DELAYED, DB_LT_INTERNAL}, 4},
    {"LO", {T_LOCK}},
    {"N.R", {T_NRROWS}},
    {"N.X", {DB_NEXT, DB_NEXT_LOCKED, DB_NEXT_DELAYED, DB_NEXT_INTERNAL}, 4},
    {"P", {DB_PREV, DB_PREV_LOCKED, DB_PREV_DELAYED, DB_PREV_INTERNAL}, 4},
    {"RO", {DB_CHECK_ROW_CHANGED}},
    {"R", {D_READONLY}},
    {"S", {T_STATS}},
    {"TNA", {D_NOTACTIVE}},
    {"UP", {DB_UPDATE, DB_UPDATE, DB_UPDATE_DELAYED, DB_UPDATE_INTERNAL}, 3},
};

constexpr std::pair<char, bool Command::*> kSwitches[] = {
    {'c', &Command::checks_follow}, {'i', &Command::assignments_follow},
    {'l', &Command::loads},         {'s', &Command::saves},
    {'p', &Command::prints},        {'t', &Command::waits},
    {'x', &Command::closes_cursor}, {'X', &Command::ends_session},
    {'e', &Command::silent},
};

bool matches(std::string_view word, std::string_view pattern) {
    return std::ranges::equal(word.substr(0, pattern.size()), pattern,
                              [](char letter, char wanted) { return wanted == '.' || letter == wanted; });
}

int32_t error_number(std::string_view text) {
    if (!text.empty() && is_digit(text.front())) return leading_number(text);
    const auto known = std::ranges::find(kErrorNames, text, &ErrorName::name);
    if (known != std::end(kErrorNames)) return known->number;
    std::fprintf(stderr, "\nUnrecognized error '%s' specified.", std::string(text).c_str());
    return 0;
}

/// The options -C and -I.
struct Companies {
    std::optional<Compnr> both;
    std::optional<Compnr> command;
};

/// `rest` is what follows the option's letter, and loses the value. False for an unknown letter.
bool cmdfile_parse_option(char letter, std::string_view& rest, Command& command, Companies& companies) {
    const auto number = [&] { return leading_number(take_word(rest)); };
    switch (letter) {
        case 'C': companies.both = static_cast<Compnr>(number()); return true;
        case 'I': companies.command = static_cast<Compnr>(number()); return true;
        case 'N': command.cursor_number = number(); return true;
        case 'S': command.schedule_ticks = number(); return true;
        case 'E': command.expected_errors.push_back(error_number(take_word(rest))); return true;
        default: break;
    }
    const auto known = std::ranges::find(kSwitches, letter, [](const auto& option) { return option.first; });
    if (known == std::end(kSwitches)) return false;
    command.*known->second = true;
    if (letter == 'e') command.expected_errors.push_back(0);
    return true;
}

void cmdfile_resolve_compnr(Command& command, const Companies& companies, Compnr customer) {
    if (companies.both && companies.command) {
        std::fprintf(stderr, "\nOption -I %d overruled by -C %d.", *companies.command, *companies.both);
    }
    command.open_compnr = companies.both.value_or(customer);
    command.compnr = companies.both.value_or(companies.command.value_or(customer));
}

}  // namespace

Command parse_command(std::string_view line, Compnr customer) {
    Command command;
    if (line.starts_with('#')) command.session = leading_number(take_word(line).substr(1));
    command.table = take_word(line);
    if (command.table.size() == kShortTableName) command.table.insert(0, "aa");
    command.word = take_word(line);
    // The third word is the number even when it is an option, on purpose: "-p" there is number 0 and is lost.
    command.number = leading_number(take_word(line));

    Companies companies;
    for (size_t dash = line.find('-'); dash != std::string_view::npos; dash = line.find('-')) {
        const char letter = dash + 1 < line.size() ? line[dash + 1] : ' ';
        line.remove_prefix(std::min(dash + 2, line.size()));
        if (cmdfile_parse_option(letter, line, command, companies)) continue;
        std::fputs("\n\rWrong option", stdout);
        break;
    }
    cmdfile_resolve_compnr(command, companies, customer);
    if (command.expected_errors.empty()) command.expected_errors.push_back(0);
    return command;
}

int cmdfile_command_code(std::string_view word) {
    for (const CommandWord& known : kCommandWords) {
        if (!matches(word, known.pattern)) continue;
        const size_t variant = known.marker < word.size() ? kMarkers.find(word[known.marker]) : std::string_view::npos;
        return known.codes[variant == std::string_view::npos ? 0 : variant + 1];
    }
    std::fprintf(stderr, "\nWrong command in command file : %s", std::string(word).c_str());
    return 0;
}

std::string error_name(int32_t error) {
    const auto known = std::ranges::find(kErrorNames, error, &ErrorName::number);
    return known != std::end(kErrorNames) ? std::string(known->name) : std::to_string(error);
}

}  // namespace tarv
