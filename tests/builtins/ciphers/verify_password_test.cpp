// verify.user.password against the login daemon of this machine, in a network of the test's own.
#include <gmock/gmock.h>

#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv {
namespace {

using testing::HasSubstr;

constexpr int kPort = 7150;

class VerifyPassword : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        environment.emplace();
        world.emplace(*environment);
        test::install_program(*environment, "verifier", R"(function main() {
            vek.mesg$(concat$(" ", verify.user.password("remote", "secret"), verify.user.password("remote", "secret"),
                              verify.user.password("remote", "wrong"), verify.user.password("remote", "secret"),
                              verify.user.password("nobody", "secret")))
        })");
    }

    /// What the program printed, with the runtime's own lines after it.
    test::ProgramResult run() {
        const test::ProgramResult run = test::run_program({
            .program = environment->path("bin/ntvekta"),
            .arguments = {"-server", "-install", "-logfile", environment->path("tmp/runtime.log"), "./verifier"},
            .variables = world->variables("localhost"),
            .directory = environment->root(),
        });
        test::ProgramResult log = test::split_runtime_log(run.status, environment->read("tmp/runtime.log"));
        log.errors += run.errors + environment->logs();
        return log;
    }

    std::optional<test::Environment> environment;
    std::optional<test::LoginWorld> world;
};

TEST_F(VerifyPassword, AsksTheDaemonOnceForAnAcceptedPassword) {
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .debug = true}, "localhost", kPort))
        << world->daemon_output();
    const test::ProgramResult log = run();
    EXPECT_THAT(log.output, HasSubstr("\n1 1 0 1 0\n")) << log.errors;
    EXPECT_THAT(log.errors, HasSubstr("Call to TarvLogin failed: Authorization failure"));
    // The second check was answered from the cache; the one after the wrong password was not.
    const std::string debug = world->debug_log();
    size_t asked = 0;
    for (size_t at = debug.find("Child: handle TarvLogin request."); at != std::string::npos;
         at = debug.find("Child: handle TarvLogin request.", at + 1))
        ++asked;
    EXPECT_EQ(asked, 4u) << debug;
}

TEST_F(VerifyPassword, WithoutADaemonNothingIsAccepted) {
    const test::ProgramResult log = run();
    EXPECT_THAT(log.output, HasSubstr("\n0 0 0 0 0\n")) << log.errors;
    EXPECT_THAT(log.errors, HasSubstr("Call to TarvLogin failed: Could not setup socket connection to port: "));
}

}  // namespace
}  // namespace tarv
