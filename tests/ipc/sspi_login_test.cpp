// The client of the logon without a password against daemons of the test's own, which play the daemon's side of the
// exchange, or misbehave, in a thread of this process.
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "ipc/fixture.h"
#include "ipc/login_wire.h"
#include "ipc/sspi_context.h"
#include "ipc/sspi_login.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"
#include "support/kerberos_realm.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// A fixed number can be used because every case of the fixture has an isolated network, in which
// nothing else holds the port.
constexpr uint16_t kPort = 7150;

// Both helpers only view the same bytes under another type and copy nothing, so the token or
// string must outlive the result.
std::string_view bytes_of(const SspiToken& token) {
    return {reinterpret_cast<const char*>(token.data()), token.size()};
}

std::span<const unsigned char> token_of(const std::string& data) {
    return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

// The client under test runs in the main thread through `log_on`, the daemon's side in `daemon`
// through `serve_once`. The listener is opened in `SetUp`, so a client can connect even before the
// thread reaches its accept.
class SspiLogin : public IpcTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        realm.emplace(environment);
        ASSERT_TRUE(realm->running());
        ::setenv("KRB5_KTNAME", ("FILE:" + realm->add_keys({"host/127.0.0.1"}, "daemon.keytab")).c_str(), 1);
        realm->add_user("alice", "wonder");
        ASSERT_TRUE(realm->kinit("alice", "wonder"));
        platform::Result<platform::Descriptor> listening = platform::listen_tcp({platform::kLoopbackAddress, kPort}, 1);
        ASSERT_TRUE(listening);
        listener = std::move(*listening);
    }
    // A `std::thread` that is still joinable when destroyed ends the program. Cases that have
    // joined already are skipped by the check.
    void TearDown() override {
        if (daemon.joinable()) daemon.join();
    }

    /// One connection, served by `serve` after its first string.
    void serve_once(std::function<void(bl_connection&)> serve) {
        // The thread owns the accepted socket and `connection` merely borrows its number. When
        // `serve` returns, the socket closes, and a client that still waits sees the end of the
        // stream.
        daemon = std::thread([this, serve = std::move(serve)] {
            platform::SocketAddress peer;
            platform::Result<platform::Descriptor> socket = platform::accept_tcp(listener.number(), peer);
            if (!socket) return;
            bl_connection connection;
            connection.socket = socket->number();
            std::string first;
            // The client must open with the protocol's name; otherwise `serve` is not called and
            // the connection just closes.
            if (bl_recv_string(connection, first, 64) == 0 && first == kSspiProtocolName) serve(connection);
        });
    }

    /// The daemon's side as it should be: tokens until done, then the command, and the answer `confirmation`.
    void serve_exchange(std::string confirmation, std::string* command = nullptr) {
        serve_once([confirmation = std::move(confirmation), command](bl_connection& connection) {
            std::unique_ptr<sspi_context> context;
            // The first round has no context yet and starts one, later rounds continue it. Any
            // failure returns, which closes the connection without an answer.
            for (bool done = false; !done;) {
                std::string package, token, message;
                if (sspi_recv_client_token(connection, package, token, 2048) < 0) return;
                SspiToken output;
                if (!context) {
                    SspiStart start = SspiStartAuthentication(package, token_of(token), message);
                    if (!start.context) return;
                    context = std::move(start.context);
                    output = std::move(start.token);
                    done = start.done;
                } else if (!ProcessSecurityContext(*context, token_of(token), output, done, message)) {
                    return;
                }
                // A step may finish without producing a token, and then nothing is sent.
                if (!output.empty()) bl_send_typed_block(connection, kSspiToken, bytes_of(output));
            }
            std::string asked;
            bl_recv_string(connection, asked, 260);
            if (command) *command = asked;
            // The size includes the terminating zero, so an empty confirmation travels as one zero
            // byte and not as an empty block. The client takes the empty text as consent and any
            // other text as a refusal.
            bl_send_typed_block(connection, kSspiText, std::string_view(confirmation.c_str(), confirmation.size() + 1));
        });
    }

    struct Result {
        bool connected;
        int status;
        std::string message;
    };
    Result log_on(const std::string& command = "/opt/env/bin/strovi") {
        int status = -1;
        std::string message;
        platform::Descriptor socket = sspi_login("127.0.0.1", kPort, command, status, message);
        // Only the fact of a connection is kept. The descriptor is destroyed on return, which
        // closes the client's end.
        return {static_cast<bool>(socket), status, message};
    }

    std::optional<test::KerberosRealm> realm;
    platform::Descriptor listener;
    std::thread daemon;
};

TEST_F(SspiLogin, AConfirmedCommandGivesTheConnection) {
    std::string command;
    serve_exchange("", &command);
    const Result result = log_on("/opt/env/bin/strovi -d");
    EXPECT_TRUE(result.connected) << result.message;
    EXPECT_EQ(result.status, 0);
    // The thread writes `command`, so it has to be joined before the string is read.
    daemon.join();
    EXPECT_EQ(command, "/opt/env/bin/strovi -d");
}

