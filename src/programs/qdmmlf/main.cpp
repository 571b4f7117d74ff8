// qdmmlf: has the drivers check, and repair, the multi-language columns of tables in their shadow tables.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/dictionary/dictionary.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "env/texts/data_languages.h"
#include "env/users/users.h"
#include "sql/base/library_check.h"
#include "table_tools/table_lists.h"
#include "table_tools/tool_options.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_session.h"
#include "table_tools/tool_start.h"
#include "table_tools/tool_startup.h"
#include "table_tools/tool_stop.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kLongestMessage = 1023;
constexpr int kProgressColumn = 14;
// The progress field is the fifteen characters from column 14 to 28. print_progress steps back
// over exactly that many, so the cursor has to stand at column 29 when it is called. The headings
// in qdmmlf_check_tables are spaced to the same columns.
constexpr int kPercentColumn = 29;
constexpr int kMessageColumn = 32;

/// The bits of the exit status, one for each kind of outcome.
enum MlfStatus : int { kNothingToDo = 1, kMlfError = 2, kMlfMessages = 4, kMlfLocked = 8 };

/// The flag word of db_repair_mlf: the mode, and the rows that one round may look at in the high half.
enum MlfFlag : uint32_t { kMlfBase = 3, kMlfDetailed = 4, kMlfRepair = 8, kMlfContinue = 0x10 };
/// A round ends after this many rows, so that a repair is committed in steps and its progress shows.
constexpr uint32_t kRowsPerRound = 1000;
// The row limit sits above the mode bits: 1000 rows with the base mode give 0x03E80003.
constexpr int kRoundShift = 16;

// What the command line asks for. The base mode is set from the start, and -d and -r only add bits
// to it.
struct Options {
    std::vector<std::string> tables;
    std::vector<Compnr> companies;
    std::string report;
    uint32_t flags = kMlfBase;
};

// What the helpers share during a run. The report stream is borrowed from qdmmlf_main and is null
// without -R; the message is the text that ends a table's line on the screen.
struct MlfRun {
    int32_t trans_id = 0;
    al_stream* report = nullptr;
    uint32_t flags = kMlfBase;
    std::string message;
};

// A single instance for the whole process, filled by qdmmlf_main before the first table is
// checked.
MlfRun& run_state() {
    static MlfRun state;
    return state;
}

[[gnu::format(printf, 1, 2)]] void qdmmlf_message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (text.size() > kLongestMessage) text.resize(kLongestMessage);
    // Printed unless silenced, and logged in every case (qdm_log_tool_messages).
    qdm_tool_message("%s", text.c_str());
}

// Only stores the text. qdmmlf_check_tables prints it when the table is done, and the report line
// often takes the same words.
[[gnu::format(printf, 1, 2)]] void qdmmlf_set_message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    run_state().message = vformatted(format, arguments);
    va_end(arguments);
    if (run_state().message.size() > kLongestMessage) run_state().message.resize(kLongestMessage);
}

// Does nothing without a report. A line without a table gets eleven blanks, the width of a name
// such as dbtst100 followed by company 112, so the later columns stay in line.
void qdmmlf_report_line(std::string_view table, int32_t compnr, const char* kind, int32_t number,
                        std::string_view text) {
    al_stream* const report = run_state().report;
    if (!report) return;
    const std::string field = table.empty()
                                  ? std::string(11, ' ')
                                  : formatted("%.*s%03d", static_cast<int>(table.size()), table.data(), compnr);
    sfprintf(*report, "%s %-6s %5d %.*s\n", field.c_str(), kind, number, static_cast<int>(text.size()), text.data());
    // Written out line by line, so the report can be followed during a long run and keeps its
    // lines if the run is broken off.
    sflush(*report);
}

// Handed to the opening and the ending of the session, whose messages carry one error number.
void session_message(const char* format, int32_t error) {
    qdmmlf_message(format, error);
}

