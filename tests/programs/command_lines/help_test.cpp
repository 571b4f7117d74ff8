#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/environment.h"
#include "support/programs.h"

namespace tarv {
namespace {

using testing::HasSubstr;

struct Usage {
    const char* program;
    const char* text;  // a line of its usage
};

constexpr Usage kUsages[] = {
    {"compress", "Usage: compress [-b maxbits] [-cCdDfhuvV] [file ...]\n\nInputs:\n"},
    {"dbcluster", "usage: dbcluster start|stop\n"},
    {"diff", " -[uUvV] [-O file ] [-E file] <GNU diff options>\n\nGNU diff options:\n"},
    {"encrypt", " [-m <encryption method>] [-vV]\n"},
    {"gorvand", "\nOption -u, -U or -? prints this text."},
    {"hollin", "  -u/-U           print this usage\n"},
    {"ixlor", " -rl <labelfile>\n"},
    {"krandel", "Usage: krandel [-vdow][-l locale]\n"},
    {"lesk", "Usage:\n\t -u -U -v -V\n"},
    {"lumrin", " -start   to start   the service\n"},
    {"marbec", "       marbec -dump <object>\n"},
    {"mirvel", "Usage: mirvel [-vs][-l locale]\n"},
    {"nemtor", "Usage : nemtor script_with_query\n"},
    {"ntvekta", " [options] [program...]\n-set VAR=VALUE\t: set an environment variable\n"},
    {"pelgar", " -v | [server [port]]\n"},
    {"pirok", " -log <str>"},
    {"plenvar", "This file must contain at least the following 2 fields on the first line:\n"},
    {"pomvic", "       -z : Ignore the TARV_SCM_GRP\n"},
    {"quarl", "Usage: quarl [options] -q <script>"},
    {"quimb", "options:\n\n-vV\t\t: show program version\n"},
    {"sort", "Usage: sort [-qe error-file]"},
    {"strovi", "strovi [-VvUuds] [-a applicationuser]\n\nOptions:\n"},
    {"tolkpack", "  -l       list the archive -i\n"},
    {"vekcmd", " [options] <vekta_pid>\n"},
    {"what", "usage   : what <file>\n"},
    {"zuv", "\nUsage: zuv [-ilpstzEV] [-u[level] -f fn]"},
    {"zuv_explode", " [-V] [-qo stdout-file] [-qe stderr-file] object\n"},
    {"zuv_info", "\nUsage: zuv_info [-aideushwcVm] [-f[flags]] object\n"},
    {"zuv_pre", "\nUsage: zuv_pre [-ilpstzEV] [-u[level] -f fn]"},
};

struct CommandLines : testing::Test {
    test::Environment environment;
};

TEST_F(CommandLines, EveryProgramAnswersHelpWithItsUsage) {
    for (const auto& [program, text] : kUsages) {
        const test::ProgramResult result = environment.run(program, {"--help"});
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_THAT(result.output, HasSubstr(text)) << program;
        EXPECT_EQ(result.errors, "") << program;
    }
}

// plenvar takes any single option for a request of its help.
TEST_F(CommandLines, AWrongOptionIsAFailure) {
    for (const auto& [program, text] : kUsages) {
        if (std::string_view(program) == "plenvar") continue;
        const test::ProgramResult result = environment.run(program, {"-Q"});
        EXPECT_NE(result.status, 0) << program << '\n' << result.output << result.errors;
    }
}

// The runtime's message when it has nothing to run says "use -? for options".
TEST_F(CommandLines, TheRuntimeAnswersTheOptionItsMessageNames) {
    const test::ProgramResult result = environment.run("ntvekta", {"-?"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("-set VAR=VALUE\t: set an environment variable\n"));
    EXPECT_THAT(result.output, HasSubstr("-?\t: print this usage\n"));
}

// What a newcomer types first, to every program in bin: each ends, and says something. A program that waits for a
// client it was never given counts as hung.
TEST_F(CommandLines, EveryProgramEndsAndSpeaksOnHelpAndOnAnUnknownOption) {
    // The user maintenance commands answer a wrong option with a result line, which goes where all their results go.
    // They read "--help" as options, and refuse its first letter, '-', by itself.
    const std::set<std::string> results_on_output = {"gostel", "haskel", "kesmor", "wendrel"};
    // Those whose Part prints the usage alone for any wrong word, or names only the first letter of a long option.
    const std::set<std::string> without_option_names = {"dbcluster", "drosk",  "fiscor", "gostel",  "haskel",
                                                        "ixlor",     "kesmor", "marbec", "plenvar", "sort",
                                                        "sudrel",    "venmor", "wendrel"};
    // Those for which "--help" is a wrong start as any other: the administration programs, with the usage line and
    // 3; the tax bridge, with its usage and 1; the user maintenance commands, with their result line and 1.
    // The login daemon hands it to its option parser, for which it is a wrong argument.
    const std::map<std::string, int> help_refused = {{"drosk", 3},  {"sudrel", 3},  {"venmor", 3},
                                                     {"fiscor", 1}, {"gostel", 1},  {"haskel", 1},
                                                     {"kesmor", 1}, {"wendrel", 1}, {"valmord", 1}};
    // tevrin answers an unknown option letter with its short usage, and plenvar any option with its help, on standard
    // output; both end normally.
    const std::set<std::string> usage_for_unknown_options = {"plenvar", "tevrin"};
    // Those that write every message, the usage of a wrong start too, on standard output, which their callers read.
    const std::set<std::string> usage_on_output = {"drosk", "fiscor", "sudrel", "venmor"};
    constexpr int kTimedOut = 124;
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("bin"))) {
        if (!entry.is_regular_file() ||
            (entry.status().permissions() & std::filesystem::perms::owner_exec) == std::filesystem::perms::none) {
            continue;
        }
        const std::string name = entry.path().filename();
        ++programs;
        for (const std::string option : {"--help", "--no-such-option"}) {
            const test::ProgramResult result = test::run_program({.program = "timeout",
                                                                  .arguments = {"-k", "5", "20", entry.path(), option},
                                                                  .directory = environment.root()});
            const std::string said = result.output + result.errors;
            ASSERT_NE(result.status, kTimedOut) << name << ' ' << option;
            EXPECT_NE(said, "") << name << ' ' << option;
            if (option == "--help") {
                const auto refused = help_refused.find(name);
                EXPECT_EQ(result.status, refused == help_refused.end() ? 0 : refused->second) << name << '\n' << said;
            } else {
                if (!usage_for_unknown_options.contains(name)) {
                    EXPECT_NE(result.status, 0) << name << '\n' << said;
                }
                if (usage_on_output.contains(name)) {
                    EXPECT_EQ(result.errors, "") << name;
                    EXPECT_THAT(result.output, HasSubstr("sage: ")) << name;
                } else if (!results_on_output.contains(name) && !usage_for_unknown_options.contains(name)) {
                    EXPECT_NE(result.errors, "") << name << '\n' << said;
                }
                if (!without_option_names.contains(name)) {
                    EXPECT_THAT(said, HasSubstr(option)) << name;
                }
            }
        }
    }
    EXPECT_GT(programs, std::size(kUsages));
}

// Programs that only a client, the login daemon or the service control starts: by hand they say on standard error
// what they wait for and who starts them, and fail.
TEST_F(CommandLines, AProgramStartedByHandWithoutItsClientSaysWhoStartsIt) {
    const struct {
        const char* program;
        const char* said;
    } kStarts[] = {
        {"pelgar", "there is no client to serve. The runtime, or a database tool, starts this program"},
        {"kaltra", "there is no client to serve."},
        {"sudrin", "there is no client to serve."},
        {"fennox", "there is no client to serve."},
        {"audit", "there is no client to serve."},
        {"strovi", "standard input is not a client's connection. The login daemon valmord starts this program"},
        {"tavrun", "the job daemon session 'ttaad5206m000' did not run until the service was stopped;"},
    };
    for (const auto& [program, said] : kStarts) {
        const test::ProgramResult result = environment.run(program);
        EXPECT_NE(result.status, 0) << program;
        EXPECT_THAT(result.errors, HasSubstr(said)) << program;
    }
}

// plenvar answers a single option, whatever it is, with its help on standard output, and its version options with
// its version.
TEST_F(CommandLines, PlenvarAnswersAnyOptionWithItsHelp) {
    for (const char* word : {"-?", "/?", "-h", "--help", "--no-such-option", "/x"}) {
        const test::ProgramResult result = environment.run("plenvar", {word});
        EXPECT_EQ(result.status, 0) << word;
        EXPECT_THAT(result.output, HasSubstr("This program will open a file named")) << word;
        EXPECT_EQ(result.errors, "") << word;
    }
    const test::ProgramResult version = environment.run("plenvar", {"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.output, testing::Not(HasSubstr("This program will open a file named")));
}

}  // namespace
}  // namespace tarv
