// qdmreconfig: reconfigures, checks or reorganizes tables after a change of the dictionary.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "programs/qdmreconfig/reconfig.h"
#include "programs/qdmreconfig/reconfig_steps.h"
#include "sql/base/library_check.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/statement.h"
#include "table_tools/dump_file.h"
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

constexpr size_t kLongestDumpDirectory = 128;
constexpr int32_t kFewestRowsPerTransaction = 101;
constexpr int32_t kFewestRows = 100;
constexpr int kProgressShare = 20;

struct Options {
    std::vector<std::string> tables;
    std::vector<Compnr> companies;
    std::string report;
    std::optional<int32_t> rows;
    std::optional<std::string> driver;
    std::string ok_list;     // -o, legacy
    std::string error_list;  // -e, legacy
};

void reconfig_usage(std::FILE* stream, std::string_view program, bool legacy) {
    const std::string name(program);
    std::fprintf(stream, "Usage: %s [options] -N <tablename> -C <compnr>\n", name.c_str());
    std::fputs(
        "Options:\n"
        " -C <compnr>      Reconfigure tables in companies <compnr>. <compnr> may be:\n"
        "                  1. List of one or more company numbers: -C 112 113 ...\n"
        "                  2. Range of company numbers: -C 112-114\n"
        " -c               Check if reconfiguration is required\n"
        " -E <file>        Redirect error output to <file>\n",
        stream);
    if (legacy) std::fputs(" -e               File with unsuccesfully reconfigured tables\n", stream);
    std::fputs(
        " -I <file>        Reconfigure tables listed in file. Each line in the file must\n"
        "                  contain exactly one table name.\n",
        stream);
    if (legacy)
        std::fputs(
            " -i               Ignore errors during reconfiguration (e.g. duplicates)\n"
            "                  Warning: Ignoring errors may result in loss of data.\n",
            stream);
    std::fputs(
        " -m               Ignore domain constraints\n"
        " -M <size>        Create sequences with maximum size <size>\n"
        "                  <size> can be specified as just a number or a number\n"
        "                  followed by 'K', 'M' or 'G' for Kilo, Mega or Giga bytes\n"
        " -N <table names> Reconfigure tables in list <table names>. For example:\n"
        "                  -N dbtst100 dbtst120\n",
        stream);
    if (legacy) std::fputs(" -o               File with succesfully reconfigured tables\n", stream);
    std::fputs(" -p <pack. comb>  Use package combination <pack. comb>\n", stream);
    if (!legacy) std::fputs(" -R <file>        Create report file\n", stream);
    std::fputs(
        " -r <rows/trans>  Number of inserted rows per transaction\n"
        " -s               Suppress messages\n"
        " -t <dir>         Use directory <dir> for dump files\n"
        " -u/-U            Print usage information\n"
        " -v/-V            Print version information\n"
        " -Z               Reorganize the tables specified by the -N and -I option\n",
        stream);
    if (legacy)
        std::fputs(" -f/-n/-O/-R/-T   Obsolete options maintained for backward interface compatibility\n", stream);
}

[[noreturn]] void usage_and_exit(std::string_view program, bool legacy) {
    reconfig_usage(stdout, program, legacy);
    std::exit(kToolFailure);
}

