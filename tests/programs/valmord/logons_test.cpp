// The daemon's other logons, as host A in a network of its own: rexec, the local socket, the logon by a Kerberos
// ticket and the single sign-on of the login protocol. The boot program that each starts runs a server of the test's
// own, which writes down whom it runs as.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "env/log/log.h"
#include "env/users/password.h"
#include "ipc/connection.h"
#include "ipc/login_client.h"
#include "ipc/login_request.h"
#include "ipc/rexec.h"
#include "ipc/server_start.h"
#include "ipc/sspi_login.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "support/kerberos_realm.h"
#include "support/login_daemon.h"
#include "support/network.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Logs on by the daemon's other ways and checks whom the started server ran as. The fixtures build
// on Logons, whose SetUp installs a server script that writes its user id and sign-on user under
// tmp; each adds what its logon needs before it starts the daemon. A granted logon ends in a
// socket, on which run_server sends the vector and waits for the answers, and server_uid then
// reads what the script wrote. Tests of refusals expect that file to be empty, which shows that no
// server ran.
constexpr uint32_t kHostA = 0x7f000002;
constexpr int kLoginPort = 7150;

/// The next connection to `listener`, waited for at most half a minute.
std::optional<platform::Descriptor> accept_within(int listener) {
    // The limit turns a call back that does not come into a failed test instead of one that hangs.
    if (!platform::wait_readable(listener, std::chrono::seconds(30))) return std::nullopt;
    platform::SocketAddress peer;
    platform::Result<platform::Descriptor> accepted = platform::accept_tcp(listener, peer);
    if (!accepted) return std::nullopt;
    return std::move(*accepted);
}

/// All that comes until the peer closes, or until `enough` is in it.
std::string receive_all(int socket, std::string_view enough = {}) {
    std::string received;
    char buffer[512];
    // The empty case needs its own test: a search for an empty string succeeds at once and would
    // end the loop before anything was read. With a marker given, the result may run on past it.
    while (enough.empty() || received.find(enough) == std::string::npos) {
        const platform::Result<size_t> count = platform::receive_some(socket, buffer);
        if (!count || *count == 0) break;
        received.append(buffer, *count);
    }
    return received;
}

class Logons : public testing::Test {
protected:
    // Leaves the daemon unstarted, since the settings, accounts and files differ among the
    // fixtures; they call start themselves when all is in place.
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.emplace();
        // The files go to the environment's tmp and not to the home, so they are found at one
        // place whatever account runs the script. The user id ends in a newline and the sign-on
        // user does not. The answer comes last, so both files are complete when it is seen.
        environment->write("server",
                           "#!/bin/sh\nid -u > \"$QRV/tmp/uid\"\nprintf '%s' \"$QRV_USER_AS_FOUND_BY_SSO\" > "
                           "\"$QRV/tmp/sso\"\nprintf 'server oke\\0' >&\"$3\"\n");
        ::chmod(environment->path("server").c_str(), 0750);
        environment->write("lib/ipc_info", "rec s " + environment->path("server") + "\n");
        // Writing a file brings the folder into being. It is then opened to all, because the
        // server writes there under the account's id.
        environment->write("tmp/.keep", "");
        ::chmod(environment->path("tmp").c_str(), 0777);
        ::chmod(environment->path("lib").c_str(), 0750);
    }

    // A failed assertion leaves this function alone. Called at the end of SetUp it still keeps the
    // test's body from running; a test that calls it itself goes on to its next line.
    void start(const DaemonSettings& settings, int port, std::vector<TestAccount> accounts = {TestAccount()}) {
        world.emplace(*environment, std::move(accounts));
        ASSERT_TRUE(world->start_daemon(settings, "A", port)) << world->daemon_output();
    }

    std::string command(std::string_view tail = "") const {
        return environment->root() + "/bin/strovi" + std::string(tail);
    }

    /// Hands the boot program the vector of the server "rec" and reads its answers: whether the server answered.
    bool run_server(int socket, const std::string& os_user = "remote") {
        // The account's name is an entry of the vector, so a logon as someone other than "remote"
        // must pass it in.
        const std::vector<std::string> entries = {"rec", "4711", "545", environment->root(), "tarv", os_user, "0", "0"};
        std::string vector = std::to_string(entries.size()) + '\0';
        // Sent from the last entry to the first after the count, so "rec" arrives at the end.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) vector += *entry + '\0';
        if (!platform::send_all(socket, vector)) return false;
        const std::string answers = receive_all(socket, "server oke");
        // Both are required: the first shows that the boot program runs, the second that it
        // started the server.
        return answers.find("strovi oke") != std::string::npos && answers.find("server oke") != std::string::npos;
    }

    /// The user id that the server ran as.
    std::string server_uid() const { return environment->read("tmp/uid"); }

    std::optional<Environment> environment;
    std::optional<LoginWorld> world;
};

