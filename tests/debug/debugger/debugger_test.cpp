// The terminal debugger on real programs, typed at through a scripted screen.

#include <gtest/gtest.h>

#include "debug/debugger/debugger_machine.h"

namespace tarv::test {
namespace {

constexpr std::string_view kProgram = R"(function long twice(long a)
{
	long r

	r = a * 2
	return(r)
}

function main()
{
	long x
	long y

	x = 5
	y = twice(x)
	message("y=" & str$(y))
	x = 7
	message("x=" & str$(x))
}
)";

class Debugger : public testing::Test {
protected:
    /// Runs the program with these command lines typed at its stops; the transcript of the session.
    std::string session(std::vector<std::string> typed, std::string_view source = kProgram) {
        machine.screen.lines.assign(typed.begin(), typed.end());
        const std::string object = machine.install("program", source);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        machine.run(object);
        printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        return machine.screen.plain_transcript();
    }

    DebuggerMachine machine;
    std::string printed;  // what the program told the user
};

TEST_F(Debugger, StopsAtTheFirstLineAndContinues) {
    const std::string transcript = session({"c"});
    EXPECT_NE(transcript.find("Type \"help\" or \"?\" for command reference"), std::string::npos) << transcript;
    EXPECT_NE(printed.find("y=10"), std::string::npos) << printed;
    EXPECT_NE(printed.find("x=7"), std::string::npos) << printed;
}

TEST_F(Debugger, WalksThroughAProgram) {
    const std::string transcript = session({"b 15", "stop if x >", "c", "x", "x := 6", "s", "S", "return", "t x", "c",
                                            "U", "T y 16", "g 14", "c", "x := 8", "c", "c"});
    const std::vector<std::string> expected = {
        "Breakpoint set at 15 in program.src",
        "Illegal expression : \"x >\"",
        "> c",
        "Breakpoint hit at 15 in program.src",
        "x = 5",
        "Assignment: x to 6",
        "> s",
        "Executing:program.src:00001",
        "> return",
        "Executing:program.src:00016",
        "[1] trace on x (halt)",
        "x = 7",
        "[1] stopped on x",
        "Executing:program.src:00018",
        "[1] deleted",
        "[2] trace on y  16",
        "> g 14",
        "Executing:program.src:00014",
        "Breakpoint hit at 15 in program.src",
        "Assignment: x to 8",
        "y = 16",
        "[2] stopped on y",
    };
    size_t at = 0;
    for (const std::string& text : expected) {
        const size_t found = transcript.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " after " << at << " in\n" << transcript;
        at = found + text.size();
    }
    EXPECT_NE(printed.find("y=12"), std::string::npos) << printed;
    EXPECT_NE(printed.find("y=16", printed.find("y=12")), std::string::npos) << printed;
    EXPECT_NE(printed.find("x=7", printed.find("y=16")), std::string::npos) << printed;
}

}  // namespace
}  // namespace tarv::test
