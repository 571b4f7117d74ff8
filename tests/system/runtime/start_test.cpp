// How the runtime starts, what it logs, and how it ends.

#include <gmock/gmock.h>

#include <filesystem>

#include "platform/account.h"
#include "support/runtime.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Starts the runtime with chosen options, resources and environment variables and judges it from
// outside, by its exit status, its output and the files it leaves. A test writes its settings and
// programs into an Environment first, then runs the runtime to its end, then reads the logs. Cases
// in one table share an environment, so a file whose presence or content matters is removed before
// the next case. Variables set with setenv belong to the test process and are unset right after
// the run, or later tests would start with them too.
constexpr std::string_view kGreeter = R"(function main() { vek.mesg$("hello " & argv$(1)) })";

TEST(Start, RunsAnObjectThatTheSharedMemoryServerHasLoaded) {
    const Environment environment;
    install_program(environment, "otccomhello", kGreeter);
    environment.write("lib/srdd_tab6.2", "package=std\notccomhello\n");
    // Constructed after the list that names otccomhello is written, and alive until the test ends,
    // so that the runtime finds it while it runs.
    const SharedMemoryServer server(environment);

    // There is no -install here: without it the runtime depends on the shared memory, as the
    // failure of "-server ./greeter" further down shows.
    const ProgramResult run =
        environment.run("ntvekta", {"-server", "-dbgsrdduse", "-logfile", "log.txt", "otccomhello", "you"});
    EXPECT_EQ(run.status, 0);
    // The greeting alone would not tell where the object came from, since it is installed as a
    // file too; "load from srdd" does.
    EXPECT_THAT(environment.read("log.txt"), AllOf(HasSubstr("load from srdd"), HasSubstr("hello you\n")));
}

// The default locale does reach the program, as user.locale$ shows, yet mb.localename$ stays at
// ISO-8859-1.
TEST(Start, KeepsTheTextsInLatin1WhateverTheUsersLocale) {
    const Environment environment;
    environment.write("lib/defaults/all", "locale:ISO-8859-2\n");
    install_program(environment, "locales", R"(function main() { vek.mesg$(mb.localename$() & " " & user.locale$) })");
    EXPECT_EQ(run_runtime(environment, {"./locales"}).output, "ISO-8859-1 ISO-8859-2\n");
}

TEST(Start, RunsObjectsOfTheOlderFormatBesideTheNewer) {
    const Environment environment;
    install_program(environment, "newer", R"(function extern long twice(long number) { return(2 * number) })");
    // fill gets the array by reference and calls twice in the other object, so the 42 in names(1,
    // 2) proves that arrays and calls work across both formats: 2 * 21, stored as text and
    // stripped.
    environment.write("older.src", R"(#pragma used dll "newer"
        string names(5, 2)
        function fill(ref string list(,)) { list(1, 2) = str$(twice(21)) }
        function main() { fill(names) vek.mesg$(strip$(names(1, 2))) })");
    ASSERT_EQ(environment.run("zuv", {"-6", "-m", "-o", "./older", "older.src"}).status, 0);
    const ProgramResult run = run_runtime(environment, {"-dbgobj", "./older"});
    EXPECT_EQ(run.output, "42\n");
    // Both release numbers must turn up in one run, which shows that neither object was converted
    // or replaced by one of the other format.
    EXPECT_THAT(run.errors, AllOf(HasSubstr("relno\t\t= 61"), HasSubstr("relno\t\t= 72")));
}

TEST(Start, FailuresSayWhyAndEndWithAStatus) {
    const Environment environment;
    install_program(environment, "greeter", kGreeter);
    environment.write("broken", "no object");
    // The text is looked for in the log. An empty one is found in any log, so those cases check
    // the status alone.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* text;
    } cases[] = {
        {{"./greeter"}, 1, "Please start the user interface"},
        {{"-nonsense"}, 1, "Unknown argument: -nonsense\narg 0 '"},
        {{"-set", "NOVALUE"}, 1, "'NOVALUE': VAR=VALUE expected"},
        // A display server that cannot be connected is told by the status alone, as the next case shows.
        {{"-ka", "./greeter"}, 2, ""},
        {{"-server", "./greeter"}, 1, "Shared memory not loaded or not accesible"},
        {{"-server", "-install", "./absent"}, 1, "Can't read session or object (./absent)"},
        {{"-server", "-install", "./broken"}, 1, "Corrupted Object header ./broken"},
        {{"-server", "-install"}, 1, "Cannot execute process ottmidsleeping"},
        {{"-server", "-install", "-set", "QRV_USER=nobody", "./greeter"}, 1, "Not authorized to run as user 'nobody'"},
        {{"-server", "-install", "-norefs", "./greeter"}, 1, "norefs mode is not allowed"},
        // Its second argument, 64, is the pipe form of a remote start, whose client cannot be reached.
        {{"-tracelevel", "64", "-server", "-install", "./greeter"}, 2, ""},
    };
    // The structured binding copies each case, so the insertion below changes the copy and not the
    // constant table.
    for (auto [arguments, status, text] : cases) {
        // The log options go in front, except in the -tracelevel case, where they go behind the
        // first two arguments: 64 must stay the second argument, and in front of it "-logfile
        // log.txt" would push it to fourth place.
        arguments.insert(arguments.begin() + (arguments[0] == "-tracelevel" ? 2 : 0), {"-logfile", "log.txt"});
        EXPECT_EQ(environment.run("ntvekta", arguments).status, status) << join(arguments, " ");
        EXPECT_THAT(environment.read("log.txt"), HasSubstr(text));
    }
}