class Rexec : public Logons {
protected:
    void SetUp() override {
        Logons::SetUp();
        // Rexec is served at 512 without a port in the settings.
        start({.rexec = true}, 512);
    }

    /// A rexec exchange of its own: the first string, the fields and what the daemon answers until it closes.
    std::string exchange(std::string_view bytes) {
        platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, 512});
        EXPECT_TRUE(socket);
        if (!socket) return {};
        EXPECT_TRUE(platform::send_all(socket->number(), bytes));
        // No marker is given, so this reads until the daemon closes. It suits refusals, after
        // which the connection ends.
        return receive_all(socket->number());
    }
    static std::string fields(std::string_view first, std::string_view user, std::string_view password,
                              std::string_view command) {
        std::string bytes;
        // Each field ends in a NUL, and an empty one is a NUL alone. The first is the port for the
        // error channel: empty or "0" asks for none.
        for (std::string_view field : {first, user, password, command}) bytes += std::string(field) + '\0';
        return bytes;
    }
};

TEST_F(Rexec, TheRealClientStartsTheBootProgramAsTheAccount) {
    std::string host = LoginWorld::kHostA;
    // The port is passed in network byte order, so on a little-endian machine 512 (0x0200) is
    // handed over as 0x0002.
    platform::Descriptor socket = rexec_start(host, network_order(512), "remote", "secret", command());
    ASSERT_TRUE(socket) << ipc_connect_error_text() << world->daemon_output();
    EXPECT_TRUE(run_server(socket.number()));
    EXPECT_EQ(server_uid(), std::to_string(world->accounts().front().user_id) + "\n");

    // Set again so that the second call starts from the same name, whatever the first one left in
    // the variable.
    host = LoginWorld::kHostA;
    ipc_set_error_class(IpcErrorClass::none);  // as a start does before it tries
    EXPECT_FALSE(rexec_start(host, network_order(512), "remote", "guess", command()));
    // The daemon's refusal reaches the caller in two ways: as the error class, which was reset
    // just before, and as the daemon's own text, checked next.
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_THAT(ipc_connect_error_text(), StartsWith("LogonUser: error "));
}

TEST_F(Logons, RexecLogsAUserAtADomainOnAsTheDomainsUser) {
    // The account is known as EXAMPLE\jdoe while the client sends jdoe@EXAMPLE, so the logon
    // succeeds only if the daemon turns the one form into the other.
    start({.rexec = true}, 512, {{.name = "EXAMPLE\\jdoe", .password = "domain", .user_id = 4712}});
    std::string host = LoginWorld::kHostA;
    // The daemon answers the start only once the account has logged on and the boot program is started.
    EXPECT_TRUE(rexec_start(host, network_order(512), "jdoe@EXAMPLE", "domain", command()))
        << ipc_connect_error_text() << world->daemon_output();
}

TEST_F(Rexec, RefusalsAreNotifiedAndNothingStarts) {
    // Longer than the daemon accepts for a user, a password or a command. Each is tried by itself,
    // with the other fields valid, so that every field's own limit is tested.
    const std::string long_text(300, 'x');
    struct Case {
        std::string bytes;
        std::string answer;
    };
    // A refusal begins with a byte of 1, where a granted start sends a 0. The right password with
    // /bin/sh shows that the command is judged apart from the logon, and the wrong one that the
    // logon's error is passed on in words.
    const Case cases[] = {
        {fields("", "remote", "guess", command()), "\1LogonUser: error 7 (Authentication failure)\n"},
        {fields("0", "remote", "secret", "/bin/sh"), "\1Cannot start illegal command '/bin/sh'\n"},
        {fields("", long_text, "secret", command()),
         "\1Recv from accepted socket Failed, error 22 (Invalid argument)\n"},
        {fields("", "remote", long_text, command()),
         "\1Recv from accepted socket Failed, error 22 (Invalid argument)\n"},
        {fields("", "remote", "secret", command(" " + long_text)),
         "\1Recv from accepted socket Failed, error 22 (Invalid argument)\n"},
        // A client that does not listen on its error port gets nothing.
        {fields("4999", "remote", "secret", command()), ""},
    };
    for (const Case& c : cases) {
        const std::string answer = exchange(c.bytes);
        // The closing NUL is added here, as the literals above leave it out. The row without an
        // answer expects no byte at all, not even that NUL.
        EXPECT_EQ(answer, c.answer.empty() ? "" : c.answer + '\0') << c.bytes.substr(0, 40);
    }
    // One look after the loop covers all the rows, for a server started by any of them would have
    // left its id here.
    EXPECT_EQ(environment->read("tmp/uid"), "");
}

