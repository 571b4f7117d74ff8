// A running runtime, steered from outside.

#include <gmock/gmock.h>

#include "ipc/control_command.h"
#include "ipc/message_pipe.h"
#include "platform/account.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;

/// Its only process never waits for anything.
class BusyRuntime : public testing::Test {
protected:
    BusyRuntime() {
        eventually([&] { return !environment.read("log.txt").empty(); });
    }
    ~BusyRuntime() override { runtime.kill(); }

    platform::ChildProcess start() const {
        install_program(environment, "spinner", R"(function main() { vek.mesg$("up") while 1 endwhile })");
        return std::move(
            *platform::ChildProcess::start({.program = environment.path("bin/ntvekta"),
                                            .arguments = {"-server", "-install", "-logfile", log, "./spinner"},
                                            .directory = environment.root()}));
    }

    ProgramResult vekcmd(std::vector<std::string> arguments) const {
        arguments.push_back(std::to_string(runtime.id()));
        return environment.run("vekcmd", std::move(arguments));
    }

    int exit_status() { return runtime.wait_for(30s).value().code; }

    Environment environment;
    std::string log = environment.path("log.txt");
    platform::ChildProcess runtime = start();
};

TEST_F(BusyRuntime, StopsInOrderOnASignal) {
    runtime.terminate();
    EXPECT_EQ(exit_status(), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("vekta received SIGTERM "));
}

TEST_F(BusyRuntime, ObeysVekcmd) {
    const ProgramResult list = vekcmd({"-p", "-l"});
    EXPECT_THAT(list.errors, ContainsRegex(" 2 +1 +1 spinner +-?[0-9]+ 00000000 R 000 [0-9]+\nobject: spinner\n"));
    EXPECT_EQ(list.output, log + '\n');
    EXPECT_THAT(vekcmd({"-m", "-s"}).output, HasSubstr("vekcmd triggered: memory dump"));
    EXPECT_THAT(vekcmd({"-k", "77"}).errors, HasSubstr("77: No such process"));
    EXPECT_THAT(vekcmd({"-C", "-T", "DBSLOG=1"}).errors, HasSubstr("combo driver, which is not started"));

    install_program(environment, "ottstpmess", R"(function main() { vek.mesg$(argv$(1)) })");
    vekcmd({"-M", "lunch"});
    EXPECT_TRUE(eventually([&] { return environment.read("log.txt").ends_with("'lunch'\n"); }));
    EXPECT_THAT(vekcmd({"-p", "-s"}).output, ContainsRegex("Message from .*: 'lunch'"));

    vekcmd({"-e"});
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(vekcmd({"-p"}).status, 1);
}

TEST_F(BusyRuntime, NeitherBelievesTheSendersNameNorRunsAnotherVersion) {
    ControlCommand command;
    command.version = ControlCommand::kVersion + 1;
    command.user = "impostor";
    command.number = kKillAllProcesses;
    msgpipe_record pipe = OpenTarvMsgPipe(runtime.id()).value();
    ASSERT_EQ(SendTarvMsgToPipe(pipe, PipeMessageType::command, command.to_record()), 0);

    std::string output;
    std::optional<PipeMessage> message;
    while ((message = RcvTarvMsgFromPipe(pipe)) && message->type == PipeMessageType::output) output += message->data;
    EXPECT_THAT(output, AllOf(HasSubstr("by user " + platform::current_account().value().name),
                              HasSubstr("Incompatible command version: 11")));
    EXPECT_FALSE(ControlCommand::from_record(message.value().data).done);
    EXPECT_THAT(vekcmd({"-p"}).errors, HasSubstr("spinner"));
}

}  // namespace
}  // namespace tarv::test
