// What the runtime does on its way up that a program never sees.

#include <gmock/gmock.h>

#include "support/runtime.h"

namespace tarv::test {
namespace {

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

}  // namespace
}  // namespace tarv::test