TEST_F(Rexec, AnErrorChannelIsCalledBackAndClosedAtTheStart) {
    // Listening has to begin before the request is sent, because the daemon calls back as soon as
    // it has read the port.
    platform::Result<platform::Descriptor> channel = platform::listen_tcp({platform::kLoopbackAddress, 4998}, 1);
    ASSERT_TRUE(channel);
    platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, 512});
    ASSERT_TRUE(socket);
    ASSERT_TRUE(platform::send_all(socket->number(), fields("4998", "remote", "secret", command())));
    std::optional<platform::Descriptor> called = accept_within(channel->number());
    ASSERT_TRUE(called);
    // Begins at 1 so that the 0 read into it is seen to have come from the daemon.
    char success = 1;
    // This one byte comes ahead of the boot program's answers on the same socket. value_or turns a
    // failed receive into a count of 0, which fails the assertion.
    ASSERT_EQ(platform::receive_some(socket->number(), {&success, 1}).value_or(0), 1u);
    EXPECT_EQ(success, 0);
    EXPECT_TRUE(run_server(socket->number()));
    // The error channel carries nothing and is closed.
    EXPECT_EQ(receive_all(called->number()), "");
}

class LocalSocket : public Logons {
protected:
    void SetUp() override {
        Logons::SetUp();
        // The kernel tells the daemon the user id of this process, which the accounts must know.
        const uint32_t own_id = platform::current_user_id();
        // The logon goes by the user id alone, so the password is not used. Run as root, the
        // account must be called root, as that is the name that belongs to the id 0.
        TestAccount own{.name = own_id == 0 ? "root" : "owner", .password = "unused", .user_id = own_id};
        // The own account is put last, where the test finds it with back().
        start_local({TestAccount(), own});
    }

    /// The daemon with the local socket and its debug log, and a port of this process to be called back on.
    void start_local(std::vector<TestAccount> accounts) {
        start({.rexec = false, .named_pipes = true, .port = kLoginPort, .debug = true}, kLoginPort,
              std::move(accounts));
        // Port 0 lets the system choose a free one, which is read back below and goes into the
        // messages.
        platform::Result<platform::Descriptor> listening = platform::listen_tcp({platform::kLoopbackAddress, 0}, 1);
        ASSERT_TRUE(listening);
        back = std::move(*listening);
        port = (*platform::local_address_of(back.number())).port;
    }

    /// Sends the message and reads the answer; nothing when the daemon closes without one.
    std::optional<std::string> ask(std::string_view message) {
        platform::Result<platform::Descriptor> socket =
            platform::connect_locally("TarvRexec", platform::SocketKind::messages);
        EXPECT_TRUE(socket);
        if (!socket || !platform::send_all(socket->number(), message)) return std::nullopt;
        // More than the 80 bytes of an answer, so a longer one would show up in the comparison and
        // not be cut to fit.
        std::array<char, 200> answer{};
        const platform::Result<size_t> length = platform::receive_message(socket->number(), answer);
        if (!length || *length == 0) return std::nullopt;
        // The length is limited to the buffer, so that the string does not read beyond it if the
        // message was longer.
        return std::string(answer.data(), std::min(*length, answer.size()));
    }
    std::string message(const std::string& host, uint16_t to, const std::string& command) const {
        // The layout is fixed at 344 bytes: the host in 0 to 79, the port in 80 and 81, the
        // command in 82 to 341, and two bytes that stay zero. The zero fill ends the texts, since
        // copy adds no NUL.
        std::string bytes(344, '\0');
        host.copy(bytes.data(), std::min<size_t>(host.size(), 80));
        // The high byte goes first: port 7150, which is 0x1bee, becomes 1b ee.
        bytes[80] = static_cast<char>(to >> 8);
        bytes[81] = static_cast<char>(to);
        command.copy(bytes.data() + 82, std::min<size_t>(command.size(), 260));
        return bytes;
    }
    static std::string failure(int error) {
        std::string text = "Unified Logon over Named Pipe failed (error " + std::to_string(error) + ")";
        // Answers have a fixed length of 80, filled up with NULs. Eighty NULs without a text mean
        // success.
        text.resize(80, '\0');
        return text;
    }

    platform::Descriptor back;
    uint16_t port = 0;
};

TEST_F(LocalSocket, StartsTheBootProgramAsTheClientsAccountOnTheConnectionBack) {
    // The call back waits in the listener's queue until it is accepted, so the answer can be read
    // first and the connection taken afterwards.
    EXPECT_EQ(ask(message("localhost", port, command())), std::string(80, '\0')) << world->daemon_output();
    std::optional<platform::Descriptor> called = accept_within(back.number());
    ASSERT_TRUE(called);
    // The vector must name the account of this process, not the default "remote".
    EXPECT_TRUE(run_server(called->number(), world->accounts().back().name));
    EXPECT_EQ(server_uid(), std::to_string(platform::current_user_id()) + "\n");
}

