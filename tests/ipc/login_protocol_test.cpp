// The login daemon's wire, both sides, over socket pairs: what one side writes the other reads, and what does not fit
// is refused whole.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "env/system/startup.h"
#include "ipc/fixture.h"
#include "ipc/login_client.h"
#include "ipc/login_reply.h"
#include "ipc/login_request.h"
#include "ipc/server_start.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "support/network.h"

namespace tarv {
namespace {

struct Pair {
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~Pair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void send(std::string_view bytes) const { ASSERT_TRUE(platform::send_all(ends[0], bytes)); }
    /// All that the other side wrote, after it is done.
    std::string sent() const {
        ::shutdown(ends[1], SHUT_WR);
        std::string bytes;
        char piece[512];
        for (ssize_t count; (count = ::read(ends[0], piece, sizeof piece)) > 0;) bytes.append(piece, count);
        return bytes;
    }
    bl_connection reader() const {
        bl_connection connection;
        connection.socket = ends[1];
        return connection;
    }
    int ends[2];
};

class LoginWire : public IpcTest {};

TEST_F(LoginWire, RepliesTakeTheFormOfTheirProtocol) {
    using namespace std::string_literals;
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::login, 3, "abc"), "\0\1\0\6\0\3abc\0"s);
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::rexec, 7, std::nullopt), "\0"s);
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::rexec, 7, "no"), "\1no\n\0"s);
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::sspi, 7, "no"), "\0\0\0\3no\0"s);
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::none, 7, "no"), "");
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::service_requests, 7, "no"), "");
    const std::string cut = logind_reply_bytes(LoginProtocolId::login, 7, std::string(3000, 'x'));
    EXPECT_EQ(cut.size(), 6 + kMaxReplyText + 1);
    EXPECT_EQ(logind_reply_bytes(LoginProtocolId::rexec, 7, std::string(600, 'x')),
              "\1" + std::string(509, 'x') + "\n\0"s);
}

TEST_F(LoginWire, TheDaemonReadsWhatTheClientSends) {
    struct Case {
        int16_t version;
        int16_t action;
        std::string fifth, sixth;
    };
    for (const Case& c : {Case{1, 1, "/env/bin/strovi -d", ""}, Case{2, 3, "A", "/env"}}) {
        Pair pair;
        bl_connection client;
        client.socket = pair.ends[0];
        const int sent = c.version == 1
                             ? bl_send_login_request(client, "remote", "pass word", c.action, c.fifth)
                             : bl_send_login_request_v2(client, "remote", "pass word", c.action, c.fifth, c.sixth);
        ASSERT_EQ(sent, 0);
        bl_connection daemon = pair.reader();
        std::string name;
        ASSERT_EQ(bl_recv_string(daemon, name, 16), 0);
        EXPECT_EQ(name, "TarVLogin");
        TarvLoginRequest request;
        ASSERT_EQ(bl_recv_login_request(daemon, request, {.look_up_peer = false}), 0);
        EXPECT_EQ(request.version, c.version);
        EXPECT_EQ(request.crypt_method, 3);
        EXPECT_EQ(request.user, "remote");
        EXPECT_EQ(request.password, "pass word");
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(c.version == 1 ? request.command : request.host, c.fifth);
        EXPECT_EQ(c.version == 1 ? request.client_version : request.directory, c.version == 1 ? "6.2" : c.sixth);
    }
}

TEST_F(LoginWire, TextsLongerThanTheirRoomAreRefusedWhole) {
    Pair pair;
    pair.send(std::string(300, 'u') + '\0' + "next" + '\0');
    bl_connection reader = pair.reader();
    std::string text;
    EXPECT_EQ(bl_recv_string(reader, text, 257), -1);
    EXPECT_EQ(reader.unread, 0);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("String exceeds 257 bytes"));
    // A text that fits exactly, with its NUL.
    Pair fits;
    fits.send(std::string(256, 'u') + '\0');
    bl_connection exact = fits.reader();
    EXPECT_EQ(bl_recv_string(exact, text, 257), 0);
    EXPECT_EQ(text.size(), 256u);
}

TEST_F(LoginWire, AReplyThatArrivesByteByByteIsWhole) {
    Pair pair;
    const std::string block = login_reply_block(3, "Authorization failure") + "strovi oke";
    std::thread writer([&] {
        for (char byte : block) {
            ASSERT_TRUE(platform::send_all(pair.ends[0], {&byte, 1}));
            std::this_thread::yield();
        }
    });
    bl_connection reader = pair.reader();
    int16_t version = 0, status = 0;
    std::string text;
    ASSERT_EQ(bl_recv_short(reader, version), 0);
    ASSERT_EQ(bl_recv_reply(reader, status, text, 256, version), 0);
    writer.join();
    EXPECT_EQ(std::tie(status, text), std::tuple(int16_t{3}, std::string("Authorization failure")));
    // Nothing behind the reply was taken from the socket.
    EXPECT_EQ(reader.unread, 0);
    char rest[16];
    EXPECT_EQ(::read(pair.ends[1], rest, sizeof rest), 10);
}