void mlf_usage(std::FILE* stream, std::string_view program) {
    const std::string name(program);
    std::fprintf(stream, "Usage: %s [options] -N <tablename> -C <compnr>\n", name.c_str());
    std::fputs(
        "Options:\n"
        " -C <compnr>      Process tables in companies <compnr>. <compnr> may be:\n"
        "                  1. List of one or more company numbers: -C 112 113 ...\n"
        "                  2. Range of company numbers: -C 112-114\n"
        " -d               verify set of records for languages in detail\n"
        " -E <file>        Redirect error output to <file>\n"
        " -I <file>        Process tables listed in file. Each line in the file must\n"
        "                  contain exactly one table name.\n"
        " -N <table names> Process tables in list <table names>. For example:\n"
        "                  -N dbtst100 dbtst120\n"
        " -p <pack. comb>  Use package combination <pack. comb>\n"
        " -R <file>        Create report file\n"
        " -r               repair all problems that are found\n"
        " -s               Suppress messages\n"
        " -u/-U            Print usage information\n"
        " -v/-V            Print version information\n",
        stream);
}

// Returns false when the run must not go on, with the message already given. The usage and version
// options do not return at all but end the process with success.
bool read_options(std::span<char* const> arguments, Options& options) {
    ShortOptions reader{.arguments = arguments,
                        .letters = "C:E:I:N:p:R:rdsuUvV",
                        .report_errors = false,
                        .usage = [&](std::FILE* stream) { mlf_usage(stream, arguments.front()); }};
    for (int letter; (letter = al_getopt(reader)) != kEndOfOptions;) {
        const std::string value(reader.value);
        // The error file's failure has its own message.
        if (letter != 'E') {
            // The options shared with other table tools are tried first. A letter that is read
            // there is finished, a refused one ends the reading, and the rest go to the switch.
            const ListOption common = qdm_read_list_option(letter, reader, options.tables, options.companies);
            if (common == ListOption::kRefused) return false;
            if (common == ListOption::kRead) continue;
        }
        switch (letter) {
            case 'E':
                if (qdm_redirect_errors(value) != 0) {
                    qdmmlf_message("Error: failed to redirect error ouput to '%s' (errno %d)\n", value.c_str(), errno);
                    return false;
                }
                break;
            case 'R': options.report = value; break;
            case 'r': options.flags |= kMlfRepair; break;
            case 'd': options.flags |= kMlfDetailed; break;
            case 'u':
            case 'U': mlf_usage(stdout, arguments.front()); std::exit(kToolSuccess);
            case 'v':
            case 'V':
                print_version();
                quimb_smoke_test_if_asked();
                std::exit(kToolSuccess);
            default:
                // Another letter is passed over; the user is told which.
                qdmmlf_message("Option '%s' is not known, and is ignored\n", qdm_option_typed(reader).c_str());
                break;
        }
    }
    return true;
}

// One multi-language column is enough to make the table worth a visit by the driver.
bool has_multi_language(const qpd_table& table) {
    return std::ranges::any_of(table.stored_columns, [](const qpd_column* column) { return column->multi_language(); });
}

/// What one round of the driver said: the rows it has processed, and its message.
struct RoundAnswer {
    int32_t rows = 0;
    std::string message;
};

// Takes apart the text that the driver leaves in the update error: a row count, then perhaps a
// minus sign and a message. "1200" is a count alone. "0- row LOCKED" gives no rows and the message
// "row LOCKED", while "1200 - row LOCKED" gives 1200 rows and keeps the whole text as its message.
// Without any text the answer is empty.
RoundAnswer read_answer() {
    const UpdateError* const detail = c_get_update_error(run_state().trans_id);
    if (!detail || detail->extra.empty()) return {};
    const std::string& text = detail->extra;
    // atoi stops at the first character that is not a digit, and gives 0 where the text does not
    // start with a number.
    RoundAnswer answer{.rows = std::atoi(text.c_str())};
    const size_t minus = text.find('-');
    // A minus sign with nothing after it brings no message.
    if (minus == std::string::npos || minus + 1 >= text.size()) return answer;
    if (answer.rows != 0) {
        answer.message = text;
    } else {
        answer.message = text.substr(text.compare(minus, 2, "- ") == 0 ? minus + 2 : minus + 1);
    }
    return answer;
}