TEST_F(LocalSocket, RefusesWhatItCannotTrust) {
    std::string without_end = message("localhost", port, command());
    // Fills the host to its last byte, so no NUL is left to end it. The port behind it and the
    // command stay valid.
    std::fill(without_end.begin(), without_end.begin() + 80, 'h');
    std::string command_without_end = message("localhost", port, "");
    // The same for the command: bytes 82 to 341 are taken and its closing NUL is gone.
    std::fill(command_without_end.begin() + 82, command_without_end.begin() + 342, 'c');
    EXPECT_EQ(ask(without_end), failure(22));
    EXPECT_EQ(ask(command_without_end), failure(22));
    // A host other than the local one is refused with 22, the same error as a malformed message.
    EXPECT_EQ(ask(message("10.1.2.3", port, command())), failure(22)) << world->daemon_output();
    // Here the message is in order but nothing listens at port 1, so the error is that of the
    // attempt to connect: 111, a refused connection on Linux.
    EXPECT_EQ(ask(message("localhost", 1, command())), failure(111));
    const std::optional<std::string> illegal = ask(message("localhost", port, "/bin/sh"));
    ASSERT_TRUE(illegal);
    // The error's number is left open for an illegal command; what counts is that a failure is
    // reported.
    EXPECT_THAT(*illegal, StartsWith("Unified Logon over Named Pipe failed (error "));
    EXPECT_NE(*illegal, std::string(80, '\0'));
    // A message of another length is not answered.
    EXPECT_EQ(ask(message("localhost", port, command()).substr(0, 300)), std::nullopt);
    // Checked after all the messages, so it holds for each of them.
    EXPECT_EQ(environment->read("tmp/uid"), "");
}

/// A client whose user id no account has.
class LocalStranger : public LocalSocket {
protected:
    void SetUp() override {
        // Goes past the SetUp of LocalSocket to the one of Logons, since the former would add the
        // very account that must be absent here.
        Logons::SetUp();
        start_local({TestAccount()});
    }
};

TEST_F(LocalStranger, IsRefusedAndTracedAsNotCalledBack) {
    // The kernel's user id names no account of the PAM service, or (for root) one that the service refuses.
    const std::optional<std::string> answer = ask(message("localhost", port, command()));
    ASSERT_TRUE(answer) << world->daemon_output();
    // No number is fixed, because the refusal can come at either of the two stages that the trace
    // lines below tell apart.
    EXPECT_THAT(*answer, StartsWith("Unified Logon over Named Pipe failed (error "));
    const std::string log = world->debug_log();
    EXPECT_TRUE(log.find("NP: impersonation failed\n") != std::string::npos ||
                log.find("NP: failed tp get the user token\n") != std::string::npos)
        << log;
    // However far it came, the trace says that the client was not called back.
    EXPECT_THAT(log, HasSubstr("NP: failed to connect to client socket\n"));
    EXPECT_EQ(environment->read("tmp/uid"), "");
}

class Kerberos : public Logons {
protected:
    void SetUp() override {
        Logons::SetUp();
        realm.emplace(*environment);
        ASSERT_TRUE(realm->running());
        ::setenv("KRB5_KTNAME", ("FILE:" + realm->add_keys({"host/127.0.0.2"}, "daemon.keytab")).c_str(), 1);
        realm->add_user("remote", "ticket");
        // The same name in another realm, so that a ticket for "remote" alone does not decide
        // whose account it is.
        realm->add_user(std::string("remote@") + KerberosRealm::kForeignRealm, "ticket");
        // Comes last, after the keytab's variable and the users have been set up for the logons to
        // come.
        start({.rexec = false, .port = kLoginPort}, kLoginPort);
    }

    // The status begins at -1 and the message empty, so what a test reads in them was put there by
    // the logon.
    struct Logon {
        platform::Descriptor socket;
        int status = -1;
        std::string message;
    };
    Logon log_on(const std::string& asked) {
        Logon logon;
        logon.socket = sspi_login(LoginWorld::kHostA, kLoginPort, asked, logon.status, logon.message);
        return logon;
    }

    std::optional<KerberosRealm> realm;
};

TEST_F(Kerberos, AUsersTicketLogsOnAsItsAccountWithoutAPassword) {
    // The password given here is the realm's and serves to fetch the ticket. The logon below
    // passes the daemon none.
    ASSERT_TRUE(realm->kinit("remote", "ticket"));
    Logon logon = log_on(command());
    ASSERT_TRUE(logon.socket) << logon.status << " " << logon.message << world->daemon_output();
    EXPECT_TRUE(run_server(logon.socket.number()));
    EXPECT_EQ(server_uid(), std::to_string(world->accounts().front().user_id) + "\n");

    // The ticket is still good, so the refusal concerns the command and is reported as a
    // communication failure, not as a security failure. The assignment also closes the first
    // logon's socket.
    logon = log_on("/bin/sh");
    EXPECT_FALSE(logon.socket);
    EXPECT_EQ(logon.status, kSspiCommunicationFailure);
    EXPECT_EQ(logon.message, "Cannot start illegal command '/bin/sh'");
}

