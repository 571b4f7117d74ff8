// The runtime finds the environment's libraries beside it, and the system's libraries where the system keeps them.

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "support/files.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The loader says which path it searched and whose it was; a program or library that named the environment's
// libraries through a path of its own would have it searched for every library of the system too.
TEST(LibrarySearch, NoLibraryIsSearchedForAlongAPathOfTheProgramsOwn) {
    const Environment environment;
    install_program(environment, "greeter", R"(function main() { vek.mesg$("hello") })");
    const std::string traces = environment.path("tmp/loader");
    ASSERT_EQ(::setenv("LD_DEBUG", "libs", 1), 0);
    ASSERT_EQ(::setenv("LD_DEBUG_OUTPUT", traces.c_str(), 1), 0);
    const ProgramResult run = run_runtime(environment, {"./greeter"});
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(run.output, "hello\n");

    std::string trace;
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("tmp"))) {
        if (entry.path().filename().string().starts_with("loader.")) trace += read_file(entry.path().string());
    }
    // It loaded the program's libraries, that of the character sets among them, which it loads by name as it starts.
    EXPECT_THAT(trace, HasSubstr("find library=libc.so.6"));
    EXPECT_THAT(trace, HasSubstr("dremlib.so"));
    EXPECT_THAT(trace, HasSubstr("Cirvant.so"));
    EXPECT_THAT(trace, Not(HasSubstr("PATH from file")));
}

}  // namespace
}  // namespace tarv::test
