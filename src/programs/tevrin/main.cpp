// tevrin: checks references between tables and repairs the reference counters of their parent rows.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/tools_version.h"
#include "env/system/version.h"
#include "programs/tevrin/references.h"
#include "sql/base/library_check.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/statement.h"
#include "table_tools/table_lists.h"
#include "table_tools/tool_options.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_start.h"
#include "table_tools/tool_startup.h"
#include "table_tools/tool_stop.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The limit is tested before a number is stored, so a list of 100 companies is accepted and the
// 101st value ends the program.
constexpr size_t kMostCompanies = 100;
// File name that -l puts in the settings; -L puts its own value in the same field, so the later of
// the two options wins.
constexpr const char* kUndefinedFile = "ref_undefined";

// Choices that main needs to build the list of tables; the switches that steer the run itself go
// to tevrin_settings() instead.
struct Options {
    std::vector<std::string> names;
    std::optional<std::string> list_file;
    std::vector<Compnr> companies;
};

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept;
// "bin/tevrin" gives "tevrin".
std::string program_name(std::string_view path) {
    return std::string(path.substr(path.find_last_of("/\\") + 1));
}

void short_usage(std::string_view program) {
    const std::string name = program_name(program);
    if (tevrin_settings().legacy) {
        std::fprintf(stderr,
                     "Usage: %s [-uU][-vV][-b|-B file][-a|-A file][-l|-L file][-c][-n][-r][-s][-p package][-I "
                     "infile][-O outfile][-E errfile][-N table [table [..]]][-C compnr [compnr [..]]]\n",
                     name.c_str());
        return;
    }
    std::fprintf(stderr,
                 "Usage: %s [-c][-C compnr [compnr [..]]][-E errfile][-I infile][-l][-L file][-N table [table [..]]]",
                 name.c_str());
    std::fputs("\n[-O outfile][-p package][-r][-s][-uU][-vV]\n", stderr);
}

void long_usage(std::string_view program) {
    const bool legacy = tevrin_settings().legacy;
    std::fprintf(stderr, "Usage: %s\n", program_name(program).c_str());
    std::fputs(
        "-c   : check validity references\n"
        "-C <compnr>   : specify company number(s)\n"
        "-E <file>: Redirects errors to error-file <file>\n"
        "-I <infile>   : file containing table(s)\n",
        stderr);
    std::fprintf(stderr, "-l / L : file for  undefined referencs (-l  : output file is '%s')\n", kUndefinedFile);
    std::fputs("-N <table>   : specify table(s) (format: ttadv100 or ttadv100999)\n", stderr);
    if (legacy) std::fputs("-n   : nullify undefined references\n", stderr);
    std::fputs(
        "-O <file>: Redirects output to output-file <file>\n"
        "-p <pack. comb.>: define package combination\n"
        "-r   : repair reference counter\n"
        "-s   : handle one single parent table only\n"
        "-u   : Short usage\n"
        "-U   : Usage\n"
        "-v/-V : Version information\n",
        stderr);
    if (legacy) std::fputs("-A/-a/-B/-b : obsolete options, kept for compatibility with an older release\n", stderr);
}

// Unlike -u, which prints the same text and ends with kToolSuccess, a wrong value ends with
// kToolFailure. It does not return, so callers need no error path after it.
[[noreturn]] void usage_failure(std::string_view program) {
    short_usage(program);
    std::exit(kToolFailure);
}

/// The value of the option and the arguments after it up to one that begins with '-'.
std::vector<std::string> option_list(ShortOptions& reader) {
    // Moving reader.index past the list is what lets the next al_getopt call go on behind it: "-N
    // ttadv100 ttadv200 -c" gives two names and leaves the index at "-c". A null argument also
    // ends the list, before its first character is looked at.
    std::vector<std::string> values{std::string(reader.value)};
    while (reader.index < reader.arguments.size() && reader.arguments[reader.index] &&
           reader.arguments[reader.index][0] != '-')
        values.emplace_back(reader.arguments[reader.index++]);
    return values;
}

// A later -C replaces the companies of an earlier one, because the list is emptied first. Repeated
// numbers stay in it and count towards the limit; add_table drops the doubles later.
void read_companies(ShortOptions& reader, Options& options) {
    options.companies.clear();
    for (const std::string& value : option_list(reader)) {
        const int32_t compnr = qdm_digits_value(value);
        // The range is tested on the int32_t, before the cast to Compnr, so a value that does not
        // fit cannot turn into another company number.
        if (compnr < 0 || compnr > kLastToolCompnr) usage_failure(reader.arguments.front());
        if (options.companies.size() == kMostCompanies) {
            std::fprintf(stderr, "FATAL ERROR: Number of companies specified exceed the allowed limit %d\n",
                         static_cast<int>(kMostCompanies));
            std::exit(kToolFailure);
        }
        options.companies.push_back(static_cast<Compnr>(compnr));
    }
}