TEST_F(Kerberos, ARemoteStartRunsTheServerAsTheTicketsAccount) {
    ASSERT_TRUE(realm->kinit("remote", "ticket"));
    log_start_tool("test", kLogFile);
    // Links the host to the SSPI logon at port 7150 and to this environment's directory, which the
    // start below looks up by the name in front of the exclamation mark.
    environment->write("lib/user/r/rtarv", "127.0.0.2 SSPI:7150!" + environment->root() + "\n");
    // Takes the way of a product's program instead of run_server: the logon, the vector and the
    // answers are all handled inside the call.
    const std::optional<StreamPair> server = ipc_start_server("127.0.0.2!rec");
    ASSERT_TRUE(server) << environment->logs() << world->daemon_output();
    EXPECT_EQ(server_uid(), std::to_string(world->accounts().front().user_id) + "\n");
}

TEST_F(Kerberos, WithoutATicketOrFromAForeignRealmItIsASecurityFailure) {
    realm->kdestroy();
    Logon logon = log_on(command());
    EXPECT_FALSE(logon.socket);
    EXPECT_EQ(logon.status, kSspiSecurityFailure);
    // Without a ticket the client fails by itself, and the text says so. With the foreign ticket
    // below it gets further, and it is the server that does not confirm.
    EXPECT_EQ(logon.message, "Could not initialize SSPI");

    ASSERT_TRUE(realm->kinit(std::string("remote@") + KerberosRealm::kForeignRealm, "ticket"));
    logon = log_on(command());
    EXPECT_FALSE(logon.socket);
    EXPECT_EQ(logon.status, kSspiSecurityFailure);
    EXPECT_EQ(logon.message, "Server did not confirm proper initialization");
    // The ticket of the foreign realm names "remote" too, yet nothing ran under that account.
    EXPECT_EQ(environment->read("tmp/uid"), "");
}

TEST_F(Kerberos, AnUnknownPackageOrAnUnreadableTokenIsAnsweredInWords) {
    struct Case {
        const char* package;
        int16_t type;
        std::string data;  // the text's start
    };
    // An unknown package is answered with a text, and a known one with a token that cannot be read
    // with the error of the library. A list that names a package the daemon can use makes it
    // propose that one.
    const Case cases[] = {
        {"digest", kSspiText, "Failed to create security context"},
        // The text of the failed acceptance.
        {"kerberos", kSspiText, "server: "},
        // The next package of the list that the system knows is proposed.
        {"NEGOTIATE", kSspiProposal, "kerberos"},
    };
    for (const Case& c : cases) {
        platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, kLoginPort});
        ASSERT_TRUE(socket);
        bl_connection connection;
        connection.socket = socket->number();
        // The name chooses the protocol and so has to be sent before the first token.
        ASSERT_EQ(bl_send_string(connection, kSspiProtocolName), 0);
        ASSERT_EQ(sspi_send_client_token(connection, c.package, "not a token"), 0);
        SspiServerMessage answer;
        ASSERT_EQ(sspi_recv_server_message(connection, answer), 0) << c.package;
        EXPECT_EQ(answer.type, c.type) << c.package;
        // Only the start is compared, as the rest of an error text comes from the Kerberos
        // library.
        EXPECT_THAT(answer.data, StartsWith(c.data)) << c.package;
        if (c.type == kSspiText) {
            // The NUL belongs to the data that a text message carries, so a reader who wants the
            // bare text has to drop it.
            EXPECT_EQ(answer.data.back(), '\0') << c.package;
        }
    }
}

// Its hyphens matter: they must appear percent-encoded in the request that the peer logs.
constexpr const char* kTicket = "ST-1-sign-on";

std::string cas_success(const std::string& user) {
    return "<cas:serviceResponse xmlns:cas='http://www.yale.edu/tp/cas'><cas:authenticationSuccess><cas:user>" + user +
           "</cas:user></cas:authenticationSuccess></cas:serviceResponse>\n";
}