TEST_F(LoginWire, AReceiveWithATimeOutFailsWhenNothingComesOrThePeerIsGone) {
    Pair pair;
    bl_connection reader = pair.reader();
    reader.timeout = 1;
    int16_t value = 0;
    ipc_set_error_class(IpcErrorClass::none);
    EXPECT_EQ(bl_recv_short(reader, value), -1);
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::unknown_host);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Failed to recieve data, operation timed out (error=0)"));
    // One byte of the short came, then the peer went: what came is dropped with the failure.
    pair.send(std::string(1, '\1'));
    ::shutdown(pair.ends[0], SHUT_WR);
    EXPECT_EQ(bl_recv_short(reader, value), -1);
    EXPECT_EQ(reader.unread, 0);
    EXPECT_THAT(environment.logs(), testing::AllOf(testing::HasSubstr("SockRecv: recv failed (error 0)"),
                                                   testing::HasSubstr("Failed to recieve data, no timeout (error=0)")));
}

TEST_F(LoginWire, AReplyOfAnotherVersionIsSkippedAndFails) {
    Pair pair;
    std::string block = login_reply_block(0, "hello");
    block[1] = 2;
    pair.send(block + "after");
    bl_connection reader = pair.reader();
    int16_t version = 0, status = 0;
    std::string text;
    ASSERT_EQ(bl_recv_short(reader, version), 0);
    EXPECT_EQ(bl_recv_reply(reader, status, text, 256, version), -1);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Protocol mismatch (client expects: 1, daemon sends 2)"));
    char rest[8] = {};
    ASSERT_EQ(bl_recv_raw(reader, {rest, 5}), 0);
    EXPECT_EQ(std::string(rest), "after");
}

TEST_F(LoginWire, TheCryptMethodsDecipherWhatTheyEncipher) {
    for (int method : {1, 3, 4}) {
        const bl_crypt_method* row = GetCryptMethod(method);
        ASSERT_TRUE(row);
        const std::string secret = row->encrypt("pass word", 2048).value();
        EXPECT_EQ(bl_decrypt_with_method(secret, 257, method), "pass word") << method;
    }
    EXPECT_FALSE(GetCryptMethod(2));
    EXPECT_FALSE(bl_decrypt_with_method("x", 257, 2));
    // The empty user of a ticket check is enciphered too.
    EXPECT_FALSE(bl_encrypt_default("").value().empty());
}

TEST_F(LoginWire, TheClientFailsLocallyWithStatusSevenAndKeepsTheMessage) {
    ASSERT_TRUE(test::isolate_network());
    int16_t status = 0;
    std::string message;
    EXPECT_EQ(tarvlogin("127.0.0.1", 7150, "remote", "secret", kLoginSsoCheck, "/env", status, message, 256), -1);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(message, "Could not setup socket connection to port: 7150");
    EXPECT_EQ(bl_last_message(), message);
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::unknown_host);

    status = 0;
    EXPECT_EQ(tarvlogin_v1("127.0.0.1", 7150, "remote", "secret", 2, "", status, message, 8), -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(message, "Illegal");  // cut to its room
}

TEST_F(LoginWire, ADaemonOfAnotherReplyVersionFailsTheClientLocally) {
    ASSERT_TRUE(test::isolate_network());
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7150}, 1);
    ASSERT_TRUE(listener);
    std::thread daemon([&] {
        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> accepted = platform::accept_tcp(listener->number(), peer);
        if (!accepted) return;
        std::string block = login_reply_block(0, "");
        block[1] = 2;
        (void)platform::send_all(accepted->number(), block);
        char rest[512];
        while (::read(accepted->number(), rest, sizeof rest) > 0) {
        }
    });
    int16_t status = 0;
    std::string message;
    EXPECT_EQ(tarvlogin_v1("127.0.0.1", 7150, "remote", "secret", kLoginVerify, "", status, message, 256), -1);
    daemon.join();
    EXPECT_EQ(status, 7);
    EXPECT_EQ(message, "Could not recv response block");
    EXPECT_EQ(bl_last_message(), message);
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::unknown_host);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Protocol mismatch (client expects: 1, daemon sends 2)"));
}

TEST_F(LoginWire, ThePortComesFromTheCallerTheConfigurationOrTheDefault) {
    EXPECT_EQ(bl_daemon_port(LoginProtocolId::login, 2000), 2000);
    EXPECT_EQ(bl_default_port(LoginProtocolId::sspi), 7150);
    EXPECT_EQ(bl_default_port(LoginProtocolId::service_requests), 7250);
    EXPECT_EQ(bl_default_port(LoginProtocolId::rexec), 512);
    EXPECT_STREQ(bl_service_name(LoginProtocolId::service_requests), "TarvASM");
    // The environment's pindro answers from the registry: 512 while rexec is on, which is the default.
    EXPECT_EQ(bl_daemon_port(LoginProtocolId::login, 0), 512);
    // Without the library: the default.
    std::filesystem::remove(environment.path("shlib"));
    EXPECT_EQ(bl_daemon_port(LoginProtocolId::login, 0), 7150);
}

TEST_F(LoginWire, ADisplayServerClientsRuntimeDoesNotAskTheConfiguration) {
    ASSERT_EQ(bl_daemon_port(LoginProtocolId::login, 0), 512);
    al_set_standalone_mode1();
    EXPECT_EQ(bl_daemon_port(LoginProtocolId::login, 0), 7150);
}

}  // namespace
}  // namespace tarv
