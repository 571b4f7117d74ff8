// qdmvalidate: checks that the values of tables satisfy the domains of their columns.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/version.h"
#include "programs/qdmvalidate/validate.h"
#include "sql/base/library_check.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/statement.h"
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

// `limit` stays empty without -z, so that load_resources can tell "not given" from a number and
// leave the configured limit alone.
struct Options {
    std::vector<std::string> tables;
    std::vector<Compnr> companies;
    std::string report;
    bool no_high_ascii = false;
    std::optional<int32_t> limit;
};

// The caller picks the stream, so usage that was asked for can go to standard output. The program
// name is copied because fprintf needs a zero at its end.
void validate_usage(std::FILE* stream, std::string_view program) {
    const std::string name(program);
    std::fprintf(stream, "Usage: %s [options] -N <tablename> -C <compnr>\n", name.c_str());
    std::fputs(
        "Options:\n"
        " -C <compnr>      Validate tables in companies <compnr>. <compnr> may be:\n"
        "                  1. List of one or more company numbers: -C 112 113 ...\n"
        "                  2. Range of company numbers: -C 112-114\n"
        " -E <file>        Redirect error output to <file>\n"
        " -H               Do not allow high ASCII in single byte string fields\n"
        " -I <file>        Validate tables listed in file. Each line in the file must\n"
        "                  contain exactly one table name.\n"
        " -N <table names> Validate tables in list <table names>. For example:\n"
        "                  -N dbtst100 dbtst120\n"
        " -p <pack. comb>  Use package combination <pack. comb>\n"
        " -R <file>        Create report file\n"
        " -s               Suppress messages\n"
        " -u/-U            Print usage information\n"
        " -v/-V            Print version information\n"
        " -z <number>      Zap to the next table after <number> errors\n",
        stream);
}

// False means that an argument was refused and the run should fail. The usage and version options
// do not return at all: they print and exit with success.
bool read_options(std::span<char* const> arguments, Options& options) {
    // A colon behind a letter means that it takes a value. Error reporting by the reader is off
    // because unknown letters are answered in the switch below.
    ShortOptions reader{.arguments = arguments,
                        .letters = "C:E:HI:N:p:R:suUvVz:",
                        .report_errors = false,
                        .usage = [&](std::FILE* stream) { validate_usage(stream, arguments.front()); }};
    for (int letter; (letter = al_getopt(reader)) != kEndOfOptions;) {
        const std::string value(reader.value);
        // The options shared with other table tools are tried first. Only letters that this call
        // neither reads nor refuses get to the switch.
        const ListOption common = qdm_read_list_option(letter, reader, options.tables, options.companies);
        if (common == ListOption::kRefused) return false;
        if (common == ListOption::kRead) continue;
        switch (letter) {
            case 'H': options.no_high_ascii = true; break;
            case 'R': options.report = value; break;
            case 'u':
            case 'U': validate_usage(stdout, arguments.front()); std::exit(kToolSuccess);
            case 'v':
            case 'V':
                print_version();
                quimb_smoke_test_if_asked();
                std::exit(kToolSuccess);
            case 'z': {
                // atoi gives 0 for text without leading digits, so "abc" is refused together with
                // 0 and negative numbers, while "12x" is accepted as 12.
                const int32_t limit = std::atoi(value.c_str());
                if (limit < 1) {
                    qdm_tool_message("Illegal argument '%s' for -z option\n", value.c_str());
                    return false;
                }
                options.limit = limit;
                break;
            }
            default:
                // Another letter is passed over; the user is told which.
                qdm_tool_message("Option '%s' is not known, and is ignored\n", qdm_option_typed(reader).c_str());
                break;
        }
    }
    return true;
}

void load_resources(const Options& options) {
    ValidateSettings& settings = validate_settings();
    // Static because the table is registered and its entries point into the settings, which are
    // static as well. Both outlive this call.
    static al_resource table[] = {
        {.name = "qdm_counter_rate", .value = &settings.counter_rate, .default_text = "500", .flags = kResourceFromEnv},
        {.name = "qdm_max_errors_per_table",
         .value = &settings.error_limit,
         .default_text = "999999999",
         .flags = kResourceFromEnv},
    };
    ldres_load_file("lib/defaults/db_resource", table);
    // The user's own file is read after the common one, into the same table, and only when
    // USR_DBC_RES is set and not empty.
    if (const std::optional<std::string> own = al_getenv_nonempty("USR_DBC_RES")) ldres_load_file(*own, table);
    ldres_register_table(table);
    // The rate is the divisor that decides when the row count is printed; 0 would divide by zero
    // in the scan.
    if (settings.counter_rate < 1) settings.counter_rate = 1;
    // Must follow the loading of the resources. The option can only lower the limit: with 100
    // configured, -z 500 leaves 100 and -z 20 gives 20.
    if (options.limit) settings.error_limit = std::min(settings.error_limit, *options.limit);
}