TEST(Start, TheRefusalOfAUserComesInTheUsersLanguage) {
    const Environment environment;
    install_program(environment, "greeter", kGreeter);
    // QRV_LANG=3 selects mrtext03. The text's %s takes the refused user, so "Geen toegang als
    // '%s'" is logged as "Geen toegang als 'nobody'", behind the message's name in brackets.
    environment.write("lib/textinf/mrtext03", "MR_BAD_USER \"Geen toegang als '%s'\"\n");
    const std::vector<std::string> arguments = {"-logfile",   "log.txt", "-server",         "-install", "-set",
                                                "QRV_LANG=3", "-set",    "QRV_USER=nobody", "./greeter"};
    EXPECT_EQ(environment.run("ntvekta", arguments).status, 1);
    EXPECT_THAT(environment.read("log.txt"),
                AllOf(HasSubstr("[MR_BAD_USER] Geen toegang als 'nobody'"), Not(HasSubstr("Not authorized"))));
}

TEST(Start, ARemoteStartWhoseClientCannotBeReachedEndsWithTwoAndNoReportOfItsOwn) {
    const Environment environment;
    install_program(environment, "greeter", kGreeter);
    // The pipe form (0x40) of a client with process id 1, which listens on no pipe.
    const ProgramResult run = environment.run("ntvekta", {"start", "64", "1", "0", "./greeter"});
    EXPECT_EQ(run.status, 2);
    // Started remotely, the runtime writes to its log in the trace directory.
    std::string log;
    // The rest of the log's name is not known here, so the contents of all files that start with
    // "vekta." are joined.
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("vekta."))
            log += environment.read("tmp/" + entry.path().filename().string());
    }
    EXPECT_THAT(log, Not(HasSubstr("display server cannot be connected")));
}

TEST(Start, ListsTheAllocatorsEntryPointsWhenAsked) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    ::setenv("TARV_DISPLAY_ALLOC_SYMBOLS", "1", 1);
    // The run has to stand between setenv and unsetenv, because the runtime takes the variable
    // from the environment it is started with.
    const ProgramResult run = run_runtime(environment, {"./silent"});
    ::unsetenv("TARV_DISPLAY_ALLOC_SYMBOLS");
    EXPECT_EQ(run.status, 0);
    // The ^ demands that the list is the first thing in the output; an entry is an index with a
    // hexadecimal address.
    EXPECT_THAT(run.output, ContainsRegex("^list_of_alloc_symbols\\[0\\] = 0x[0-9a-f]+\n"));
}

// Without the marker -norefs is refused, as the table of failures shows. With it the first run
// goes through, with a notice that it is unchecked.
TEST(Start, AMarkerFilePermitsOneRunWithoutReferenceChecks) {
    const Environment environment;
    install_program(environment, "greeter", kGreeter);
    environment.write("lib/defaults/migrations", "permit_unchecked_run_once\n");
    EXPECT_THAT(run_runtime(environment, {"-norefs", "./greeter"}).output,
                AllOf(HasSubstr("without reference checks"), HasSubstr("hello")));
    // The same command again, with nothing written in between: the first run has used up the
    // permission.
    EXPECT_EQ(run_runtime(environment, {"-norefs", "./greeter"}).status, 1);
}