class SignOn : public Logons {
protected:
    void SetUp() override {
        Logons::SetUp();
        // The peer must run first, as its port is part of the location that the configuration and
        // the permissions both name.
        start_peer(peer, "peer.log", {});
        // A port of 0 means that the peer did not come up, and the location would lead nowhere.
        ASSERT_NE(peer->port(), 0);
        location = "http://" + peer->address() + "/files/cas";
        configure(*environment, location);
        environment->write("lib/user/sso/sjdoe", "tarvuser: jdoe_app\nunixuser: remote, other\n");
        // This is the file for "JDoe": upper-case letters in the file's name are written as codes,
        // %4A for J and %44 for D. It keeps the user apart from "jdoe" where file names ignore
        // case.
        environment->write("lib/user/sso/s%4A%44oe", "tarvuser: big_jdoe\nunixuser: remote\n");
        permit("jdoe");
        // The server's name has a part before the colon, which is dropped: "t1:jdoe" is looked up
        // and permitted as jdoe.
        environment->write("peer/cas/proxyValidate", cas_success("t1:jdoe"));
        start({.rexec = false, .port = kLoginPort}, kLoginPort);
    }

    void start_peer(std::optional<Peer>& started, const std::string& log, std::vector<std::string> certificate) {
        // The peer serves files from the first folder and writes its requests to the log. The
        // tests read that log to learn whether it was asked at all.
        std::vector<std::string> arguments = {peer_script("http_peer.py"), environment->path("peer"),
                                              environment->path(log)};
        // With no certificate the peer speaks plain HTTP; with a certificate and its key it speaks
        // TLS.
        arguments.insert(arguments.end(), certificate.begin(), certificate.end());
        started.emplace(system_python(), arguments, environment->path(log + ".errors"));
    }
    // The generic user's password is stored encrypted and has to be that of the account "remote",
    // under which a granted start runs.
    static void configure(const Environment& where, const std::string& at) {
        where.write("lib/sso_config", "sso_location: " + at + "\ngeneric_user: remote\ngu_passwd: " +
                                          user_pwd_encrypt("secret", kCryptS1).text + "\n");
    }
    // Writes the whole document anew, so permitting one user takes the permission from the one
    // before.
    void permit(const std::string& user) const {
        environment->write("security/sso_permissions.xml",
                           "<SingleSignOn><impersonations sso_location=\"" + location +
                               "\"><impersonation os_user=\"remote\"><sso_user name=\"" + user +
                               "\"/></impersonation></impersonations></SingleSignOn>\n");
    }

    struct Answer {
        int result;
        int16_t status = 0;
        std::string text;
    };
    /// A request of version 2 to A, which names `host` as the daemon's host.
    Answer ask(int16_t action, const std::string& directory, const std::string& host = LoginWorld::kHostA) {
        // The result stays at -1 unless the whole exchange works and the status is 0; a connection
        // that fails therefore counts as a refusal without text.
        Answer answer{.result = -1};
        platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, kLoginPort});
        if (!socket) return answer;
        bl_connection connection;
        connection.socket = socket->number();
        int16_t version = 0;
        // The order is that of the wire: the request, then the reply's version, which the reading
        // of the rest needs. The first failure skips the remaining steps.
        if (bl_send_login_request_v2(connection, "", kTicket, action, host, directory) == 0 &&
            bl_recv_short(connection, version) == 0 &&
            bl_recv_reply(connection, answer.status, answer.text, 256, version) == 0)
            answer.result = answer.status == 0 ? 0 : -1;
        return answer;
    }

    std::optional<Peer> peer;
    std::string location;
};

TEST_F(SignOn, AGoodTicketNamesTheProductUserAtTheServiceOfThisEnvironment) {
    std::string user, message;
    ASSERT_EQ(tarvlogin_check_sso_ticket(LoginWorld::kHostA, std::to_string(kLoginPort), environment->root(), kTicket,
                                         user, 256, message, 256),
              0)
        << message << world->daemon_output();
    // The product user comes from the user's file and is not the name that the CAS server gave.
    EXPECT_EQ(user, "jdoe_app");
    const std::string log = environment->read("peer.log");
    EXPECT_THAT(log, StartsWith("GET /files/cas/proxyValidate?service=erp%3A%2F%2F127%2E0%2E0%2E2%2F"));
    // The ticket's hyphens are encoded as %2D, which turns ST-1-sign-on into ST%2D1%2Dsign%2Don.
    EXPECT_THAT(log, HasSubstr("&ticket=ST%2D1%2Dsign%2Don HTTP/1.1\n"));
}

TEST_F(SignOn, AGoodTicketStartsTheGenericAccountForTheProductUser) {
    int16_t status = -1;
    std::string message;
    // No user is named: the ticket stands in the password's place, and the account comes from the
    // configuration.
    const int socket = tarvlogin(LoginWorld::kHostA, kLoginPort, "", kTicket, kLoginSsoStart, environment->root(),
                                 status, message, 256);
    ASSERT_GE(socket, 0) << message << world->daemon_output();
    const platform::Descriptor held(socket);
    EXPECT_TRUE(run_server(socket));
    EXPECT_EQ(server_uid(), std::to_string(world->accounts().front().user_id) + "\n");
    // The server runs as the generic account, so this variable is what tells it for whom it works.
    EXPECT_EQ(environment->read("tmp/sso"), "jdoe_app");
}