/// The options of the interface; false after the message.
bool read_options(std::span<char* const> arguments, Options& options) {
    ReconfigSettings& settings = reconfig_settings();
    const std::string_view program = arguments.front();
    ShortOptions reader{
        .arguments = arguments,
        .letters = settings.legacy ? "C:cd:E:e:fI:iM:mN:nO:o:p:Rr:st:TuUvVZ?" : "C:cE:I:M:mN:p:R:r:st:uUvVZ?",
        .report_errors = false,
        .usage = [&](std::FILE* stream) { reconfig_usage(stream, program, settings.legacy); }};
    for (int letter; (letter = al_getopt(reader)) != kEndOfOptions;) {
        const std::string value(reader.value);
        const ListOption common = qdm_read_list_option(letter, reader, options.tables, options.companies);
        if (common == ListOption::kRefused) return false;
        if (common == ListOption::kRead) continue;
        switch (letter) {
            case 'c': settings.mode = ReconfigMode::kCheck; break;
            case 'Z': settings.mode = ReconfigMode::kReorganize; break;
            case 'd': options.driver = value; break;
            case 'e': options.error_list = value; break;
            case 'o': options.ok_list = value; break;
            case 'i': settings.ignore_errors = true; break;
            case 'M': settings.part_limit = DumpFile::dump_parse_size(value); break;
            case 'm': settings.ignore_domains = true; break;
            case 'R':
                if (!settings.legacy) options.report = value;
                break;
            case 'r': options.rows = std::atoi(value.c_str()); break;
            case 't':
                if (value.size() > kLongestDumpDirectory) {
                    qdm_tool_message("Error: dump directory '%s' exceeds maximum length (%d)\n", value.c_str(),
                                     static_cast<int>(kLongestDumpDirectory));
                    return false;
                }
                settings.dump_directory = value;
                break;
            case 'v':
            case 'V':
                print_version();
                quimb_smoke_test_if_asked();
                std::exit(kToolSuccess);
            case 'p':
            case 'f':
            case 'n':
            case 'O':
            case 'T': break;
            case 'u':
            case 'U': usage_and_exit(program, settings.legacy);
            default:
                if (qdm_option_typed(reader) != "-?")
                    std::fprintf(stderr, "%s: unknown option '%s'\n", std::string(program).c_str(),
                                 qdm_option_typed(reader).c_str());
                usage_and_exit(program, settings.legacy);
        }
    }
    return true;
}

int32_t commit_rate_resource() {
    static int32_t rate = 0;
    static al_resource table[] = {{.name = "qdmtool_commit_rate", .value = &rate, .default_text = "100"}};
    ldres_load_file("lib/defaults/db_resource", table);
    if (const std::optional<std::string> own = al_getenv_nonempty("USR_DBC_RES")) ldres_load_file(*own, table);
    ldres_register_table(table);
    return rate;
}

void set_transaction_sizes(const Options& options) {
    ReconfigSettings& settings = reconfig_settings();
    const int32_t rows = options.rows.value_or(commit_rate_resource());
    settings.rows_per_transaction = rows < kFewestRowsPerTransaction ? kFewestRows : rows;
    const int32_t share = settings.rows_per_transaction / kProgressShare;
    settings.progress_interval = share < kFewestRowsPerTransaction ? kFewestRows : share;
}

/// A list file of the legacy interface, created at its first line.
class ListFile {
public:
    explicit ListFile(std::string path) : path_(std::move(path)) {}

    void write(std::string_view table, int32_t compnr) {
        if (path_.empty() || failed_) return;
        if (!stream_) {
            stream_ = sopen(path_, "wt+");
            if (!stream_) {
                failed_ = true;
                qdm_tool_message("Cannot create file '%s' (errno %d)\n", path_.c_str(), errno);
                return;
            }
        }
        const std::string name(table);
        if (compnr < 0) {
            sfprintf(*stream_, "%s\n", name.c_str());
        } else {
            sfprintf(*stream_, "%s%03d\n", name.c_str(), compnr);
        }
        sflush(*stream_);
    }

private:
    std::string path_;
    StreamPtr stream_;
    bool failed_ = false;
};

struct Outcome {
    bool failed = false;
    int check_result = 0;
};

const char* report_code(const Outcome& outcome) {
    if (reconfig_settings().mode == ReconfigMode::kCheck) {
        if (outcome.failed) return "C1";
        static constexpr const char* kChecked[] = {"C0", "C2", "C3", "C4"};
        return kChecked[outcome.check_result];
    }
    if (!outcome.failed) return "R0";
    return qdm_errno == kIndexFailure ? "R2" : "R1";
}

/// The loop over tables and companies.
class ReconfigRun {
public:
    ReconfigRun(al_stream* report, const Options& options)
        : report_(report), options_(options), ok_list_(options.ok_list), error_list_(options.error_list) {}