// Starts the table's line anew after a message has ended the former one, and leaves the cursor
// where print_progress expects it.
void print_table_line(std::string_view table, Compnr compnr) {
    qdm_print_at(0, false, "%.*s%03d", static_cast<int>(table.size()), table.data(), compnr);
    qdm_print_at(kProgressColumn, false, "   --          ");
    qdm_print_at(kPercentColumn, false, "%s", "");
}

// Overwrites the fifteen characters of the progress field in place; both formats fill that width
// as long as the numbers fit. 500 rows of 2000 show as 500 and 25 percent.
void print_progress(int32_t rows, int32_t counted) {
    if (counted > 0) {
        qdm_print("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b%8d (%-3d%%)", rows,
                  static_cast<int>(static_cast<int64_t>(rows) * 100 / counted));
    } else {
        qdm_print("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b%8d       ", rows);
    }
    std::fflush(stderr);
}

/// The driver's rounds over the table; the result bits, and `qdm_errno` as the last round left it.
int repair_rounds(dbc_table_handle& handle, std::string_view table, Compnr compnr, int32_t counted, int& messages,
                  int32_t& processed) {
    int result = 0;
    uint32_t flags = run_state().flags | kRowsPerRound << kRoundShift;
    for (bool more = true; more;) {
        // Between two rounds is the place to stop: in repair mode the round before has been
        // committed by then.
        qdm_stop_check();
        // The driver asks for another round by failing with this one error. Success or any other
        // error ends the loop.
        more = c_check_command(handle, DB_REPAIR_MLF, flags, compnr) != 0 && qdm_errno == E_QDM_REFERENCE;
        // The first call starts at the beginning of the table; those after it tell the driver to
        // go on where it was.
        flags = more ? flags | kMlfContinue : flags & ~static_cast<uint32_t>(kMlfContinue);
        // Saved at once, because reading the answer, reporting and committing may all change
        // qdm_errno.
        const int32_t error = qdm_errno;
        const RoundAnswer answer = read_answer();
        if (!answer.message.empty()) {
            if (answer.message.find("LOCKED") != std::string::npos) {
                // A lock counts as an error as well, so it adds 2 and 8 to the exit status.
                result |= kMlfError | kMlfLocked;
                qdmmlf_report_line(table, compnr, "Error", E_QDM_LOCKED, answer.message);
            } else {
                result |= kMlfMessages;
                qdmmlf_report_line(table, compnr, "MSG", 0, answer.message);
            }
            qdm_print_at(kMessageColumn, true, "%s", answer.message.c_str());
            print_table_line(table, compnr);
            // Counts only messages that came with rows. One without rows still leaves its mark in
            // the result bits, and the caller looks at both.
            if (answer.rows != 0) ++messages;
        }
        // A round that brings no count answers 0, which must not set the progress back.
        processed = std::max(processed, answer.rows);
        print_progress(processed, counted);
        // A check alone changes nothing and so commits nothing. In repair mode a failed commit
        // ends the table, and its error replaces that of the round.
        if ((run_state().flags & kMlfRepair) != 0 && c_exec_flags(D_COMMIT, run_state().trans_id) != 0) {
            result |= kMlfError;
            const int32_t failed = qdm_errno;
            qdmmlf_message("Error: %.*s%03d: Commit failed (error %d)\n", static_cast<int>(table.size()), table.data(),
                           compnr, failed);
            // The table's line of the report, which no later step writes for a table that failed.
            qdmmlf_report_line(table, compnr, "Error", failed, formatted("Commit failed (error %d)", failed));
            qdm_errno = failed;
            break;
        }
        // The caller judges the table by how its last round ended.
        qdm_errno = error;
    }
    return result;
}

