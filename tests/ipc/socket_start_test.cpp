// Servers started on sockets: here, with the program connecting back, and on "another host" through the rexec peer
// and strovi, each case in a network of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "env/system/startup.h"
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/fixture.h"
#include "ipc/login_client.h"
#include "ipc/remote_info.h"
#include "ipc/server_start.h"
#include "ipc/socket_start.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "support/network.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

/// The port of the first socket that listens on loopback, by the kernel's table.
int listening_port() {
    // The kernel prints a heading as the first line, so one line is read and dropped before any
    // entry is parsed.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        // The format skips the entry's index and its remote end, and takes the local address, the
        // local port and the state, all in hexadecimal. State 0A is a listening socket. An entry
        // with `0100007F:1BEE` and state `0A` gives port 0x1BEE, which is 7150; lines that do not
        // yield all three values are passed over.
        unsigned address, port, state;
        if (std::sscanf(line.c_str(), " %*d: %8X:%4X %*8X:%*4X %X", &address, &port, &state) == 3 && state == 0x0A)
            return static_cast<int>(port);
    }
    // Zero means that nothing listens yet, which lets a caller poll until the result differs from
    // it.
    return 0;
}

// Gives each case an isolated network and a server table with four entries, one for each way in
// which a start can go. Because the network holds only what the case itself opens,
// `listening_port` can take the first listener that it finds.
class SocketStart : public IpcTest {
protected:
    void SetUp() override {
        // The isolation comes first, before any socket is opened. A fatal failure here keeps the
        // body of the case from running.
        ASSERT_TRUE(test::isolate_network());
        const std::string echo = test::build_path("test/echo_server");
        // A server that connects only once the file "stranger" is there, so that a stranger can connect first.
        environment.write("slow_echo", "#!/bin/sh\nwhile [ ! -e \"" + environment.path("stranger") +
                                           "\" ]; do sleep 0.01; done\nexec " + echo + " \"$@\"\n");
        ::chmod(environment.path("slow_echo").c_str(), 0700);
        // `echo` connects back at once, `slow` waits for the file "stranger" and then becomes the
        // echo server, `mute` runs and ends without connecting, and `far` names a program that
        // does not exist.
        environment.write("lib/ipc_info", "echo s " + echo + "\nslow s " + environment.path("slow_echo") +
                                              "\nmute s /bin/true\nfar s /no/such/program\n");
    }
};

TEST_F(SocketStart, StartsAProgramThatConnectsBack) {
    const StreamPair server = ipc_start_server("echo").value();
    // The mask keeps just the two flags, and comparing with both of them demands that both are
    // set, while other flags may have any value.
    EXPECT_EQ(ipc_connection_of(*server.input)->flags & (kIpcSocket | kIpcLocal), kIpcSocket | kIpcLocal);
    // This process started the server, so its id must appear in both places of the answer that the
    // pattern fills with `%d`. The last number is left open because the port is not known
    // beforehand.
    const int pid = ::getpid();
    EXPECT_THAT(ask(server, "arguments"),
                MatchesRegex(formatted(R"(echo\+\(tarv:%d/LSOCKET<.*>\) %d 289 127\.0\.0\.1 [0-9]+)", pid, pid)));
    // The text has to come back whole, although it is far too long for one packet. Comparing
    // inside `EXPECT_TRUE` keeps a mismatch from printing both strings.
    const std::string large(3'000'000, 'x');
    EXPECT_TRUE(ask(server, large) == large);
    // Only the child was told its process set.
    EXPECT_EQ(::getenv("PROCESS_SET_INFO"), nullptr);
}

