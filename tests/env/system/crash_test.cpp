/*
 * Each crash test forks a child that dies on purpose, then checks its exit status, the log or the
 * dump it leaves. The fixture's crash() forks, waits and reads the dump, and the tests hand it the
 * fault as a function. Settings such as CORE and MINIDUMP_TYPE have to be in place before that
 * call, since the child takes them over at the fork. Status 255 marks a crash that was reported,
 * 128 plus the signal one that was left to the system. The last tests check how start texts and
 * command lines are taken apart.
 */
#include "env/system/crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/exit_functions.h"
#include "env/system/startup.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Address 8 is not null but lies in the first page, which is normally unmapped, so the write
// faults and the dump can be checked for 0000000000000008.
int* volatile nowhere = reinterpret_cast<int*>(8);
volatile bool forever = true;

[[gnu::noinline]] void write_nowhere() {
    *nowhere = 1;
}

// The store after the call keeps it from being a tail call, which could turn into a loop that
// never uses up the stack.
[[gnu::noinline]] void recurse() {
    if (forever) recurse();
    forever = true;
}

class Crashes : public testing::Test {
protected:
    // CORE is not one of the environment's own settings, so the case that gives it takes it back.
    ~Crashes() override { ::unsetenv("CORE"); }

    /// The exit status of a program that does `fault`.
    int crash(void (*fault)()) {
        test::ForkedProcess program([&] {
            const rlimit no_core{};
            ::setrlimit(RLIMIT_CORE, &no_core);
            log_set_progname("prog", kLogFile);
            fault();
            return 0;
        });
        const int status = program.wait();
        // The dump's name holds the child's process id and the file is complete only when the
        // child has ended, so it is read after wait().
        dump_ = environment_.read(formatted("tmp/prog.%d.dmp", program.id()));
        return status;
    }

    test::Environment environment_;
    std::string dump_;
};

TEST_F(Crashes, LeaveAReadableTraceAndADump) {
    EXPECT_EQ(crash([] {
                  al_register_function([] { log_mesg("exit", 0, "cleaned up"); });
                  const QuietLog quiet;
                  write_nowhere();
              }),
              255);
    // SIGSEGV is 11, logged as 0000000B. The pattern fixes the order too: the exit function's line
    // comes before the exception.
    EXPECT_THAT(environment_.logs(),
                ContainsRegex("cleaned up.*Exception 0000000B \\(Access violation\\)\n[^\n]*Minidump saved at[^\n]*\n"
                              "[^\n]*\\[env_test:[^\n]*write_nowhere\\(\\)\\+0x.*main\\+0x.*E N D"));
    EXPECT_THAT(dump_, AllOf(HasSubstr("Address: 0000000000000008"), HasSubstr("Stack:\n0000"), HasSubstr("[stack]")));
}

TEST_F(Crashes, AStackOverflowIsReportedToo) {
    al_setenv("MINIDUMP_TYPE", "0x1");
    EXPECT_EQ(crash(recurse), 255);
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr("(Stack overflow)"), HasSubstr("recurse()")));
    EXPECT_THAT(dump_, AllOf(HasSubstr("Memory map:"), Not(HasSubstr("Stack:"))));
}

TEST_F(Crashes, ACaughtSignalGoesTheSameWay) {
    EXPECT_EQ(crash([] {
                  al_catch_signal(SIGQUIT);
                  std::raise(SIGQUIT);
              }),
              255);
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr("core_dumped() signal 3 cwd: '/"), HasSubstr("Minidump saved")));
}

TEST_F(Crashes, TheSystemHandlesASecondCrashAndAllWhenCoreIsSet) {
    // The exit function runs while the abort is being handled and faults itself, so the child ends
    // by the second signal: 128 + 11 = 139.
    EXPECT_EQ(crash([] {
                  al_register_function(write_nowhere);
                  std::abort();
              }),
              128 + SIGSEGV);
    al_setenv("CORE", "1");
    EXPECT_EQ(crash(std::abort), 128 + SIGABRT);
    EXPECT_EQ(environment_.logs() + dump_, "");
}

TEST_F(Crashes, AreHandledAsTheStartUpInTheCurrentEnvironmentChose) {
    al_setenv("MINIDUMP_TYPE", "0x1");
    log_start_program("tester");
    EXPECT_EQ(al_minidump_type(), kDumpMemoryMap);

    const test::Environment other;
    EXPECT_EQ(al_minidump_type(), kDumpMemoryMap | kDumpStackMemory);
    al_setenv("CORE", "1");
    EXPECT_EQ(crash(std::abort), 128 + SIGABRT);
}

TEST_F(Crashes, CanBeAskedFor) {
    al_setenv("QRV_Trigger_Crash", "1");
    // The fault itself does nothing: the child crashes within log_set_progname, before crash()
    // gets to call it.
    EXPECT_EQ(crash([] {}), 255);
    EXPECT_THAT(environment_.logs(), HasSubstr("log_set_progname"));
}

TEST(StartUp, TakesTheProgramNameAndPathFromTheStartText) {
    const struct {
        const char* start_text;
        const char* name;
        const char* path;
    } cases[] = {
        {R"(host!c:\bin\prog.exe+x)", "prog", ""},
        {"/opt/bin/ntvekta.x+(clerk:7/PIPE<clerk@far:7>)", "ntvekta", "/opt/bin/ntvekta.x"},
        {"far!/opt/bin/gorvand", "gorvand", "far!/opt/bin/gorvand"},
        {"clerk@far:/bin/sort", "sort", ""},
        {"ab", "ab", ""},
    };
    for (const auto& [start_text, name, path] : cases) {
        const test::Environment environment;
        al_init(start_text);
        EXPECT_EQ(al_get_program_name(), name) << start_text;
        EXPECT_EQ(al_get_program_path(), path) << start_text;
    }
}

TEST(CommandLines, QuotesKeepBlanksAndEachOther) {
    // The single quotes guard the double quote, and f follows without a blank, so both make one
    // word; the empty pair still counts as an argument.
    EXPECT_THAT(al_split_command_line(R"( a  "b c" 'd"e'f "")"),
                ElementsAre(platform::program_path(), "a", "b c", "d\"ef", ""));
}

}  // namespace
}  // namespace tarv
