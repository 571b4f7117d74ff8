// A debugged process runs traces between the lines that its debugger needs: it stops, steps and goes to lines as the
// reference loop alone makes it do.

#include <gtest/gtest.h>

#include <algorithm>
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

// The same loops, whose function lies in a source of its own.
constexpr std::string_view kTwice = "function long twice(long a)\n{\n\tlong r\n\n\tr = a * 2\n\treturn(r)\n}\n";

std::string with_included_function() {
    std::string source(kLoops);
    const size_t from = source.find("function long twice");
    const size_t to = source.find("function main");
    const auto lines =
        std::count(source.begin() + static_cast<ptrdiff_t>(from), source.begin() + static_cast<ptrdiff_t>(to), '\n');
    return source.replace(from, to - from, "#include \"twice.inc\"" + std::string(static_cast<size_t>(lines), '\n'));
}

// Calls within calls, one of which lists the stack and a later one fails.
constexpr std::string_view kNested = R"(long i, x
long a(3)

function long inner(long v, string t(12))
{
	if i = 250 then
		dump.stack.trace()
	endif
	if i = 280 then
		a(i) = len(t)
	endif
	return(v + len(t))
}

function long outer(long v, string s(12))
{
	long r

	r = inner(v * 2, s & "y")
	return(r \ 3)
}

function main()
{
	for i = 1 to 300
		x = x + outer(i, "ab") \ 7
	endfor
	message("x=" & str$(x))
}
)";

// The log's own words before a message count its lines and name the process, and the process's number, which differ
// from run to run; so do the times of a checked loop's flow lines.
const std::regex kLogWords(R"([SB]:\d+:::\(\d+\):|tarv-\w+)");
const std::regex kRunWords(R"([Pp]id \d+|\n *\d+: (?=Flow))");

class DebuggerInTraces : public testing::TestWithParam<std::vector<std::string>> {
protected:
    /// The transcript of the session and what the program printed, run by the reference loop alone or not.
    std::string session(uint32_t debug_word, const std::string& program, std::vector<std::string> then = {}) {
        std::filesystem::remove(machine.environment.path("lib/user/htarv"));
        machine.screen.lines.assign(GetParam().begin(), GetParam().end());
        machine.screen.lines.insert(machine.screen.lines.end(), then.begin(), then.end());
        machine.screen.transcript.clear();
        debug_flags() = debug_word;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        machine.run(program);
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        debug_flags() = 0;
        const std::string text = machine.screen.plain_transcript() + "\nprinted:\n" + printed;
        return std::regex_replace(std::regex_replace(text, kLogWords, ""), kRunWords, "\n");
    }
    std::string session(uint32_t debug_word) { return session(debug_word, object); }

    DebuggerMachine machine;
    const std::string object = machine.install("loops", kLoops);
    const std::string nested = machine.install("nested", kNested);
    const std::string included = [this] {
        machine.environment.write("twice.inc", kTwice);
        return machine.install("included", with_included_function());
    }();
};

TEST_P(DebuggerInTraces, StopsWhereTheReferenceLoopStops) {
    const std::string reference = session(dbg::kCheckedLoop);
    EXPECT_EQ(session(0), reference);
    // Each session comes to the program's end.
    EXPECT_NE(reference.find("printed:\n"), std::string::npos);
    EXPECT_NE(reference.find("x="), std::string::npos) << reference;
}

// Each call into another source shows that source, and the return shows the first one again from its top.
TEST_P(DebuggerInTraces, FollowsTheSourcesOfItsCallsAsTheReferenceLoopDoes) {
    const std::string reference = session(dbg::kCheckedLoop, included);
    EXPECT_EQ(session(0, included), reference);
    EXPECT_NE(reference.find("x="), std::string::npos) << reference;
}

// What a stack lists, and what a fatal error lists, of calls that a trace has made, is what the reference loop lists;
// and a process whose flow is traced has the flow that the reference loop writes.
TEST_P(DebuggerInTraces, ListsTheStackOfCallsAsTheReferenceLoopDoes) {
    // Once the breakpoints are gone, the program comes to its end: it fails.
    const std::vector<std::string> then = {"D", "delete all", "c", "c"};
    const std::string reference = session(dbg::kCheckedLoop, nested, then);
    EXPECT_EQ(session(0, nested, then), reference);
    const size_t listed = reference.find("Stack trace:\n inner(500,\"aby\"), at nested.src:7 (in object ");
    ASSERT_NE(listed, std::string::npos) << reference;
    EXPECT_NE(reference.find("outer(250,\"ab\"), at nested.src:19", listed), std::string::npos) << reference;
    EXPECT_NE(reference.find("inner(560,\"aby\"), at nested.src:10 (in object "), std::string::npos) << reference;
    EXPECT_NE(reference.find("index 280 out of dims"), std::string::npos) << reference;
    const std::string flow = session(dbg::kCheckedLoop | dbg::kFlow, nested);
    EXPECT_EQ(session(dbg::kFlow, nested), flow);
    EXPECT_NE(flow.find("Flow: -->>  (depth 03):      inner() (object "), std::string::npos) << flow;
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
        std::vector<std::string>{"b 15", "b 17", "c 90", "j", "d 15", "c 3", "i", "d 17", "c"},
        // In the nested calls: a continue, then the stack at a breakpoint, steps into and out of the calls.
        std::vector<std::string>{"c", "f", "c"},
        std::vector<std::string>{"b 20", "c 249", "f", "s", "f", "s", "s", "f", "return", "f", "return", "f", "c"}));

}  // namespace
}  // namespace tarv::test