// A thread connects to the listening socket before the real server does. The order is forced by
// the file "stranger": `slow_echo` loops until it exists, and the thread writes it only after its
// own attempt to connect.
TEST_F(SocketStart, TakesOnlyTheConnectionOfItsOwnProgram) {
    std::optional<platform::Descriptor> stranger;
    std::thread intruder([&] {
        int port = 0;
        // The start runs in the main thread at the same time, so the port is polled until the
        // socket listens.
        test::eventually([&] { return (port = listening_port()) != 0; });
        platform::Result<platform::Descriptor> socket =
            platform::connect_tcp({platform::kLoopbackAddress, static_cast<uint16_t>(port)});
        if (socket) stranger = std::move(*socket);
        // Written whether or not the connection succeeded, since the script would otherwise loop
        // on and the start would have no server to wait for.
        environment.write("stranger", "");
    });
    // The result stays an optional until the thread is joined. A `value()` that threw here, or an
    // assertion that returned, would destroy a joinable `std::thread` and end the whole test
    // program.
    const std::optional<StreamPair> server = ipc_start_server("slow");
    intruder.join();
    ASSERT_TRUE(server);
    ASSERT_TRUE(stranger);
    EXPECT_EQ(ask(*server, "hello"), "hello");
    char byte;
    // Zero bytes received means that the other side closed the stranger's connection.
    // `value_or(1)` turns a receive that fails into a mismatch, so an error does not pass for an
    // orderly end.
    EXPECT_EQ(platform::receive_some(stranger->number(), {&byte, 1}).value_or(1), 0u);
    EXPECT_THAT(environment.logs(), HasSubstr("does not hold was refused"));
}

// Two different failures: `mute` is started and ends without a connection, while `far` is turned
// down because its path cannot be executed. The log tells them apart.
TEST_F(SocketStart, FailsAtOnceForAProgramThatNeverConnects) {
    EXPECT_FALSE(ipc_start_server("mute"));
    EXPECT_FALSE(ipc_start_server("far"));
    EXPECT_THAT(environment.logs(), HasSubstr("stopped without connecting to its socket"));
    EXPECT_THAT(environment.logs(), HasSubstr("far path '/no/such/program' not executable"));
}

// Adds a rexec peer on port 512 that accepts user `tarv` with the password `secret`. Both "hosts"
// share this environment, so strovi looks servers up in the same table that the base class wrote.
class RemoteStart : public SocketStart {
protected:
    void SetUp() override {
        // The base goes first because the peer must open its port inside the isolated network, not
        // in the one of the machine.
        SocketStart::SetUp();
        rexec.emplace(test::system_python(),
                      std::vector<std::string>{test::peer_script("rexec_peer.py"), "512", "tarv", "secret",
                                               environment.path("rexec.log")},
                      environment.path("rexec.errors"));
        ASSERT_EQ(rexec->port(), 512);
    }

    // Writes the user's file with a single entry for localhost: host, environment root, encoded
    // password. The peer's password is fixed, so the argument decides whether the logon succeeds;
    // a case calls this before it starts a server.
    void use_password(const std::string& password) {
        environment.write("lib/user/r/rtarv", "# host and how\nlocalhost " + environment.root() + " " +
                                                  user_pwd_encode_plain(password).value() + "\n");
    }

    // Optional because the peer can be made only after the network and the environment are ready.
    // As a member of the derived class it is destroyed before anything that the base classes hold.
    std::optional<test::Peer> rexec;
};

TEST_F(RemoteStart, StartsTheServerThroughRexecAndStrovi) {
    use_password("secret");
    const StreamPair server = ipc_start_server("localhost!echo").value();
    // Compared with the local start, the answer says SOCKET in place of LSOCKET and has -1 where
    // the local one repeats the process id.
    EXPECT_THAT(ask(server, "arguments"),
                MatchesRegex(formatted(R"(echo\+\(tarv@.*:%d/SOCKET<.*>\) -1 545 [0-9]+ [0-9]+)", ::getpid())));
    EXPECT_EQ(ask(server, "hello"), "hello");
    // The peer's own log proves that the start took the road through rexec, with the user's name
    // and strovi's path inside this environment.
    EXPECT_THAT(environment.read("rexec.log"), HasSubstr("user tarv command " + environment.path("bin/strovi6.2")));
    EXPECT_EQ(ipc_peer_host(*server.input), "localhost");
}

