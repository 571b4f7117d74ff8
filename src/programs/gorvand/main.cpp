// gorvand runs a file of table commands against the database drivers, and logs whether each went as expected.
#include <cerrno>
#include <cstdlib>

#include "db/client/client.h"
#include "env/files/directories.h"
#include "env/system/version.h"
#include "programs/gorvand/test_dictionary.h"
#include "programs/gorvand/tester.h"
#include "sql/base/library_check.h"
#include "statement/statement.h"
#include "table_tools/tool_startup.h"
#include "util/short_options.h"

namespace tarv {
namespace {

void cmdfile_usage(std::FILE* stream) {
    const std::string name = "gorvand" + al_version_text();
    std::fprintf(stream,
                 "\nUsage of %s : "
                 "\nOption -u, -U or -? prints this text."
                 "\nSyntax: "
                 "\n\t%s [<command file>] [<cust no>]"
                 "\n\tdefaults     <commands>       <000>"
                 "\n\n\t%s -D [<table name>] prints test dd file to stdout."
                 "\n\tdefault:          <qdm000>"
                 "\n\n\t%s -P prints test dqdm.pd file to stdout."
                 "\n",
                 name.c_str(), name.c_str(), name.c_str(), name.c_str());
}

/// A wrong option or table name is a failure, so that a script sees it.
int run_option(const std::string& option, const std::string& table) {
    if (option == "-?" || option == "-u" || option == "-U") {
        cmdfile_usage(stdout);
    } else if (option == "-v" || option == "-V") {
        print_version();
        quimb_smoke_test_if_asked();
    } else if (option != "-D" && option != "-P") {
        std::fprintf(stderr, "\nError: option '%s' not allowed.\n", option.c_str());
        return EXIT_FAILURE;
    } else if (table.size() > kTableNameLength) {
        std::fputs("\nTable name too long.", stderr);
        return EXIT_FAILURE;
    } else if (option == "-D") {
        print_test_table(table);
    } else {
        print_test_domains(table);
    }
    return EXIT_SUCCESS;
}

void gorvand_tss_callback(TssErrorKind kind, std::string_view message) {
    std::fprintf(stderr, "\nTSS message : %s", std::string(message).c_str());
    if (kind == TssErrorKind::kFatal) std::exit(EXIT_FAILURE);
}

bool run_file(const std::string& program, const std::string& name, Compnr customer) {
    StreamPtr commands = sopen(name, "rt");
    if (!commands) {
        std::fprintf(stderr, "\nError %d: cannot open '%s'.", errno, name.c_str());
        return false;
    }
    if (qdm_tool_init(program, kLogFile | kLogStderr, SharedMemoryUse::kIfThere, kDdModeReferencing,
                      gorvand_tss_callback) != 0) {
        std::fputs("\nInitialization failed.\n", stderr);
        return false;
    }
    CommandLog log;
    if (!log.is_open()) {
        std::fprintf(stderr, "\nUnable to open log file '%s': error %d\n", CommandLog::kName, errno);
        return false;
    }
    if (qdm_logon("command") != 0) {
        std::fprintf(stderr, "\nFailed to logon to qdm; qdm_errno %d\n", qdm_errno);
        return false;
    }
    sql_init();
    std::fprintf(stderr, "\nCustomer number: %03d\n\n\r", customer);
    const bool completed = Tester(std::move(commands), customer, log).run();
    qdm_logoff();
    return completed;
}

int run(const std::vector<std::string>& arguments) {
    const std::string first = arguments.size() > 1 ? arguments[1] : "commands";
    if (first.starts_with('-')) return run_option(first, arguments.size() > 2 ? arguments[2] : "aaqdm000");
    const auto customer = static_cast<Compnr>(arguments.size() == 3 ? leading_number(arguments[2]) : 0);
    return run_file(arguments[0], first, customer) ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    tarv::answer_help({argv, static_cast<size_t>(argc)}, tarv::cmdfile_usage);
    return tarv::run({argv, argv + argc});
}
