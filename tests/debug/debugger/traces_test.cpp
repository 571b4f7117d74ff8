// A debugged process runs traces between the lines that its debugger needs: it stops, steps and goes to lines as the
// reference loop alone makes it do.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "debug/debugger/harness/debugger_machine.h"
#include "vm/debug_flags.h"

namespace tarv::test {
namespace {

// The inner loop runs often enough between two stops to be run by traces.
constexpr std::string_view kLoops = R"(long i, j, x

function long twice(long a)
{
	long r

	r = a * 2
	return(r)
}

function main()
{
	for i = 1 to 300
		for j = 1 to 40
			x = x + j
		endfor
		x = twice(x) \ 997
	endfor
	message("x=" & str$(x))
}
)";

const std::regex kLogWords(R"(S:\d+:::\(\d+\):)");

class DebuggerInTraces : public testing::TestWithParam<std::vector<std::string>> {
protected:
    /// The transcript of the session and what the program printed, run by the reference loop alone or not.
    std::string session(uint32_t debug_word) {
        std::filesystem::remove(machine.environment.path("lib/user/htarv"));
        machine.screen.lines.assign(GetParam().begin(), GetParam().end());
        machine.screen.transcript.clear();
        debug_flags() = debug_word;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        machine.run(object);
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        debug_flags() = 0;
        // The log's own words before a message count its lines and name the process, which differ from run to run.
        return machine.screen.plain_transcript() + "\nprinted:\n" + std::regex_replace(printed, kLogWords, "");
    }

    DebuggerMachine machine;
    const std::string object = machine.install("loops", kLoops);
};

TEST_P(DebuggerInTraces, StopsWhereTheReferenceLoopStops) {
    const std::string reference = session(dbg::kCheckedLoop);
    EXPECT_EQ(session(0), reference);
    // Each session comes to the program's end.
    EXPECT_NE(reference.find("printed:\n"), std::string::npos);
    EXPECT_NE(reference.find("x="), std::string::npos) << reference;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DebuggerInTraces,
    testing::Values(
        // A breakpoint passed by a count, then one set in a loop that has run by traces, then one in a callee.
        std::vector<std::string>{"b 17", "c 5", "x", "i", "b 15", "c", "j", "x", "d 15", "b 7", "c 3", "return", "x",
                                 "d 7", "d 17", "c"},
        // Steps and nexts from a breakpoint, over the call and into it, and a goto within the loop.
        std::vector<std::string>{"b 16", "c 37", "j",    "s",    "s", "S", "S", "S",     "s", "s",    "x",    "d 16",
                                 "b 17", "c 2",  "g 13", "b 18", "c", "i", "x", "c 100", "i", "d 18", "d 17", "c"},
        // A condition keeps the process in the reference loop, until it is deleted.
        std::vector<std::string>{"stop if x > 1700", "c", "x", "j", "i", "delete all", "b 19", "c", "x", "c"},
        // Breakpoints deleted while the process is stopped no longer stop it.
        std::vector<std::string>{"b 15", "b 17", "c 90", "j", "d 15", "c 3", "i", "d 17", "c"}));

}  // namespace
}  // namespace tarv::test
