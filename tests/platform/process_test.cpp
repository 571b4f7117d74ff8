/*
 * Starts real programs and checks what reaches them, how a failed start is reported, and how their
 * end is seen, be it an exit code, a signal or a release that never comes.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/descriptor.h"
#include "support/environment.h"

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, GetsItsArgumentsVariablesDirectoryAndStreams) {
    const test::TemporaryDirectory directory;
    // After -c and its script, sh takes the next argument as $0, so the blank, semicolon and star
    // must come back unsplit and unexpanded. The script copies its input to the error stream,
    // which tests both streams with one text.
    const auto result = test::run_program({.program = "sh",
                                           .arguments = {"-c", "echo \"$0|$HOME|$PWD\"; cat >&2; exit 3", "a b;*"},
                                           .variables = {"HOME=elsewhere"},
                                           .directory = directory.root()},
                                          "typed");
    EXPECT_EQ(result.output, "a b;*|elsewhere|" + directory.root() + "\n");
    EXPECT_EQ(result.errors, "typed");
    EXPECT_EQ(result.status, 3);
}

TEST(Process, AProgramThatCannotBeExecutedFailsAtTheStart) {
    EXPECT_EQ(ChildProcess::start({.program = "/no/such/program"}).error().number, ENOENT);
    // The file exists but has no execute permission. Like the missing file, it is reported by
    // start itself, not by a child that ends early.
    EXPECT_EQ(ChildProcess::start({.program = "/etc/passwd"}).error().number, EACCES);
}

TEST(Process, ItsEndIsSeenThroughItsHandle) {
    auto child = ChildProcess::start({.program = "/bin/sleep", .arguments = {"100"}});
    ASSERT_TRUE(child);
    // A wait of zero only asks: it gives no value while the program still runs.
    EXPECT_FALSE(child->wait_for(0ms));
    child->kill();
    EXPECT_EQ(child->wait_for(60s).value().signal, 9);
}

TEST(Process, AHeldProgramRunsOnItsByteAndEndsWith127WhenTheOtherEndClosesWithout) {
    for (const bool released : {true, false}) {
        Result<Pipe> hold = make_pipe();
        ASSERT_TRUE(hold);
        auto child = ChildProcess::start({.program = "/bin/true", .hold = hold->read_end.number()});
        ASSERT_TRUE(child);
        hold->read_end = {};
        if (released) {
            ASSERT_TRUE(write_all(hold->write_end.number(), std::string_view("\1", 1)));
        }
        // In the second round this closes the write end with no byte sent, so the held child reads
        // the end of the pipe and exits with 127. A copy of the write end left open in the child
        // would keep it waiting until the 60 seconds are over.
        hold->write_end = {};
        const std::optional<ExitStatus> ended = child->wait_for(60s);
        ASSERT_TRUE(ended) << "still held after the other end closed";
        EXPECT_EQ(ended->code, released ? 0 : 127);
    }
}

}  // namespace
}  // namespace tarv::platform
