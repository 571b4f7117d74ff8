#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, GetsItsArgumentsVariablesDirectoryAndStreams) {
    const test::TemporaryDirectory directory;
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
    EXPECT_EQ(ChildProcess::start({.program = "/etc/passwd"}).error().number, EACCES);
}

TEST(Process, ItsEndIsSeenThroughItsHandle) {
    auto child = ChildProcess::start({.program = "/bin/sleep", .arguments = {"100"}});
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->wait_for(0ms));
    child->kill();
    EXPECT_EQ(child->wait_for(60s).value().signal, 9);
}

}  // namespace
}  // namespace tarv::platform