    int run() {
        qdm_print_at(0, true, "Table       D Old      New      Messages");
        qdm_print_at(0, true, "----------- - -------- -------- ----------------------");
        for (const std::string& name : options_.tables) run_name(name);
        return failed_ ? -1 : 0;
    }

private:
    void run_name(const std::string& name) {
        const std::optional<ToolTableName> split = qdm_split_table_name(name, true);
        if (!split) {
            reconfig_message("Invalid table name '%s'", name.c_str());
            qdm_print_at(kMessageColumn, true, "%s", reconfig_message_text().c_str());
            report_line("           ", Outcome{.failed = true}, 0, "");
            failed_ = true;
            return;
        }
        const std::vector<Compnr> own = split->compnr ? std::vector<Compnr>{*split->compnr} : options_.companies;
        for (const Compnr compnr : own) {
            if (run_company(*split, compnr) && legacy_check()) break;
        }
    }

    bool legacy_check() const { return reconfig_settings().legacy && reconfig_settings().mode == ReconfigMode::kCheck; }

    /// Whether the step ran.
    bool run_company(const ToolTableName& name, Compnr logical) {
        const ReconfigSettings& settings = reconfig_settings();
        const Compnr physical = c_map_compnr(name.table, logical);
        const char* const table = name.table.c_str();
        qdm_print_at(0, false, "%s%03d", table, logical);
        const std::string field = formatted("%s%03d", table, logical);
        if (physical == kNoCompnr) {
            reconfig_message("Reconfiguration failed (error %d)", qdm_errno);
            qdm_print_at(kMessageColumn, true, "%s", reconfig_message_text().c_str());
            report_line(field, Outcome{.failed = true}, qdm_errno, "");
            failed_ = true;
            return false;
        }
        if (settings.legacy && physical != logical) {
            reconfig_message("Unallowed (logical) compnr %03d (physical %03d) for reconfig", logical, physical);
            qdm_print_at(kMessageColumn, true, "%s", reconfig_message_text().c_str());
            report_line(field, Outcome{}, 0, "");
            ok_list_.write(name.table, logical);
            return false;
        }
        const std::string processed = formatted("%s%03d", table, physical);
        if (std::ranges::count(processed_, processed) > 0) {
            if (physical == logical) {
                reconfig_message("Already Processed!");
            } else {
                reconfig_message("Compnr %03d mapped to %03d. %03d Already Processed!", logical, physical, physical);
            }
            qdm_print_at(kMessageColumn, true, "%s", reconfig_message_text().c_str());
            report_line(field, Outcome{}, 0, "");
            return false;
        }
        processed_.push_back(processed);
        reconfig_message_clear();
        std::string prefix;
        if (!settings.legacy && physical != logical) {
            prefix = formatted("Compnr %03d mapped to %03d. Processing %03d...", logical, physical, physical);
            qdm_print_at(kMessageColumn, false, "%s", prefix.c_str());
        }
        qdm_errno = 0;
        Outcome outcome;
        outcome.failed = run_step(name, physical, outcome) != 0;
        end_screen_line();
        if (outcome.failed && settings.ignores(qdm_errno)) {
            reconfig_message_clear();
            outcome.failed = false;
        }
        if (outcome.failed) failed_ = true;
        if (settings.legacy) {
            if (settings.mode == ReconfigMode::kCheck) {
                (outcome.check_result == 0 && !outcome.failed ? ok_list_ : error_list_).write(name.table, -1);
            } else {
                (outcome.failed ? error_list_ : ok_list_).write(name.table, logical);
            }
        }
        report_line(field, outcome, qdm_errno, prefix);
        return true;
    }

    int run_step(const ToolTableName& name, Compnr compnr, Outcome& outcome) {
        const ReconfigSettings& settings = reconfig_settings();
        switch (settings.mode) {
            case ReconfigMode::kCheck:
                return reconfig_check_table(name.table, compnr, settings.ignore_domains, outcome.check_result);
            case ReconfigMode::kReorganize:
                return reconfig_reorganize_table(name.table, compnr, settings.ignore_domains, name.resume);
            default: return reconfig_table(name.table, compnr, settings.ignore_domains, name.resume);
        }
    }

    /// The message, unless a step printed it as its last line.
    void end_screen_line() {
        const std::string& message = reconfig_message_text();
        if (!message.empty() && message != last_printed()) {
            qdm_print_at(kMessageColumn, true, "%s", message.c_str());
        } else if (qdm_output_column() != 0) {
            qdm_print_at(qdm_output_column(), true, "%s", "");
        }
    }