TEST_F(RemoteStart, AWrongPasswordIsAFailedRemoteStart) {
    use_password("guess");
    EXPECT_FALSE(ipc_start_server("localhost!echo"));
    // The error class and the text belong to the last start, so they are read right after it.
    // "Permission denied." has to arrive in the error text as well as in the log.
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_EQ(ipc_connect_error_text(), "Permission denied.");
    EXPECT_THAT(environment.logs(), HasSubstr("Permission denied."));
    EXPECT_THAT(environment.logs(), HasSubstr("rexec failed on host 'localhost' port 512, username 'tarv'"));
}

TEST_F(RemoteStart, StroviRefusesAServerThatItsTableDoesNotName) {
    use_password("secret");
    // The password is right, so rexec succeeds and strovi runs; it then finds no `unknown` in the
    // table. That makes the class `bad_answer`, and not `remote_start` as with a wrong password.
    EXPECT_FALSE(ipc_start_server("localhost!unknown"));
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::bad_answer);
    EXPECT_THAT(environment.logs(), HasSubstr("received from strovi: 'Can't get server info for unknown"));
}

// The server path is state of the process and would reach later starts. Both results are therefore
// collected first, and the path is emptied before any expectation, above all before the
// `ASSERT_TRUE` that can leave the case early.
TEST_F(RemoteStart, AHopAlreadyOnThePathIsALoop) {
    use_password("secret");
    ipc_set_server_path("far!db,localhost!echo");
    const std::optional<StreamPair> looped = ipc_start_server("localhost!echo");
    // Saved at once, because the second start may set the class anew.
    const IpcErrorClass error_class = ipc_get_error_class();
    // The hop's text is contained in this path, but the element is `xlocalhost!echo`, a different
    // hop, so the start must go ahead.
    ipc_set_server_path("xlocalhost!echo");
    const std::optional<StreamPair> started = ipc_start_server("localhost!echo");
    ipc_set_server_path("");
    EXPECT_FALSE(looped);
    EXPECT_EQ(error_class, IpcErrorClass::unknown_server);
    EXPECT_THAT(environment.logs(), HasSubstr("Loop detected at path 'far!db,localhost!echo' server 'localhost!echo'"));
    ASSERT_TRUE(started);
    EXPECT_EQ(ask(*started, "hello"), "hello");
}

TEST_F(RemoteStart, AProxyTicketThatCannotBeHadStopsTheStartBeforeAnyLogon) {
    std::string error;
    // An empty optional tells that no ticket could be had, and `why` carries the reason that the
    // error text and the log must repeat.
    const ProxyTicketFunction no_ticket = [](std::string& why) {
        why = "no ticket-granting ticket";
        return std::optional<std::string>();
    };
    ASSERT_EQ(ipc_set_remote_info("localhost", nullptr, environment.root(), "tarv", nullptr, no_ticket,
                                  RemoteProtocol::rexec, false, error),
              0);
    const std::optional<StreamPair> server = ipc_start_server("localhost!echo");
    // These settings hold for the process and not just for this start, so they are taken back
    // before the expectations.
    ipc_clear_remote_info();
    EXPECT_FALSE(server);
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_EQ(bl_last_message(), "Failed to get a ProxyTicket; no ticket-granting ticket");
    EXPECT_EQ(ipc_connect_error_text(), "no ticket-granting ticket");
    EXPECT_THAT(environment.logs(), HasSubstr("Failed to get a ProxyTicket; no ticket-granting ticket"));
    // A logon shows up in the peer's log as a line with "user", as in the case of the successful
    // start. Its absence shows that the failure came before any logon.
    EXPECT_THAT(environment.read("rexec.log"), testing::Not(HasSubstr("user")));
}

