#include "vm/trace_lines.h"

#include <gmock/gmock.h>

#include <cerrno>

#include "vm/harness/test_machine.h"
#include "vm/process/process.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

/// What the lines wrote to standard error.
template <class Write>
std::string traced(Write write) {
    testing::internal::CaptureStderr();
    write();
    return testing::internal::GetCapturedStderr();
}

TEST(TraceLines, ALongTextIsCutAfterALineThatSaysSoAndErrnoStaysAsItWas) {
    const TestMachine vm;
    int hooks = 0;
    trace_output().before_line = [&] { hooks += 1; };
    trace_output().after_line = [&] { hooks += 100; };
    errno = EACCES;
    const std::string log = traced([] { trace_write_line(5, TraceChannel::kGeneral, std::string(20000, 'x') + '\n'); });
    EXPECT_EQ(errno, EACCES);
    trace_output().before_line = trace_output().after_line = nullptr;
    EXPECT_EQ(hooks, 202);
    const size_t cut = log.find('\n') + 1;
    EXPECT_THAT(log.substr(0, cut), MatchesRegex("B:[0-9]*:::\\(00005\\):The next message is truncated\n"));
    EXPECT_THAT(log.substr(cut, 20), MatchesRegex("B:[0-9]*:::\\(00005\\):x*"));
    EXPECT_EQ(log.size() - log.rfind(':') - 1, 16383U);
}

// A line of another process is still a message to the current one, whose user sees the echo.
TEST(TraceLines, AreEchoedToTheCurrentProcessWithoutTheirNumber) {
    TestMachine vm;
    trace_output().echo = true;
    trace_print_named("curl", 77, "%s\n", "sent");
    trace_output().echo = false;
    const int32_t current = current_process() ? current_process()->pid : -1;
    EXPECT_THAT(vm.messages, ElementsAre("C:::(00077):curl sent\n"));
    EXPECT_THAT(vm.message_pids, ElementsAre(current));
}

}  // namespace
}  // namespace tarv::test
