// verify.user.password against the login daemon of this machine, in a network of the test's own.
#include <gmock/gmock.h>

#include <array>
#include <thread>

#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"

#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr int kPort = 7150;

class VerifyPassword : public testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that nothing is set up when the network cannot be isolated.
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
    test::ProgramResult run(const std::string& program = "./verifier") {
        const test::ProgramResult run = test::run_program({
            .program = environment->path("bin/ntvekta"),
            .arguments = {"-server", "-install", "-logfile", environment->path("tmp/runtime.log"), program},
            .variables = world->variables("localhost"),
            .directory = environment->root(),
        });
        test::ProgramResult log = test::split_runtime_log(run.status, environment->read("tmp/runtime.log"));
        // Joins the runtime's log, its error output and the logs of the environment, so that a
        // test can search them as one text.
        log.errors += run.errors + environment->logs();
        return log;
    }

    // Optional, so that both are made only in SetUp. The world is built on the environment and
    // declared after it, and is therefore destroyed first.
    std::optional<test::Environment> environment;
    std::optional<test::LoginWorld> world;
};

TEST_F(VerifyPassword, AsksTheDaemonOnceForAnAcceptedPassword) {
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .debug = true}, "localhost", kPort))
        << world->daemon_output();
    const test::ProgramResult log = run();
    // In the order of the calls: accepted, accepted, wrong password, accepted, unknown user.
    EXPECT_THAT(log.output, HasSubstr("\n1 1 0 1 0\n")) << log.errors;
    EXPECT_THAT(log.errors, HasSubstr("Call to TarvLogin failed: Authorization failure"));
    // The second check was answered from the cache; the one after the wrong password was not.
    const std::string debug = world->debug_log();
    size_t asked = 0;
    for (size_t at = debug.find("Child: handle TarvLogin request."); at != std::string::npos;
         at = debug.find("Child: handle TarvLogin request.", at + 1))
        ++asked;
    // Five checks less the second, which did not reach the daemon. The unknown user is asked about
    // as well.
    EXPECT_EQ(asked, 4u) << debug;
}

TEST_F(VerifyPassword, WithoutADaemonNothingIsAccepted) {
    const test::ProgramResult log = run();
    // The program sees the same 0 as for a wrong password; only the message in the log tells the
    // two apart.
    EXPECT_THAT(log.output, HasSubstr("\n0 0 0 0 0\n")) << log.errors;
    EXPECT_THAT(log.errors, HasSubstr("Call to TarvLogin failed: Could not setup socket connection to port: "));
}

TEST_F(VerifyPassword, APasswordTooLongToEncipherIsRefusedBeforeTheDaemonIsAsked) {
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .debug = true}, "localhost", kPort))
        << world->daemon_output();
    test::install_program(*environment, "longpwd", R"(function main() {
        vek.mesg$(concat$(" ", verify.user.password("remote", string.set$("p", 1100)),
                          verify.user.password("remote", "secret")))
    })");
    const test::ProgramResult log = run("./longpwd");
    // The overlong password gives -1 and not the 0 of a refusal. The 1 behind it shows that the
    // daemon was there to be asked.
    EXPECT_THAT(log.output, HasSubstr("-1 1\n")) << log.errors;
    EXPECT_THAT(log.errors, Not(HasSubstr("Call to TarvLogin failed")));
    const std::string debug = world->debug_log();
    // Equal positions mean one request or none, and the accepted second check needs one, so the
    // long password caused none.
    EXPECT_EQ(debug.find("Child: handle TarvLogin request."), debug.rfind("Child: handle TarvLogin request.")) << debug;
}

TEST_F(VerifyPassword, ALongRefusalIsKeptToItsFirst255Characters) {
    // A daemon of the test's own refuses with a text longer than the runtime keeps, on the port of a daemon that
    // serves rexec, which the registry of a new environment names.
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 512}, 1);
    // The socket listens before the program starts, so a connection can wait in the queue until
    // the thread accepts it.
    ASSERT_TRUE(listener);
    std::thread daemon([&] {
        // The time limit lets the thread end, and the join below return, even when the runtime
        // never connects.
        if (!platform::wait_readable(listener->number(), std::chrono::seconds(30))) return;
        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> client = platform::accept_tcp(listener->number(), peer);
        if (!client) return;
        std::array<char, 2048> request;
        (void)platform::receive_some(client->number(), request);
        const std::string text(300, 'x');
        // Counts what follows the length field: two bytes, 300 characters and the closing NUL, 303
        // in all. That is 0x012F, sent with the high byte first as 0x01 and 0x2F.
        const auto length = static_cast<uint16_t>(text.size() + 3);
        // Built from a list of characters, as a string literal would end at its first NUL.
        std::string reply = {'\0', '\1', static_cast<char>(length >> 8), static_cast<char>(length), '\0', '\3'};
        reply += text + '\0';
        (void)platform::send_all(client->number(), reply);
    });
    test::install_program(*environment, "refused",
                          R"(function main() { vek.mesg$(concat$("", verify.user.password("remote", "secret"))) })");
    const test::ProgramResult log = run("./refused");
    // Joined before the expectations and before the listener, which the thread uses by reference,
    // goes out of scope.
    daemon.join();
    EXPECT_THAT(log.output, HasSubstr("\n0\n")) << log.errors;
    // The line break directly after 255 characters shows that the other 45 were dropped.
    EXPECT_THAT(log.errors, HasSubstr("Call to TarvLogin failed: " + std::string(255, 'x') + "\n")) << log.errors;
}

}  // namespace
}  // namespace tarv