TEST_F(SignOn, EveryRefusalHasItsReason) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string reason;
    };
    // The cases build on one another and have to keep their order. What one writes stays for the
    // next: the answer for mary serves all the cases after it, and the permission withdrawn from
    // jdoe is not given back.
    const Case cases[] = {
        {"a failure of the CAS server",
         [&] {
             environment->write("peer/cas/proxyValidate",
                                "<cas:serviceResponse xmlns:cas='c'><cas:authenticationFailure code='INVALID_TICKET'>"
                                "Ticket ST-1-sign-on not recognized</cas:authenticationFailure></cas:serviceResponse>");
         },
         "FailureCode: INVALID_TICKET, FailureText: Ticket ST-1-sign-on not recognized"},
        {"an answer of no known kind", [&] { environment->write("peer/cas/proxyValidate", "<nothing/>"); },
         "FailureCode: UNK, FailureText: UNK. lCasServiceResponseType: 0"},
        {"an upper-case user's file", [&] { environment->write("peer/cas/proxyValidate", cas_success("JDoe")); },
         "No permission for SSO Location '" + location + "' OS user 'remote' SSO User 'JDoe'"},
        {"a user without a file", [&] { environment->write("peer/cas/proxyValidate", cas_success("nobody")); },
         "Could not open " + environment->path("lib/user/sso/snobody")},
        {"a user without permission",
         [&] {
             // The file for jdoe is in place and names the right OS user, so the permission is the
             // one thing lacking.
             environment->write("peer/cas/proxyValidate", cas_success("jdoe"));
             permit("someone else");
         },
         "No permission for SSO Location '" + location + "' OS user 'remote' SSO User 'jdoe'"},
        {"a file without its product user",
         [&] {
             // Mary has no permission either, but the reply names the missing resource: her file
             // is read before the permissions are.
             environment->write("peer/cas/proxyValidate", cas_success("t2:mary"));
             environment->write("lib/user/sso/smary", "unixuser: remote\n");
         },
         "No tarvuser resource found in " + environment->path("lib/user/sso/smary")},
        {"a file without its OS user", [&] { environment->write("lib/user/sso/smary", "tarvuser: mary_app\n"); },
         "No unixuser resource found in " + environment->path("lib/user/sso/smary")},
        {"an OS user of separators only",
         [&] { environment->write("lib/user/sso/smary", "tarvuser: mary_app\nunixuser: , ;\t:\n"); },
         "Could not find unixuser entry in userfile for mary_app"},
        {"no permissions document",
         [&] {
             // The file is made complete first, so that the missing document is the one reason
             // left for a refusal.
             environment->write("lib/user/sso/smary", "tarvuser: mary_app\nunixuser: remote\n");
             std::filesystem::remove(environment->path("security/sso_permissions.xml"));
         },
         "No permission for SSO Location '" + location + "' OS user 'remote' SSO User 'mary'"},
    };
    for (const Case& c : cases) {
        c.arrange();
        const Answer answer = ask(kLoginSsoStart, environment->root());
        EXPECT_EQ(answer.result, -1) << c.what;
        // The status is the same for every reason, and the text alone tells them apart.
        EXPECT_EQ(answer.status, kLoginRefused) << c.what;
        EXPECT_EQ(answer.text, "SSO Authorization failure. " + c.reason) << c.what;
    }
    EXPECT_EQ(environment->read("tmp/uid"), "");
}