// Checks one table in one company and returns the status bits. Most outcomes also leave a message
// for the screen; a failed open or commit leaves none.
int qdmmlf_check_table(std::string_view table, Compnr compnr) {
    const qpd_table* const definition = qpd_get_table(table);
    if (!definition) {
        qdmmlf_set_message("unknown table '%.*s'", static_cast<int>(table.size()), table.data());
        qdmmlf_report_line(table, compnr, "Error", qdm_errno, run_state().message);
        return kMlfError;
    }
    const Compnr physical = c_map_compnr(table, compnr);
    // A company mapped to another one holds no rows of its own here, so the table is passed over
    // and reported as OK.
    if (physical != kNoCompnr && physical != compnr) {
        qdmmlf_set_message("ignoring logical (mapped) table");
        qdmmlf_report_line(table, compnr, "OK", 0, run_state().message);
        return 0;
    }
    if (!has_multi_language(*definition)) {
        qdmmlf_set_message("table has no multi language fields");
        qdmmlf_report_line(table, compnr, "OK", 0, run_state().message);
        return 0;
    }
    qdm_print_at(kProgressColumn, false, "   --          ");
    qdm_print_at(kPercentColumn, false, "%s", "");
    int32_t processed = 0;
    qdm_signal_set_table(table, compnr);
    // The signal code gets the address of a local variable, so it must be taken back on each way
    // out after this point.
    qdm_signal_set_counter(&processed);
    dbc_table_handle* const handle = qdm_open(table, compnr, Row{}, run_state().trans_id);
    if (!handle) {
        log_mesg(LogArea("qdmmlf"), kLogFile, "%.*s%03d: qdm_open failed (error %d)", static_cast<int>(table.size()),
                 table.data(), compnr, qdm_errno);
        qdm_signal_set_counter(nullptr);
        return kMlfError;
    }
    int32_t counted = 0;
    int result = 0;
    int messages = 0;
    // An empty table skips the rounds and is given the error of a finished read, so that it ends
    // below as "no rows in table". A table that does not exist skips them too and keeps its own
    // error.
    if (c_check_compnr(*handle, T_NRROWS, counted, compnr) == 0 && counted == 0) {
        qdm_errno = E_QDM_END_OF_FILE;
    } else if (qdm_errno != E_QDM_NO_TABLE) {
        result = repair_rounds(*handle, table, compnr, counted, messages, processed);
    }
    {
        // The branches below depend on qdm_errno, which closing the cursors could change.
        KeepQdmErrno keep;
        c_close_cursor_list(*handle);
    }
    qdm_signal_set_counter(nullptr);
    // End of file is the good ending. The row count then tells a finished table from an empty one,
    // and messages from any round change the wording.
    if (qdm_errno == E_QDM_END_OF_FILE) {
        if (processed > 0) {
            print_progress(processed, counted);
            qdmmlf_set_message(messages > 0 || (result & kMlfMessages) != 0 ? "completed with messages" : "completed");
        } else {
            qdmmlf_set_message("no rows in table");
        }
    } else if (qdm_errno == E_QDM_NO_TABLE) {
        qdmmlf_set_message("table does not exist");
    } else if ((result & kMlfError) == 0) {
        qdmmlf_set_message("read error (qdm_errno %d)", qdm_errno);
        qdmmlf_report_line(table, compnr, "Error", qdm_errno, run_state().message);
        log_mesg(LogArea("qdmmlf"), kLogFile, "%.*s%03d: Fetch failed (error %d)", static_cast<int>(table.size()),
                 table.data(), compnr, qdm_errno);
        return result | kMlfError;
    }
    if ((result & kMlfError) == 0) qdmmlf_report_line(table, compnr, "OK", 0, run_state().message);
    return result;
}