TEST(SessionTimer, CountsAWaitForAProgramOfTheShellServerAsActivity) {
    const Environment environment;
    install_program(environment, "waiter", R"(function main() {
        vek.mesg$("back " & str$(run.prog("sleep", argv$(1), 1))) })");
    // The timers' clock runs 600 times as fast: a second is ten minutes of a session time-out of one.
    ::setenv("TARV_TIMER_SPEED", "600", 1);
    ::setenv("SESSION_TIMEOUT", "1", 1);
    // 1.5 seconds of sleep are 1.5 * 600 = 900 seconds to the timers, a quarter of an hour and
    // well past the time-out, so a wait that did not count as activity would end the session
    // before "back 0" is written.
    const ProgramResult waited = run_runtime(environment, {"./waiter", "1.5"});
    ::unsetenv("SESSION_TIMEOUT");
    ::unsetenv("TARV_TIMER_SPEED");
    EXPECT_EQ(waited.status, 0);
    EXPECT_THAT(waited.output, HasSubstr("back 0"));
    // The timer's message could come on either stream, so both are searched.
    EXPECT_THAT(waited.errors + waited.output, Not(HasSubstr("Session Timeout Timer")));
}

TEST(Log, KeepsWhatAllWritersWriteAndGoesOnlyWhenEmpty) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    // The program writes "two" to standard output itself, between two messages of the runtime, to
    // show that neither writer overwrites the other's text.
    install_program(environment, "writer", R"(function main() {
        long out
        vek.mesg$("one")
        out = seq.open("/dev/stdout", "a")
        seq.puts("two", out)
        seq.close(out)
        vek.mesg$("three") })");

    EXPECT_EQ(environment.run("ntvekta", {"-server", "-install", "./silent"}).status, 0);
    // A run that logs nothing leaves no file behind, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(environment.path("tmp")));

    run_runtime(environment, {"./writer"});
    // The count goes from 0000000 to 0000001 although "two" stands between them: what the program
    // writes by itself gets no prefix and is not counted.
    EXPECT_EQ(environment.read("tmp/runtime.log"), "S:0000000:::(00002):one\ntwo\nS:0000001:::(00002):three\n");
    // With -appendlog the former run's "three" stays and the new first line follows it; the dot in
    // the pattern matches the line end between them. The count starts at zero again, and the tag T
    // replaces S.
    run_runtime(environment, {"-appendlog", "-logtag", "T", "-logtime", "./writer"});
    EXPECT_THAT(environment.read("tmp/runtime.log"),
                ContainsRegex(R"(three.S:0000000:[-0-9]{10}\[[:.0-9]{12}\]:T:[0-9]{5,}:\(00002\):one)"));
    // NOLINENR leaves the count out.
    run_runtime(environment, {"-set", "NOLINENR=1", "./writer"});
    // Without -appendlog the file holds this run alone, so the whole content can be compared.
    EXPECT_EQ(environment.read("tmp/runtime.log"), "S:::(00002):one\ntwo\nS:::(00002):three\n");
}

TEST(Faults, AreReportedWithTheStackAndTheVariables) {
    const Environment environment;
    install_program(environment, "divider", R"(long zero, grid(2, 2)
        function long share(long total, const string label()) {
            return(total / zero)
        }
        function main() {
            grid(2, 1) = 5
            zero = share(12, "a" & chr$(1))
        })",
                    {"-l"});
    const ProgramResult run = run_runtime(environment, {"./divider"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, HasSubstr("float exception in 'divider' at line 3"));
    // grid(2,1) is listed with its 5, while grid(1,1), which was never set, is left out. The
    // character 1 behind the "a" is shown as ^A.
    EXPECT_THAT(run.errors, AllOf(ContainsRegex("LONG +grid\\(2,1\\) +5\n"), Not(HasSubstr("grid(1,1)")),
                                  HasSubstr(" share(12,\"a^A\"), at divider.src:3 (in object ./divider)\n"),
                                  HasSubstr(" main(), at divider.src:7 ")));

    const ProgramResult traced =
        run_runtime(environment, {"-dbgcpu", "-dbgflow", "-dbgfun", "-dbgsched", "-tracelevel", "2", "./divider"});
    // The flow trace gives the arguments with their names, where the stack gives the values alone.
    EXPECT_THAT(traced.errors, AllOf(ContainsRegex("Flow: -->> .*share\\(total=12,label=\"a\\^A\"\\)"),
                                     ContainsRegex("before fun: +chr\\$ \\(\\[ tmp sym \\]=1\\)"),
                                     HasSubstr("SCHEDULE DEBUG in make_terminating(): process 2 terminating")));
}