TEST(RemoteInfo, ReadsTheLineForTheHost) {
    test::Environment environment;
    log_start_tool("test", kLogFile);
    const std::string password = user_pwd_encode_plain("pw").value();
    const std::string path = "rtarv";
    // Parses text directly, without a file. The path serves just as the name that messages use, as
    // in "rtarv file".
    const auto read = [&](const std::string& text, const std::string& host = "h") {
        return ipc_parse_remote_info(text, path, host);
    };

    // The first word after the host splits into protocol, port and environment: `SSPI:555!/env`
    // gives sspi, "555" and "/env". With SSPI these two entries are enough, and the password stays
    // empty; the same form with `TARV` is refused below.
    const auto sspi = read("h SSPI:555!/env\n").value();
    EXPECT_EQ(std::tie(sspi.protocol, sspi.port, sspi.environment, sspi.password),
              std::tuple(RemoteProtocol::sspi, "555", "/env", ""));
    EXPECT_FALSE(read("h TARV!/env\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("line 1, tag \"h\" - Unexpected number of entries (2)."));

    // A rejected line leaves nothing behind for the next one.
    const auto plain = read("h TARV:1!/a b c d e\n  H /env " + password + "\n").value();
    // The first line has port 1 but too many entries. The second matches although it says `H` for
    // host `h`, and its port must be empty, not the "1" of the rejected line.
    EXPECT_EQ(std::tie(plain.protocol, plain.port, plain.password), std::tuple(RemoteProtocol::rexec, "", "pw"));

    // `np` in the password's place selects sspi with port 512 and logs that this form is obsolete.
    const auto unified = read("h /env np\n").value();
    EXPECT_EQ(std::tie(unified.protocol, unified.port), std::tuple(RemoteProtocol::sspi, "512"));
    EXPECT_THAT(environment.logs(), HasSubstr("Unified Logon. This protocol is obsolete"));

    const auto account = read("h /env corp " + password + "\n").value();
    EXPECT_EQ(account.account, "corp\\tarv");
    // The third entry names the user himself, so there is nobody to switch to and both "yes" words
    // are ignored. For `ann` below both count, in either case of letters.
    const auto same_user = read("h /env tarv " + password + " yes yes\n").value();
    EXPECT_EQ(std::tie(same_user.set_user, same_user.inherit_logon), std::tuple(false, false));
    const auto other_user = read("h /env ann " + password + " yes YES\n").value();
    EXPECT_EQ(std::tie(other_user.os_user, other_user.set_user, other_user.inherit_logon),
              std::tuple("ann", true, true));

    EXPECT_FALSE(read("h /env maybe\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("line 1: Unexpected protocol 'maybe'."));
    EXPECT_FALSE(read("other /env " + password + "\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("Host 'h' not listed (or error in format line) in rtarv file."));
}

// Both versions have the same length and the same second of modification; only the nanoseconds
// differ, 100 against 200. A reader that compared just size and seconds would go on answering
// "/one".
TEST(RemoteInfo, TheFileIsReadAgainWhenRewrittenWithinTheSameSecond) {
    test::Environment environment;
    const std::string path = "lib/user/r/r" + user_record().name;
    const auto write_at = [&](const std::string& environment_root, long nanoseconds) {
        environment.write(path, "h " + environment_root + " np\n");
        // The first time is that of access, the second that of modification. Setting them
        // explicitly makes the case independent of how fast the two writes follow each other.
        const timespec times[2] = {{1700000000, 0}, {1700000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, environment.path(path).c_str(), times, 0), 0);
    };
    write_at("/one", 100);
    EXPECT_EQ(ipc_read_remote_info("h").value().environment, "/one");
    write_at("/two", 200);
    EXPECT_EQ(ipc_read_remote_info("h").value().environment, "/two");
}

TEST(RemoteInfo, SetSettingsAreCheckedAndHoldForEveryHost) {
    std::string error;
    // The port of ten digits is refused with -1, and the refused call must leave no settings
    // behind.
    EXPECT_EQ(ipc_set_remote_info("h", "1234567890", "/env", nullptr, nullptr, {}, RemoteProtocol::login, false, error),
              -1);
    EXPECT_EQ(error, "invalid port number");
    EXPECT_FALSE(ipc_has_remote_info());
    EXPECT_EQ(ipc_set_remote_info("h", "2000", "/env", "ann", nullptr, {}, RemoteProtocol::login, true, error), 0);
    EXPECT_TRUE(ipc_has_remote_info());
    // The question is about host "any", yet the answer is the stored host "h": once set, the
    // settings replace the lookup by host.
    const auto info = ipc_read_remote_info("any").value();
    EXPECT_EQ(std::tie(info.host, info.port, info.os_user, info.inherit_logon), std::tuple("h", "2000", "ann", true));
    ipc_clear_remote_info();
    EXPECT_FALSE(ipc_has_remote_info());
}

TEST(RemoteInfo, ADisplayServerClientTellsItsOwnHost) {
    test::Environment environment;
    DisplayLogon logon{"near", "2000", "/env", "ann", "TARV", "corp", user_pwd_encode_plain("pw").value()};
    // The source captures `logon` by reference, so the later changes of its protocol take effect
    // at the next read. It must be removed before `logon` goes out of scope.
    ipc_set_display_logon_source([&] { return std::optional(logon); });
    EXPECT_FALSE(ipc_read_remote_info("whatever"));  // not in display-server mode: the file, which is not there
    al_set_standalone_mode1();
    const auto login = ipc_read_remote_info("whatever").value();
    EXPECT_EQ(std::tie(login.host, login.port, login.protocol, login.password, login.account),
              std::tuple("near", "2000", RemoteProtocol::login, "pw", "corp\\ann"));
    logon.protocol = "sspi";  // the word must match exactly
    // The lower-case word is not recognised as SSPI, and the protocol falls back to rexec.
    EXPECT_EQ(ipc_read_remote_info("near").value().protocol, RemoteProtocol::rexec);
    logon.protocol = "SSPI";
    const auto sspi = ipc_read_remote_info("near").value();
    // The logon still holds a password and an account, but with SSPI neither is handed on.
    EXPECT_EQ(std::tie(sspi.protocol, sspi.password, sspi.account), std::tuple(RemoteProtocol::sspi, "", ""));
    ipc_set_display_logon_source({});
}

TEST(RemoteServer, RefusesHandlesThatAreNoNumbers) {
    test::Environment environment;
    // Four bad pairs: a word, a missing write handle, a negative number, and one number used for
    // both directions.
    for (const std::vector<std::string>& handles :
         {std::vector<std::string>{"x", "4"}, {"4"}, {"4", "-2"}, {"40", "40"}}) {
        // The handles follow the two leading arguments, the second of which carries the flags of a
        // remote socket server. The program runs as a process of its own, so its refusal is seen
        // as exit status 1.
        std::vector<std::string> arguments = {"1", std::to_string(kIpcSocket | kIpcRemote)};
        arguments.insert(arguments.end(), handles.begin(), handles.end());
        const auto result =
            test::run_program({.program = test::build_path("test/echo_server"), .arguments = arguments});
        EXPECT_EQ(result.status, 1) << handles[0];
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid inherited socket handles (read 'x', write '4')"));
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid inherited socket handles (read '4', write '')"));
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid inherited socket handles (read '40', write '40')"));
}

// Elements are separated by commas and compared whole. In `xab!srv` the hop fails at its left edge
// and in `ab!srvx` at its right edge, while as the last element of `a!srv,ab!srv` it is found.
TEST(ServerPath, AHopCountsOnlyAsAWholeElement) {
    EXPECT_TRUE(ipc_path_has_hop("a!srv,ab!srv", "ab!srv"));
    EXPECT_FALSE(ipc_path_has_hop("xab!srv", "ab!srv"));
    EXPECT_FALSE(ipc_path_has_hop("ab!srvx,y", "ab!srv"));
    EXPECT_FALSE(ipc_path_has_hop("", "ab!srv"));
}

}  // namespace
}  // namespace tarv