// Needs settings.legacy to be set already, because it decides which letters are known. Options act
// in the order typed, and several of them end the program from inside the loop.
void read_options(std::span<char* const> arguments, Options& options) {
    TevrinSettings& settings = tevrin_settings();
    // The letters a, A, b, B, d and n are in the legacy string alone; otherwise they reach the
    // default branch as unknown options. A colon marks a letter that takes a value.
    ShortOptions reader{.arguments = arguments,
                        .letters = settings.legacy ? "uUvVaA:bB:lL:cdrsnp:E:I:O:N:C:" : "uUvVlL:crsp:E:I:O:N:C:",
                        .report_errors = false,
                        .usage = [&](std::FILE*) { long_usage(arguments.front()); }};
    for (int letter; (letter = al_getopt(reader)) != kEndOfOptions;) {
        const std::string value(reader.value);
        switch (letter) {
            case 'c': settings.check = true; break;
            case 'r': settings.repair = true; break;
            case 'n': settings.nullify = true; break;
            case 'd': settings.show_nullified = true; break;
            case 's': settings.single = true; break;
            case 'C': read_companies(reader, options); break;
            case 'N': options.names = option_list(reader); break;
            case 'I': options.list_file = value; break;
            // The redirection takes effect at once, so a message about an option further to the
            // left has still gone to the old error stream.
            case 'E': qdm_redirect_errors(value); break;
            case 'O':
                if (!std::freopen(value.c_str(), "w", stdout)) {
                    std::fprintf(stderr, "Can't open %s (error %d)\n", value.c_str(), errno);
                    std::exit(kToolFailure);
                }
                break;
            case 'l': settings.undefined_file = kUndefinedFile; break;
            case 'L': settings.undefined_file = value; break;
            // Nothing is left to do for -p: tevrin_main has handed the same arguments to
            // qdm_set_package_combination before. The letter stays here so that it and its value
            // are not taken for an unknown option.
            case 'p':
            case 'a':
            case 'A':
            case 'b':
            case 'B': break;
            case 'U': long_usage(arguments.front()); std::exit(kToolSuccess);
            case 'v':
            case 'V':
                print_version();
                quimb_smoke_test_if_asked();
                std::exit(kToolSuccess);
            case 'u': short_usage(arguments.front()); std::exit(kToolSuccess);
            default:
                // Any other letter asks for the short usage, as -u does.
                std::fprintf(stderr, "%s: unknown option '%s'\n", program_name(arguments.front()).c_str(),
                             qdm_option_typed(reader).c_str());
                short_usage(arguments.front());
                std::exit(kToolSuccess);
        }
    }
}

// Ties each resource name to a field of the settings. The default texts are the values that
// references.cpp works with when nothing else is set, such as 10000 for the key buffer and 128 for
// the SQL buffer.
void load_resources() {
    TevrinSettings& settings = tevrin_settings();
    // Static, so the table outlives this call after it has been registered; the fields it points
    // to belong to a static object too.
    static al_resource table[] = {
        {.name = "ref_save_only_found",
         .value = &settings.save_only_found,
         .default_text = "0",
         .flags = kResourceFromEnv},
        {.name = "ref_use_group_by", .value = &settings.use_group_by, .default_text = "0", .flags = kResourceFromEnv},
        {.name = "ref_key_buffer", .value = &settings.key_buffer, .default_text = "10000", .flags = kResourceFromEnv},
        {.name = "ref_use_query_hints",
         .value = &settings.use_query_hints,
         .default_text = "1",
         .flags = kResourceFromEnv},
        {.name = "ref_sql_buffer_size",
         .value = &settings.sql_buffer_size,
         .default_text = "128",
         .flags = kResourceFromEnv},
    };
    ldres_load_file("lib/defaults/db_resource", table);
    ldres_register_table(table);
}

/// Each name with its companies, without repeats; false after the message.
bool add_table(const std::string& name, const Options& options, std::vector<std::pair<std::string, Compnr>>& pairs) {
    const auto add = [&](const std::string& table, Compnr compnr) {
        // The linear search keeps the order in which the tables were named, and that order is the
        // one in which parents are added.
        if (std::ranges::count(pairs, std::pair(table, compnr)) == 0) pairs.emplace_back(table, compnr);
    };
    // A name without a company is combined with each company of -C: ttadv100 with "-C 1 2" gives
    // the pairs (ttadv100, 1) and (ttadv100, 2).
    if (name.size() == kTableNameLength && qdm_valid_table_name(name)) {
        if (options.companies.empty()) {
            std::fprintf(stderr, "FATAL ERROR: Missing company number information for table %s\n", name.c_str());
            return false;
        }
        for (const Compnr compnr : options.companies) add(name, compnr);
        return true;
    }
    // A name with three more characters carries its own company, and -C is not applied to it:
    // ttadv100999 is split into ttadv100 and 999.
    if (name.size() == kTableNameLength + 3 && qdm_valid_table_name(name.substr(0, kTableNameLength))) {
        const std::string company = name.substr(kTableNameLength);
        const int32_t compnr = qdm_digits_value(company);
        if (compnr < 0 || compnr > kLastToolCompnr) {
            std::fprintf(stderr, "FATAL ERROR: Invalid Company number %s. The number should lie between 0 and 999!\n",
                         company.c_str());
            return false;
        }
        add(name.substr(0, kTableNameLength), static_cast<Compnr>(compnr));
        return true;
    }
    std::fprintf(stderr, "Illegal format for %s\n", name.c_str());
    return false;
}