// Goes through all tables and companies even after a failure and remembers only whether everything
// passed, so one bad table does not hide the findings in the next.
bool validate_tables(const Options& options) {
    qdm_print_at(0, true, "Table       Rows     Messages");
    qdm_print_at(0, true, "----------- -------- ----------------------------------------");
    bool passed = true;
    for (const std::string& name : options.tables) {
        const std::optional<ToolTableName> split = qdm_split_table_name(name);
        if (!split) {
            validate_message("Invalid table name '%s'", name.c_str());
            qdm_print_at(kTextColumn, true, "%s", validate_message_text().c_str());
            validate_report_line("           ", "Error", 0, validate_message_text());
            // The message text is shared by the whole run. It is cleared so that the next table
            // does not show it again.
            validate_message_text().clear();
            passed = false;
            continue;
        }
        // A company that is part of the table name takes the place of the -C list for that table.
        // Without one, the table is checked in each company of the list.
        const std::vector<Compnr> companies = split->compnr ? std::vector<Compnr>{*split->compnr} : options.companies;
        for (const Compnr compnr : companies) {
            qdm_print_at(0, false, "%s%03d", split->table.c_str(), compnr);
            validate_message_text().clear();
            // The report prints qdm_errno with its lines, so a code left by the previous table
            // must not carry over.
            qdm_errno = 0;
            if (validate_table(split->table, compnr) != 0) passed = false;
            // Printed even when the text is empty, since this also ends the screen line that began
            // with the table name.
            qdm_print_at(kTextColumn, true, "%s", validate_message_text().c_str());
            validate_message_text().clear();
        }
    }
    return passed;
}

int validate_main(std::span<char* const> arguments) {
    // The first argument must be there: it names the program in the log, the messages and the
    // usage text.
    const std::string program(arguments.front());
    log_set_progname(program, kLogFile);
    qdm_set_program_name(program);
    if (qdm_set_package_combination(arguments) != 0) {
        al_display_alloc_symbols();
        qdm_fatal("Cannot set package combination");
    }
    Options options;
    if (!read_options(arguments, options)) return kToolFailure;
    if (options.tables.empty()) {
        qdm_tool_message("Error: No table specified. Use -N to specify a table.\n");
        return kToolFailure;
    }
    if (options.companies.empty()) {
        qdm_tool_message("Error: No company number specified. Use -C to specify a company number.\n");
        return kToolFailure;
    }
    // Set in the environment before the tool is initialized, so that code which reads the variable
    // during or after the start finds it.
    if (options.no_high_ascii) al_setenv("HIGH_ASCII_TOLERANCE", "0");
    if (qdm_tool_init(program, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain, qdm_output_tss_message) != 0) {
        qdm_tool_message("Error: Failed to initialize QDM API\n");
        return kToolFailure;
    }
    qdm_signal_install();
    load_resources(options);
    StreamPtr report;
    if (!options.report.empty()) {
        report = sopen(options.report, "wt+");
        if (!report) {
            qdm_tool_message("Cannot create file '%s' (errno %d)\n", options.report.c_str(), errno);
            return kToolFailure;
        }
        // The settings only borrow the stream, which `report` owns. The pointer is therefore reset
        // before the stream is closed at the end.
        validate_settings().report = report.get();
    }
    validate_settings().trans_id = qdm_tool_session("qdmvalidate");
    // A transaction id of 0 means that no session was opened, and the scans cannot run without
    // one.
    if (validate_settings().trans_id == 0) return kToolFailure;
    sql_startup();
    sql_init();
    const bool passed = validate_tables(options);
    validate_settings().report = nullptr;
    if (report) sclose(report);
    qdm_tool_session_end(validate_settings().trans_id);
    // The exit status tells scripts whether all tables passed, not merely whether the program ran
    // to its end.
    return passed ? kToolSuccess : kToolFailure;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::validate_main({argv, static_cast<size_t>(argc)});
}