int qdmmlf_check_tables(const Options& options) {
    qdm_print_at(0, true, "Table         RowCount          Messages");
    qdm_print_at(0, true, "-----------   ---------------   ----------------------------");
    // With a single data language there is nothing to compare, so no table is opened.
    if (al_lang_count() < 2) {
        const char* const text =
            "\nThis program will not work because the number of data languages is less than two (2)\nIf the number "
            "of data languages is less than two (2) shadow tables are empty, so there\nis nothing to do for this "
            "program.\n";
        qdm_print("%s", text);
        qdmmlf_report_line({}, 0, "Error", 0, text);
        return kNothingToDo;
    }
    // The bits of all tables are joined: one with messages (4) and one with a lock (2 and 8) make
    // 14.
    int result = 0;
    for (const std::string& name : options.tables) {
        const std::optional<ToolTableName> split = qdm_split_table_name(name);
        if (!split) {
            qdm_print_at(kMessageColumn, true, "Invalid table name '%s'", name.c_str());
            qdmmlf_report_line({}, 0, "Error", E_QDM_NO_DD, formatted("Invalid table name '%s'", name.c_str()));
            result |= kMlfError;
            // A bad name costs only itself; the names after it are still processed.
            continue;
        }
        // A company number within the table's name takes the place of the whole -C list for that
        // table.
        const std::vector<Compnr> companies = split->compnr ? std::vector<Compnr>{*split->compnr} : options.companies;
        for (const Compnr compnr : companies) {
            qdm_print_at(0, false, "%s%03d", split->table.c_str(), compnr);
            // Cleared for each table, or one that fails without a message would show the text of
            // the table before.
            run_state().message.clear();
            result |= qdmmlf_check_table(split->table, compnr);
            qdm_print_at(kMessageColumn, true, "%s", run_state().message.c_str());
        }
    }
    return result;
}

int qdmmlf_main(std::span<char* const> arguments) {
    const std::string program(arguments.front());
    // A version request on its own is answered before logging, signals or the user's session are
    // set up, so it works where those would fail.
    if (arguments.size() == 2 && arguments[1][0] == '-' && (arguments[1][1] == 'v' || arguments[1][1] == 'V')) {
        print_version();
        quimb_smoke_test_if_asked();
        return kToolSuccess;
    }
    log_set_progname(program, kLogFile);
    qdm_set_program_name(program);
    qdm_log_tool_messages("qdmmlf");
    al_display_alloc_symbols();
    // The package combination is settled before the tool is initialised and the other options are
    // read.
    if (qdm_set_package_combination(arguments) != 0) {
        log_mesg(LogArea("qdmmlf"), kLogFile, "Cannot set package combination");
        qdm_fatal("Cannot set package combination");
    }
    qdm_signal_install();
    const int started =
        qdm_tool_init(program, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain, qdm_output_tss_message);
    if (started != 0) {
        // Two of the causes have a text of their own; every other code gets the general one.
        const std::string refusal = started == kUserError             ? "Cannot find user file 'tarv'"
                                    : started == kUserTerminalRefused ? "You have no permission according to dd"
                                                                      : "init_user() failed";
        log_mesg(LogArea("qdmmlf"), kLogFile, "%s", refusal.c_str());
        qdm_fatal("%s", refusal.c_str());
    }
    Options options;
    if (!read_options(arguments, options)) return kToolFailure;
    if (options.tables.empty()) {
        qdmmlf_message("Error: No table specified. Use -N to specify a table.\n");
        return kToolFailure;
    }
    if (options.companies.empty()) {
        qdmmlf_message("Error: No company number specified. Use -C to specify a company number.\n");
        return kToolFailure;
    }
    // Owns the report stream; the run state only borrows it.
    StreamPtr report;
    if (!options.report.empty()) {
        report = sopen(options.report, "wt+");
        if (!report) {
            qdmmlf_message("Cannot create file '%s' (errno %d)\n", options.report.c_str(), errno);
            return kToolFailure;
        }
        run_state().report = report.get();
    }
    run_state().flags = options.flags;
    run_state().trans_id = qdm_tool_session("qdmmlf", session_message);
    // Transaction number 0 means that no session was opened.
    if (run_state().trans_id == 0) return kToolFailure;
    int status = qdmmlf_check_tables(options);
    // The borrowed pointer is cleared before the stream closes, so no report line can be written
    // to a closed stream.
    run_state().report = nullptr;
    if (report) sclose(report);
    // A session that does not end properly adds the error bit, even when every table was in order.
    if (!qdm_tool_session_end(run_state().trans_id, session_message)) status |= kMlfError;
    return status;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::qdmmlf_main({argv, static_cast<size_t>(argc)});
}