    const std::string& last_printed() const { return reconfig_last_printed(); }

    void report_line(const std::string& field, const Outcome& outcome, int32_t error, const std::string& prefix) {
        if (!report_) return;
        sfprintf(*report_, "%s %s %d %s%s\n", field.c_str(), report_code(outcome), error, prefix.c_str(),
                 reconfig_message_text().c_str());
        sflush(*report_);
    }

    al_stream* report_;
    const Options& options_;
    ListFile ok_list_;
    ListFile error_list_;
    std::vector<std::string> processed_;
    bool failed_ = false;
};

int log_off(const char* format) {
    if (qdm_logoff() != 0) qdm_tool_message(format, qdm_errno);
    return kToolFailure;
}

int reconfig_main(std::span<char* const> arguments) {
    const std::string program(arguments.front());
    if (arguments.size() == 2 && arguments[1][0] == '-' && (arguments[1][1] == 'v' || arguments[1][1] == 'V')) {
        print_version();
        quimb_smoke_test_if_asked();
        return kToolSuccess;
    }
    log_set_progname(program, kLogFile);
    qdm_set_program_name(program);
    al_display_alloc_symbols();
    if (qdm_set_package_combination(arguments) != 0) qdm_fatal("Cannot set package combination");
    if (qdm_tool_init(program, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain, qdm_output_tss_message) != 0) {
        qdm_tool_message("Error: Failed to initialize QDM API\n");
        return kToolFailure;
    }
    qdm_signal_install();
    ReconfigSettings& settings = reconfig_settings();
    settings.legacy = !qdm_current_interface();
    settings.part_limit = kLargestDumpPart;
    Options options;
    if (!read_options(arguments, options)) return kToolFailure;
    if (options.tables.empty()) {
        qdm_tool_message("Error: No table specified. Use -N to specify a table.\n");
        return kToolFailure;
    }
    if (options.companies.empty()) {
        if (settings.legacy && settings.mode == ReconfigMode::kCheck) {
            options.companies.push_back(0);
        } else if (std::ranges::any_of(options.tables,
                                       [](const std::string& name) { return name.size() <= kTableNameLength; })) {
            qdm_tool_message("Error: No company number specified. Use -C to specify a company number.\n");
            return kToolFailure;
        }
    }
    StreamPtr report;
    if (!options.report.empty()) {
        report = sopen(options.report, "wt+");
        if (!report) {
            qdm_tool_message("Cannot create file '%s' (errno %d)\n", options.report.c_str(), errno);
            return kToolFailure;
        }
    }
    set_transaction_sizes(options);
    // The driver is chosen, and the references switched off, before the session starts.
    if (qdm_logon("qdmreconfig") != 0) {
        qdm_tool_message("Error: Failed to logon to QDM (qdm_errno=%d)\n", qdm_errno);
        return kToolFailure;
    }
    if (settings.legacy && settings.mode != ReconfigMode::kCheck && options.driver &&
        qdm_set_server_spec(*options.driver) != 0) {
        qdm_tool_message("Error: init_driver failed\n");
        return log_off("Error: Failed to logoff from QDM (qdm_errno=%d)\n");
    }
    c_set_no_references();
    settings.trans_id = qdm_start_session("qdmreconfig");
    if (settings.trans_id == 0) {
        qdm_tool_message("Error: Failed to start QDM session (qdm_errno=%d)\n", qdm_errno);
        return log_off("Error: Failed to logoff from QDM (qdm_errno=%d)\n");
    }
    sql_startup();
    sql_init();
    if (settings.legacy) {
        const std::string name = "${QRV}/log/reconfig_report";
        report = sopen(name, "wt+");
        if (!report) qdm_tool_message("Warning: Cannot create file '%s' (errno %d) -- ignored\n", name.c_str(), errno);
    }
    const int result = ReconfigRun(report.get(), options).run();
    if (report) sclose(report);
    qdm_tool_session_end(settings.trans_id);
    return result == 0 ? kToolSuccess : kToolFailure;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::reconfig_main({argv, static_cast<size_t>(argc)});
}