// A log that nothing was written to is not worth keeping, unless -keeplog asks for it.
TEST(Stop, RemovesTheLogFileOnlyWhenItIsEmptyAndNotKept) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    install_program(environment, "talker", R"(function main() { vek.mesg$("said") })");
    // Two cases leave the log empty and differ in -keeplog; the third writes to it and needs no
    // option to keep it.
    const struct {
        const char* option;
        const char* program;
        bool kept;
    } cases[] = {
        {"-install", "./silent", false},
        {"-keeplog", "./silent", true},
        {"-install", "./talker", true},
    };
    for (const auto& [option, program, kept] : cases) {
        // A log left by the case before would make the check for its existence worthless. Removing
        // a file that is not there is no error.
        std::filesystem::remove(environment.path("log.txt"));
        // -install is in the list already, so a case that names it as its option adds nothing new.
        const std::vector<std::string> arguments = {"-server", "-install", option, "-logfile", "log.txt", program};
        EXPECT_EQ(environment.run("ntvekta", arguments).status, 0) << option << ' ' << program;
        EXPECT_EQ(std::filesystem::exists(environment.path("log.txt")), kept) << option << ' ' << program;
    }
}

// The end's memory reports: its first and last with -dbgcolor and a trace level, the one between with report bits.
TEST(Stop, ReportsMemoryAtItsMarksAsItsOptionsAsk) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    // outer stands for the reports "before" and "exit", middle for the one between. In these cases
    // trace level 1 brings the outer ones with either option, and -dbgmemtot brings the middle one
    // at any level.
    const struct {
        std::vector<std::string> options;
        bool outer, middle;
    } cases[] = {
        {{"-dbgcolor", "-tracelevel", "1"}, true, false},
        {{"-dbgmemtot"}, false, true},
        {{"-dbgmemtot", "-tracelevel", "1"}, true, true},
    };
    for (const auto& [options, outer, middle] : cases) {
        SCOPED_TRACE(join(options, " "));
        // The directory is emptied and made again, so that the reports found are those of this
        // case.
        std::filesystem::remove_all(environment.path("log"));
        std::filesystem::create_directory(environment.path("log"));
        std::vector<std::string> arguments = options;
        arguments.emplace_back("./silent");
        EXPECT_EQ(run_runtime(environment, arguments).status, 0);
        std::string reports;
        // The reports' file names are not fixed here, so every .mlog file is read and joined
        // before the marks are looked for.
        for (const auto& entry : std::filesystem::directory_iterator(environment.path("log"))) {
            if (entry.path().extension() == ".mlog")
                reports += environment.read("log/" + entry.path().filename().string());
        }
        EXPECT_EQ(reports.find("stop: before") != std::string::npos, outer);
        EXPECT_EQ(reports.find("stop: exit") != std::string::npos, outer);
        EXPECT_EQ(reports.find("stop: middle") != std::string::npos, middle);
    }
}

// The Java bridge is taken down once the database, the display and the shell servers have been closed.
TEST(Stop, EndsTheJavaBridgeAfterTheLinks) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    // -keeplog makes sure that there is a log to read, and the debug options put the memory marks
    // into it, between which the bridge's line must fall.
    ASSERT_EQ(environment
                  .run("ntvekta", {"-server", "-install", "-keeplog", "-logfile", "log.txt", "-dbgcolor", "-dbgmemtot",
                                   "-dbgjvmi", "-tracelevel", "1", "./silent"})
                  .status,
              0);
    const std::string log = environment.read("log.txt");
    const size_t java = log.find("Removing all Java queues");
    // Checked first, because the two comparisons mean nothing without this position.
    ASSERT_NE(java, std::string::npos) << log;
    // A missing mark fails here as well: find then returns npos, the largest size_t.
    EXPECT_LT(log.find("stop: middle"), java);
    EXPECT_GT(log.find("stop: exit"), java);
}

TEST(Faults, OfTheRuntimeItselfAreLoggedWithTheProgramsStack) {
    const Environment environment;
    // "skill 9" contains "kill 9" but is written as plain text, so the request has to begin a
    // word. "kill 11" raises a segmentation fault while inner is the current function.
    install_program(environment, "crasher", R"(function inner() { vek.mesg$("kill 11") }
        function main() { vek.mesg$("skill 9") inner() })");
    const ProgramResult run = run_runtime(environment, {"./crasher"});
    EXPECT_NE(run.status, 0);
    // The line that asks for the fault is not written: the runtime ends in the handler first.
    EXPECT_EQ(run.output, "skill 9\n");
    // The fault happens inside vek.mesg$, so the report must name that function as well as the
    // program's own stack.
    EXPECT_THAT(environment.logs(),
                AllOf(HasSubstr("Executing 3GL function: vek.mesg$"), HasSubstr(" inner() (object ./crasher)")));
}