TEST_F(SspiLogin, TheDaemonsRefusalOfTheCommandIsItsText) {
    serve_exchange("Cannot start illegal command 'x'");
    const Result result = log_on();
    EXPECT_FALSE(result.connected);
    // The logon itself succeeded here, so the refusal counts as a communication failure and not as
    // a security failure.
    EXPECT_EQ(result.status, kSspiCommunicationFailure);
    EXPECT_EQ(result.message, "Cannot start illegal command 'x'");
}

TEST_F(SspiLogin, AProposedPackageStartsTheExchangeOver) {
    // The client offers `negotiate`, is answered with the proposal `kerberos`, and must send a new
    // first token for that package over the same connection. If it repeats the old package, the
    // daemon returns and the logon fails.
    serve_once([](bl_connection& connection) {
        std::string package, token, message;
        if (sspi_recv_client_token(connection, package, token, 2048) < 0 || package != "negotiate") return;
        bl_send_typed_block(connection, kSspiProposal, "kerberos");
        if (sspi_recv_client_token(connection, package, token, 2048) < 0 || package != "kerberos") return;
        SspiStart start = SspiStartAuthentication(package, token_of(token), message);
        if (!start.context) return;
        bl_send_typed_block(connection, kSspiToken, bytes_of(start.token));
        std::string command;
        bl_recv_string(connection, command, 260);
        // One zero byte, the same consent that `serve_exchange` sends for an empty confirmation.
        bl_send_typed_block(connection, kSspiText, std::string_view("", 1));
    });
    const Result result = log_on();
    EXPECT_TRUE(result.connected) << result.message;
}

TEST_F(SspiLogin, FailuresOfTheExchangeHaveTheirStatus) {
    struct Case {
        std::function<void(bl_connection&)> serve;
        int status;
        const char* message;
    };
    // Takes the client's first token off the connection, so that each reply below answers a
    // complete request.
    const auto first_token = [](bl_connection& connection) {
        std::string package, token;
        sspi_recv_client_token(connection, package, token, 2048);
    };
    const Case cases[] = {
        {[&](bl_connection& c) {
             first_token(c);
             // The text has 33 characters, and 34 sends its terminating zero with it.
             bl_send_typed_block(c, kSspiText, std::string_view("Failed to create security context", 34));
         },
         kSspiSecurityFailure, "Failed to create security context"},
        {[&](bl_connection& c) {
             first_token(c);
             bl_send_typed_block(c, 9, "?");
         },
         kSspiCommunicationFailure, "Unknown reply from server"},
        {[&](bl_connection& c) {
             first_token(c);
             // The client has no package called `digest`, so it cannot start over and gives up
             // with a status of its own.
             bl_send_typed_block(c, kSspiProposal, "digest");
         },
         kSspiCommunicationFailure, "Could not process other security package"},
        {[&](bl_connection& c) { first_token(c); }, kSspiCommunicationFailure, "Server does not respond"},
        {[&](bl_connection& c) {
             first_token(c);
             // The type is right but the content is not, so the client's own security step fails.
             // Its message begins with "client: ", and the rest is not checked.
             bl_send_typed_block(c, kSspiToken, "not a token at all");
         },
         kSspiSecurityFailure, "client: "},
    };
    for (const Case& c : cases) {
        serve_once(c.serve);
        const Result result = log_on();
        // Joined in each round, because assigning a new thread to a `daemon` that is still
        // joinable would end the program.
        daemon.join();
        EXPECT_FALSE(result.connected);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_THAT(result.message, HasSubstr(c.message));
    }
}

// Here the daemon answers the token, reads the command and then closes without a text. A
// connection closed before any token was answered counts as a communication failure instead, with
// "Server does not respond".
TEST_F(SspiLogin, AnExchangeThatEndsWithoutConfirmationIsASecurityFailure) {
    serve_once([](bl_connection& connection) {
        std::unique_ptr<sspi_context> context;
        std::string package, token, message;
        if (sspi_recv_client_token(connection, package, token, 2048) < 0) return;
        SspiStart start = SspiStartAuthentication(package, token_of(token), message);
        if (!start.context) return;
        bl_send_typed_block(connection, kSspiToken, bytes_of(start.token));
        std::string command;
        bl_recv_string(connection, command, 260);
    });
    const Result result = log_on();
    EXPECT_EQ(result.status, kSspiSecurityFailure);
    EXPECT_EQ(result.message, "Server did not confirm proper initialization");
}

// The first token is made before the client connects, so a missing ticket must end the logon with
// no connection at all.
TEST_F(SspiLogin, WithoutATicketNothingIsSent) {
    realm->kdestroy();
    // Runs only if a client sends the protocol's name. The bare connection at the end of the case
    // sends nothing, so it releases the accept without setting off this failure, and `TearDown`
    // can join the thread.
    serve_once([](bl_connection&) { ADD_FAILURE() << "a client without a ticket connected"; });
    const Result result = log_on();
    EXPECT_EQ(result.status, kSspiSecurityFailure);
    EXPECT_EQ(result.message, "Could not initialize SSPI");
    // Nobody comes: end the waiting thread by connecting once.
    (void)platform::connect_tcp({platform::kLoopbackAddress, kPort});
}

}  // namespace
}  // namespace tarv
