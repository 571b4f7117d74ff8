// The bridge ends when its parent or the program's post box goes, and on SIGTERM.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "ipc/mailslot.h"
#include "platform/file.h"
#include "support/programs.h"
#include "support/tax/bridge_fixture.h"
#include "tax/bridge.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::chrono;
using testing::HasSubstr;

class Watch : public BridgeTest {
protected:
    void SetUp() override {
        install_taxware();
        variables.push_back("FISCORLOG=1");
    }

    std::string bridge_log() const { return environment.read("log/log.fiscor"); }
};

TEST_F(Watch, EndsWhenItsParentGoes) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(open_output_queue());
    const std::string pid_file = environment.path("tmp/fiscor.pid");
    // The parent, which starts the bridge as the runtime's shell server would, and is then killed.
    ForkedProcess parent([&] {
        platform::Result<platform::ChildProcess> bridge = platform::ChildProcess::start(
            {.program = program, .arguments = {input_name, output_name, "1", "1"}, .variables = variables});
        if (!bridge) return 1;
        environment.write("tmp/fiscor.pid", std::to_string(bridge->id()) + "\n");
        while (true) std::this_thread::sleep_for(seconds(1));
    });
    ASSERT_EQ(reply(), "10~0~1~1~0~~");
    // The bridge may answer before its parent has written its number, whole once the line is.
    std::string written;
    ASSERT_TRUE(eventually([&] { return (written = environment.read("tmp/fiscor.pid")).ends_with('\n'); }));
    written.pop_back();
    const int bridge = parse_integer<int>(written).value_or(-1);
    ASSERT_GT(bridge, 0);
    parent.kill();
    const auto killed = steady_clock::now();
    int status = 0;
    // It looks for its parent about once a second; a loaded machine may take much longer to let it.
    while (::waitpid(bridge, &status, WNOHANG) == 0) {
        ASSERT_LT(steady_clock::now() - killed, seconds(30));
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_THAT(bridge_log(), HasSubstr(formatted("Log mesg: Parent gone. Closing queues %s and %s and exiting.",
                                                  input_name.c_str(), output_name.c_str())));
    EXPECT_THAT(bridge_log(), testing::Not(HasSubstr("exited by user")));
}

TEST_F(Watch, EndsWhenTheProgramClosesItsPostBox) {
    start({"1", "1"});
    ASSERT_EQ(reply(), "10~0~1~1~0~~");
    ASSERT_TRUE(MSltClose(output_key));
    output_key = -1;
    EXPECT_EQ(exit_code(), 255);
    EXPECT_THAT(bridge_log(), HasSubstr("Log mesg: Message queue gone. Closing queues"));
    EXPECT_THAT(environment.read("log/fiscor_msg.log"), HasSubstr("\nq_in: " + input_name + "\nq_out: " + output_name));
}

TEST_F(Watch, SigtermSigintAndSigabrtEndItThroughTheExitPath) {
    for (const int number : {SIGTERM, SIGINT, SIGABRT}) {
        environment.write("log/log.fiscor", "");
        start({"1", "1"});
        ASSERT_EQ(reply(), "10~0~1~1~0~~") << number;
        ASSERT_EQ(::kill(bridge_->id(), number), 0);
        EXPECT_EQ(exit_code(), 0) << number;
        const std::string log = bridge_log();
        EXPECT_THAT(log, HasSubstr("Log mesg: Signal caught. Closing queues and exiting.")) << number;
        EXPECT_THAT(log, HasSubstr("Log mesg: FATAL ERROR - FISCOR queue closed, send failed ")) << number;
        EXPECT_THAT(log, HasSubstr("Log mesg: FISCOR process exited by user ")) << number;
        EXPECT_LT(log.find("Signal caught"), log.find("exited by user")) << number;
    }
}

TEST_F(Watch, WatchingThePostBoxLeavesAtMostOneConnectionWaiting) {
    start({"1", "1"});
    ASSERT_EQ(reply(), "10~0~1~1~0~~");
    // The program reads nothing while the bridge watches its box some thirty times.
    std::this_thread::sleep_for(seconds(3));
    const ProgramResult listening = run_program({.program = "ss", .arguments = {"-xlH"}});
    const std::string name = mslt_slot_name(output_key);
    std::optional<int> waiting;
    for (const std::string_view line : split_lines(listening.output)) {
        if (line.find("@" + name + " ") == std::string_view::npos) continue;
        std::vector<std::string_view> words;
        for (const std::string_view word : split(line, ' '))
            if (!word.empty()) words.push_back(word);
        waiting = parse_integer<int>(words.at(2));
    }
    ASSERT_TRUE(waiting) << listening.output;
    EXPECT_LE(*waiting, 1);
    ASSERT_TRUE(send("6~0~1~1~0~"));
    EXPECT_EQ(reply(), "5~0~1~1~0~0.000000~");
}

// The program's box closes while the back end starts, so that the acknowledgement cannot be sent.
int32_t closed_before_acknowledgement = -1;

class ClosingTheBox : public tax::BackEnd {
public:
    tax::InitResult initialise() override {
        MSltClose(closed_before_acknowledgement);
        return tax::kReady;
    }
    void close() override {}
    int address_lookup(std::string_view, const tax::Send&) override { return 1; }
    int tax_calculation(std::string_view, const tax::Send&) override { return 1; }
};

TEST_F(Watch, AFailedAcknowledgementLeavesTheEndToTheWatch) {
    ASSERT_TRUE(open_output_queue());
    closed_before_acknowledgement = output_key;
    output_key = -1;
    tax::LogSetting setting{.user = "clerk", .directory = environment.path("log"), .level = 1};
    tax::Bridge bridge(setting, [](const tax::LogSetting&) {
        tax::BackEnds made;
        made.taxware = std::make_unique<ClosingTheBox>();
        return made;
    });
    const std::string words[] = {input_name, output_name, "1", "1"};
    // The loop runs, and its watch finds the box gone.
    EXPECT_EQ(bridge.serve(words), -1);
    EXPECT_THAT(bridge_log(), HasSubstr("Log mesg: Message queue gone. Closing queues"));
    EXPECT_THAT(bridge_log(), testing::Not(HasSubstr("exited by user")));
}

}  // namespace
}  // namespace tarv::test