// vek.mesg$ obeys a "kill" in its text before it writes the text, and writes it only when the runtime goes on.
TEST(Faults, AMessageThatAsksForASignalIsWrittenOnlyWhenTheRuntimeGoesOn) {
    const Environment environment;
    // Signal 0 sends nothing, so the text is written. Signal 8 is SIGFPE and is reported as a
    // fault of the program, with status 1. Signal 15 is SIGTERM, an orderly end with status 0 and
    // no text.
    const struct {
        const char* text;
        int status;
        bool written;
        const char* outcome;
    } cases[] = {
        {"kill 0 asks for nothing", 0, true, ""},
        {"kill 8", 1, false, "float exception in 'signaller'"},
        {"kill 15", 0, false, ""},
    };
    for (const auto& [text, status, written, outcome] : cases) {
        // Installed anew under the same name for each case, since the text is part of the source.
        install_program(environment, "signaller", std::string("function main() { vek.mesg$(\"") + text + "\") }");
        const ProgramResult run = run_runtime(environment, {"./signaller"});
        EXPECT_EQ(run.status, status) << text;
        EXPECT_EQ(run.output.find(text) != std::string::npos, written) << text << run.output;
        EXPECT_THAT(run.output, HasSubstr(outcome)) << text;
    }
    // This comes from the last case, whose output shows no sign of the signal.
    EXPECT_THAT(environment.logs(), HasSubstr("vekta received SIGTERM "));
}

TEST(Faults, TheWarningOfLowMemoryFollowsItsResource) {
    const Environment environment;
    install_program(environment, "greeter", kGreeter);
    run_runtime(environment, {"./greeter"});
    // The logs are read before the second run, which adds its warning to the same environment.
    EXPECT_THAT(environment.logs(), Not(HasSubstr("low on memory")));
    run_runtime(environment, {"-set", "LOW_MEMORY_THRESHOLD=999999999", "./greeter"});
    EXPECT_THAT(environment.logs(), HasSubstr("WARNING: Running low on memory"));
}

TEST(Roles, DecideWhichSessionsAndLibrariesAUserMayUse) {
    const Environment environment;
    // The file is called utarv, but its unixuser is the account that runs the test. Company 100
    // matters for the role lines that name a company.
    const auto write_user = [&](const char* roles) {
        environment.write("lib/user/utarv",
                          formatted("unixuser:%s\nusertype:N\ntermauth:CON:\ncompnr:100\npacc:std\nroles:%s\n",
                                    platform::current_account().value().name.c_str(), roles));
    };
    install_program(environment, "otccomdll1", R"(function extern allowed() { vek.mesg$("library") })");
    // This text would appear if the library were let in.
    install_program(environment, "otdslsdll1", R"(function extern refused() { vek.mesg$("not reached") })");
    install_program(environment, "asker", R"(
        #pragma used dll "otccomdll1"
        #pragma used dll "otdslsdll1"
        function main() {
            vek.mesg$(concat$(" ", get.session.permission("tccom1100m000"), get.session.permission("tcmcs0100m000"),
                              get.session.permission("tdsls4100m000"), activate("tdsls4100m000")))
            allowed()
            refused()
        })");
    // tccom1100m000 collects 2 and 4 here and 1 from extra's line for tc and company 100, which
    // makes 7; tcmcs0100m000 matches that last line alone and gets 1. Among the libraries,
    // ltdsls::0 shuts out otdslsdll1 and l*::1 admits otccomdll1.
    environment.write("lib/roles/session/c/clerk",
                      "clerk:extra:absent\ntccom:*:2:00002400\n# for all day\ntccom:*:4:00002400\n"
                      "tdsls:*:31\ntdsls4100m000:200:31:00002400\nltdsls::0\nl*::1\n");
    // extra names clerk, which names extra: reading the roles must not go round in this circle.
    // The role absent, which clerk names too, gets no file and does no harm.
    environment.write("lib/roles/session/e/extra", "extra:clerk\ntc:100:1:00002400\n");

    write_user("clerk");
    EXPECT_THAT(run_runtime(environment, {"./asker"}).output,
                AllOf(HasSubstr("no permission for 'tdsls4100m000'"), HasSubstr("7 1 0 0\nlibrary\n"),
                      Not(HasSubstr("not reached"))));
    // A user without roles, or with STPROLE, for which no file is written here, is stopped before
    // the program prints anything: the message is the whole output.
    for (const char* roles : {"", "clerk:STPROLE"}) {
        write_user(roles);
        EXPECT_EQ(run_runtime(environment, {"./asker"}).output, "An error occurred while reading the Session-Roles\n");
    }
}

}  // namespace
}  // namespace tarv::test
