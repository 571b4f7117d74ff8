// What the runtime does on its way up that a program never sees.

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// The sizes are kilobytes; what cannot be set is logged, and the program runs all the same.
TEST(Startup, AWorkingSetThatCannotBeSetIsLoggedAndTheStartGoesOn) {
    const Environment environment;
    install_program(environment, "greeter", R"(function main() { vek.mesg$("hello") })");
    constexpr const char* kRefused = "Failed to set workingset size for process to 2048K (min) / 1024K (max)";
    const struct {
        const char* resources;
        bool refused;
    } cases[] = {
        // The log keeps what earlier runs wrote: the refusal comes last.
        {"wss_min:1024\nwss_max:2048\n", false},
        {"wss_min:2048\nwss_max:0\n", false},  // either one unset: nothing is asked for
        {"wss_min:2048\nwss_max:1024\n", true},
    };
    for (const auto& [resources, refused] : cases) {
        environment.write("lib/defaults/ntvekta", resources);
        const ProgramResult run = run_runtime(environment, {"./greeter"});
        EXPECT_EQ(run.output, "hello\n") << resources;
        EXPECT_EQ(environment.logs().find(kRefused) != std::string::npos, refused) << resources << environment.logs();
    }
}

// With the memory reports on, each milestone of the start leaves its mark, in the order of the start's steps. Reading
// the user file puts the user's debug flags in place of the options' until the options' are added back, so the marks
// of the user's set-up come only when the user's flags ask for the reports as well (DEBUG_LEVEL is octal).
TEST(Startup, MarksItsMilestonesInTheirOrder) {
    const Environment environment;
    install_program(environment, "silent", "function main() {}");
    const std::vector<std::string> marks = {"Vekta after parse arguments",
                                            "Vekta after set_resources",
                                            "Vekta after delay_ready",
                                            "Vekta after close_stdinouterr",
                                            "Vekta after ds_connect_server",
                                            "Vekta after init_vekta_user",
                                            "Vekta after init_messages",
                                            "Vekta after init_al_messages",
                                            "Vekta after init_user(2)",
                                            "stop: before",
                                            "stop: exit"};
    const std::vector<std::string> of_the_user(marks.begin() + 5, marks.begin() + 8);
    for (const bool users_flags : {false, true}) {
        SCOPED_TRACE(users_flags);
        std::filesystem::remove_all(environment.path("log"));
        std::filesystem::create_directory(environment.path("log"));
        std::vector<std::string> arguments = {"-dbgcolor", "-tracelevel", "1", "./silent"};
        if (users_flags) arguments.insert(arguments.begin(), {"-set", "DEBUG_LEVEL=20000000000"});
        ASSERT_EQ(run_runtime(environment, arguments).status, 0);
        std::string reports;
        for (const auto& entry : std::filesystem::directory_iterator(environment.path("log"))) {
            if (entry.path().extension() == ".mlog")
                reports += environment.read("log/" + entry.path().filename().string());
        }
        size_t last = 0;
        for (const std::string& mark : marks) {
            const size_t at = reports.find(mark, last);
            const bool expected = users_flags || std::ranges::count(of_the_user, mark) == 0;
            EXPECT_EQ(at != std::string::npos, expected) << mark;
            if (at != std::string::npos) last = at;
        }
    }
}

// Locales that cannot be read are the text layer's to report; the runtime goes on with the built-in one.
TEST(Startup, RunsWithTheBuiltInLocaleWhenItsLocalesCannotBeRead) {
    const Environment environment;
    install_program(environment, "greeter", R"(function main() { vek.mesg$("hello") })");
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("lib"))) {
        if (entry.path().filename().string().starts_with("tss_locale")) std::filesystem::remove(entry.path());
    }
    const ProgramResult run = run_runtime(environment, {"./greeter"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, AllOf(HasSubstr("Can't open lib/tss_locale"), HasSubstr("hello\n")));
}

// ICU is loaded when a text first needs it, which a program that converts nothing beyond Latin-1 never does.
TEST(Startup, AProgramOfLatin1TextsRunsWithoutICU) {
    const Environment environment;
    install_program(environment, "talker", "function main() { vek.mesg$(\"caf\xe9\") }");
    // The system's loader names each library that it loads, in a file of its own for each process.
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", environment.path("tmp/loaded").c_str(), 1);
    const ProgramResult run = run_runtime(environment, {"./talker"});
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "caf\xe9\n");
    std::string loaded;
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("loaded."))
            loaded += environment.read("tmp/" + entry.path().filename().string());
    }
    EXPECT_THAT(loaded, AllOf(HasSubstr("Cirvant.so"), Not(HasSubstr("libicu"))));
}

}  // namespace
}  // namespace tarv::test