// For the returns after the logon. The result of the logoff is dropped, so the status that the
// caller chose is what the program ends with.
int end_run(int status) {
    (void)qdm_logoff();
    return status;
}

// The order of the steps matters: the tool is initialised before the legacy flag is read, the flag
// is set before the options are parsed, and the session is started before a table is opened,
// because handles, commits and statements all use its trans_id.
int tevrin_main(std::span<char* const> arguments) {
    const std::string program(arguments.front());
    log_set_progname(program, kLogFile);
    qdm_set_program_name(program);
    al_display_alloc_symbols();
    // A lone -v or -V is answered before the package combination and the initialisation, so it
    // works where those would fail. Together with other arguments the letter is handled later, in
    // read_options.
    if (arguments.size() == 2 && (std::string_view(arguments[1]) == "-v" || std::string_view(arguments[1]) == "-V")) {
        print_version();
        quimb_smoke_test_if_asked();
        return kToolSuccess;
    }
    if (qdm_set_package_combination(arguments) != 0) {
        std::fputs("Cannot set package combination\n", stderr);
        return kToolFailure;
    }
    if (qdm_tool_init(program, kLogFile, SharedMemoryUse::kIfThere, kDdModePlain, qdm_output_tss_message) != 0) {
        std::fputs("init_user() failed\n", stderr);
        return kToolFailure;
    }
    tevrin_settings().legacy = !al_dt_version_flag2();
    qdm_signal_install();
    load_resources();
    Options options;
    read_options(arguments, options);
    // Neither result ends the run: what needs the database reports its own failure.
    (void)qdm_logon("tarv");
    sql_startup();
    sql_init();
    tevrin_settings().trans_id = qdm_start_session("tevrin");
    // The run goes on after this message: with no tables there are no parents, the loops below
    // have nothing to do, and neither run() nor all_finished() reports a failure.
    if (!options.list_file && options.names.empty()) std::fputs("No tables specified (use -I or -N)\n", stderr);
    // The column widths are those of the formats in references.cpp: table with company, mode
    // letter, reference, and a count seven wide that is overwritten with backspaces.
    qdm_print("Table       M Reference            Count   More Info\n");
    qdm_print("----------- - -------------------- ------- -----------------------\n");

    std::vector<std::string> names;
    if (options.list_file) {
        NameList list = qdm_read_name_list(*options.list_file, kLongestTableListLine);
        if (list.error != 0) {
            std::fprintf(stderr, "Can't open %s (error %d)\n", options.list_file->c_str(), list.error);
            return end_run(kToolFailure);
        }
        if (!list.refusal.empty()) {
            std::fprintf(stderr, "%s\n", list.refusal.c_str());
            return end_run(kToolFailure);
        }
        names = std::move(list.names);
    }
    // The names from the file come first, then those of -N; both go through the same test in
    // add_table.
    names.insert(names.end(), options.names.begin(), options.names.end());
    std::vector<std::pair<std::string, Compnr>> tables;
    // All names are tested before the first parent is added, so a wrong one ends the run before
    // any table has been changed.
    for (const std::string& name : names) {
        if (!add_table(name, options, tables)) return end_run(kToolFailure);
    }

    ReferenceRun run;
    // All parents must be known before run(), because a child is scanned once for all the parents
    // it refers to.
    for (const auto& [table, compnr] : tables) {
        if (!run.add_parent(table, compnr)) return end_run(kToolFailure);
    }
    const bool completed = run.run();
    // Kept as a statement of its own: inside the && below it would be skipped after a failed run,
    // and the table handles would then still be open when the transaction ends.
    const bool finished = run.all_finished();
    // A failure here is reported but does not change the exit status, which depends on the two
    // results above.
    if (c_end_transaction(tevrin_settings().trans_id) != 0)
        std::fprintf(stderr, "Error: Failed to stop QDM session (qdm_errno=%d)\n", qdm_errno);
    return end_run(completed && finished ? kToolSuccess : kToolFailure);
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::tevrin_main({argv, static_cast<size_t>(argc)});
}