TEST_F(SignOn, ThePermissionRulesAndTheGenericAccountDecideTheStart) {
    // The SSO user named remote needs a file too, or the start would fail before its permission is
    // looked at.
    environment->write("lib/user/sso/sremote", "tarvuser: remote_app\nunixuser: remote\n");
    // Writes two blocks. The first grants everything, but for another location, so a rule applied
    // without regard to the location would let the denied cases through.
    const auto rule = [&](const std::string& os_user, const std::string& name) {
        environment->write("security/sso_permissions.xml",
                           "<SingleSignOn><impersonations sso_location=\"elsewhere\"><impersonation os_user=\"*\">"
                           "<sso_user name=\"*\"/></impersonation></impersonations><impersonations sso_location=\"" +
                               location + "\"><impersonation os_user=\"" + os_user + "\"><sso_user name=\"" + name +
                               "\"/></impersonation></impersonations></SingleSignOn>\n");
    };
    const std::string denied = "No permission for SSO Location '" + location + "' OS user 'remote' SSO User '";
    struct Case {
        const char* user;  // whom the CAS server names
        std::string os_user, name;
        std::string reason;  // empty: the start is granted
    };
    // As the first two rows show, "+" admits an SSO user of the same name as the OS user: remote
    // as remote, but not jdoe as remote. A "*" for the user is granted under a named OS user and
    // denied under "*". A plain name admits that user alone.
    const Case cases[] = {
        {"remote", "*", "+", ""},
        {"jdoe", "*", "+", denied + "jdoe'"},
        {"jdoe", "remote", "*", ""},
        {"jdoe", "*", "*", denied + "jdoe'"},
        {"jdoe", "remote", "remote", denied + "jdoe'"},
    };
    for (const Case& c : cases) {
        environment->write("peer/cas/proxyValidate", cas_success(c.user));
        // Both the server's answer and the rules are replaced while the daemon runs, so it has to
        // read them afresh for each request.
        rule(c.os_user, c.name);
        const Answer answer = ask(kLoginSsoStart, environment->root());
        EXPECT_EQ(answer.status, c.reason.empty() ? kLoginSucceeded : kLoginRefused) << c.user << " " << c.os_user;
        if (!c.reason.empty()) {
            EXPECT_EQ(answer.text, "SSO Authorization failure. " + c.reason) << c.user;
        }
    }

    // Permits the start again, so that the refusals that follow come from the generic account's
    // settings.
    rule("remote", "*");
    environment->write("lib/sso_config", "sso_location: " + location + "\ngeneric_user: remote\ngu_passwd: " +
                                             user_pwd_encrypt("not the password", kCryptS1).text + "\n");
    // The account's logon fails here although ticket and permission are good, and the client
    // learns no more than "UNK".
    EXPECT_EQ(ask(kLoginSsoStart, environment->root()).text, "SSO Authorization failure. UNK");
    environment->write("lib/sso_config", "sso_location: " + location + "\ngeneric_user: remote\n");
    // The missing password is refused for a mere check as well, where no account would be started.
    EXPECT_EQ(ask(kLoginSsoCheck, environment->root()).text,
              "SSO Authorization failure. The parameter 'generic_user' or 'gu_passwd' is not set (in sso_config)");

    // A request of version 1 names no environment.
    configure(*environment, location);
    platform::Result<platform::Descriptor> socket = platform::connect_tcp({kHostA, kLoginPort});
    ASSERT_TRUE(socket);
    bl_connection connection;
    connection.socket = socket->number();
    int16_t version = 0, status = 0;
    std::string text;
    // The last field is the command of version 1, left empty; this form has no field for the
    // directory in which the configuration would be found.
    ASSERT_EQ(bl_send_login_request(connection, "", kTicket, kLoginSsoCheck, ""), 0);
    ASSERT_EQ(bl_recv_short(connection, version), 0);
    ASSERT_EQ(bl_recv_reply(connection, status, text, 256, version), 0);
    EXPECT_EQ(text, "SSO Authorization failure. Failed to load SSO configuration");
}

TEST_F(SignOn, AServerThatIsNotTrustedIsNotAsked) {
    // Made for this test, so no authority that the daemon knows vouches for the certificate.
    const Certificates made = make_certificates(environment->root());
    std::optional<Peer> secure;
    start_peer(secure, "secure.log", {made.certificate, made.key});
    ASSERT_NE(secure->port(), 0);
    configure(*environment, "https://" + secure->address() + "/files/cas");
    const Answer answer = ask(kLoginSsoCheck, environment->root());
    EXPECT_EQ(answer.status, kLoginRefused);
    // Code 60 is cURL's for a peer whose certificate could not be verified; the wording after it
    // is left open.
    EXPECT_THAT(answer.text, StartsWith("SSO Authorization failure. cURL error: 60 - "));
    // An empty log shows that the connection ended before the request, so the ticket did not reach
    // the server.
    EXPECT_EQ(environment->read("secure.log"), "");
}

TEST_F(SignOn, AnotherDirectoryOrHostReadsNoFileAndAsksNobody) {
    // A directory that no environment publishes, with files of its own.
    const std::string other = environment->path("other");
    configure(*environment, location);
    // The other directory gets its own copy of all three files, so nothing but its missing
    // publication can be the reason for the refusal.
    for (const char* file : {"lib/sso_config", "lib/user/sso/sjdoe", "security/sso_permissions.xml"})
        environment->write(std::string("other/") + file, environment->read(file));
    // Check and start are each tried with the wrong directory and with the wrong host. All four
    // requests are made before the first answer is examined.
    for (const Answer& answer :
         {ask(kLoginSsoCheck, other), ask(kLoginSsoStart, other), ask(kLoginSsoCheck, environment->root(), "10.9.8.7"),
          ask(kLoginSsoStart, environment->root(), "B.example")}) {
        EXPECT_EQ(answer.status, kLoginRefused);
        EXPECT_EQ(answer.text, "SSO Authorization failure. Failed to load SSO configuration");
    }
    // The peer was ready to answer for jdoe and was not asked by any of the four requests.
    EXPECT_EQ(environment->read("peer.log"), "");
}

}  // namespace
}  // namespace tarv::test
