// The TCP operations under the socket layer, each case in a network of its own.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <atomic>
#include <cerrno>

#include <sys/socket.h>

#include <thread>

#include "ipc/fixture.h"
#include "ipc/rexec.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "platform/clock.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "support/failing_system_calls.h"
#include "support/network.h"

// The waits of this program fail as often as asked, with the error asked for; then they are the C library's.
std::atomic<int> failing_waits{0};
std::atomic<int> wait_error{0};

extern "C" int ppoll(struct pollfd* watched, nfds_t count, const struct timespec* limit, const sigset_t* mask) {
    if (failing_waits > 0) {
        --failing_waits;
        errno = wait_error;
        return -1;
    }
    using Wait = int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    static const auto real = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "ppoll"));
    return real(watched, count, limit, mask);
}

namespace tarv {
namespace {

using testing::HasSubstr;

class SockClient : public IpcTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        platform::Result<platform::Descriptor> made = platform::listen_tcp({platform::kLoopbackAddress, 7100}, 1);
        ASSERT_TRUE(made);
        listener = std::move(*made);
    }

    platform::Descriptor listener;
};

TEST_F(SockClient, ANegativePortNeedsNoService) {
    std::string host = "localhost";
    platform::Descriptor socket = ConnectSocket(host, "no-such-service", -7100, kSockNoDelay, kNoTimeout);
    ASSERT_TRUE(socket);
    EXPECT_EQ(sock_peer_address(socket.number()), 9);
    EXPECT_EQ(sock_peer_address_text(), "127.0.0.1");

    EXPECT_FALSE(ConnectSocket(host, "no-such-service", 0, 0, kNoTimeout));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown service \"no-such-service\" and port not specified"));
    EXPECT_EQ(sock_get_service_port("exec").value_or(0), 512);
}

TEST_F(SockClient, APortThatNoPortNumberCanBeIsRefused) {
    for (const int port : {-2147483647 - 1, -65536, 65536, 2147483647}) {
        errno = 0;
        EXPECT_FALSE(sock_choose_port(nullptr, port)) << port;
        EXPECT_EQ(errno, EINVAL) << port;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Port 2147483648 out of range"));
    EXPECT_EQ(sock_choose_port(nullptr, -65535).value_or(0), 65535);
}

TEST_F(SockClient, ATimedOutSendShutsTheSocketDownAndLeavesItToTheCaller) {
    std::string host = "127.0.0.1";
    platform::Descriptor socket = ConnectSocket(host, nullptr, 7100, 0, kNoTimeout);
    ASSERT_TRUE(socket);
    // Nobody reads at the other end, so the buffers fill and the send waits.
    const std::string block(1 << 20, 'x');
    bool timed_out = false;
    int64_t sent = 0;
    for (int i = 0; i < 64 && sent >= 0; ++i) sent = SockSend(socket.number(), block, 1, timed_out);
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(timed_out);
    EXPECT_THAT(environment.logs(), HasSubstr("SockSend: timeout after 1 seconds."));
    // Still the caller's to close: the descriptor is open, and the connection is over.
    EXPECT_TRUE(platform::pending_error(socket.number()));
    EXPECT_EQ(SockSend(socket.number(), "more", kNoTimeout, timed_out), -1);
    EXPECT_EQ(sock_close(socket), 0);
}

// A test listens on loopback only: the address is what narrows the listener, any address when none is given.
TEST_F(SockClient, AListenerOnAFreePortServesTheAddressItIsGiven) {
    std::string host_name;
    int port = 0;
    platform::Descriptor listening = sock_listen_any_port(host_name, port, platform::kLoopbackAddress);
    ASSERT_TRUE(listening);
    EXPECT_FALSE(host_name.empty());
    const platform::Result<platform::SocketAddress> local = platform::local_address_of(listening.number());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->address, platform::kLoopbackAddress);
    EXPECT_EQ(local->port, port);
    EXPECT_TRUE(platform::connect_tcp({platform::kLoopbackAddress, static_cast<uint16_t>(port)}));
}

TEST_F(SockClient, AShutdownThatFailsSaysSo) {
    std::string host = "127.0.0.1";
    platform::Descriptor socket = ConnectSocket(host, nullptr, 7100, 0, kNoTimeout);
    ASSERT_TRUE(socket);
    EXPECT_EQ(sock_shutdown(socket.number()), 0);
    errno = 0;
    EXPECT_EQ(sock_shutdown(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(sock_shutdown(0), -1);  // standard input is no socket
    EXPECT_EQ(errno, ENOTSOCK);
}

TEST_F(SockClient, ReceivesWhatComesOrAllWithinTheTimeOut) {
    std::string host = "127.0.0.1";
    platform::Descriptor socket = ConnectSocket(host, nullptr, 7100, 0, 2);
    ASSERT_TRUE(socket);
    platform::SocketAddress peer;
    platform::Result<platform::Descriptor> other = platform::accept_tcp(listener.number(), peer);
    ASSERT_TRUE(other);

    char buffer[8];
    bool timed_out = false;
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), -1);
    EXPECT_TRUE(timed_out);
    ASSERT_TRUE(platform::send_all(other->number(), "abc"));
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), 3);
    ASSERT_TRUE(platform::send_all(other->number(), "defgh"));
    ASSERT_TRUE(platform::send_all(other->number(), "ijk"));
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, kNoTimeout, timed_out, true), 8);
    EXPECT_EQ(std::string(buffer, 8), "defghijk");
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 0}, 1, timed_out, true), 0);
    ASSERT_TRUE(other->close());
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), -1);
    EXPECT_FALSE(timed_out);
}

TEST_F(SockClient, AWaitInterruptedOrTemporarilyRefusedIsTriedAgainFiveTimes) {
    std::string host = "127.0.0.1";
    platform::Descriptor socket = ConnectSocket(host, nullptr, 7100, 0, 2);
    ASSERT_TRUE(socket);
    platform::SocketAddress peer;
    platform::Result<platform::Descriptor> other = platform::accept_tcp(listener.number(), peer);
    ASSERT_TRUE(other);
    char buffer[8];
    bool timed_out = false;
    for (const int error : {EINTR, EAGAIN}) {
        SCOPED_TRACE(error);
        ASSERT_TRUE(platform::send_all(other->number(), "abc"));
        wait_error = error;
        failing_waits = 5;
        EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), 3);
        failing_waits = 6;
        errno = 0;
        EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), -1);
        EXPECT_EQ(errno, error);
        EXPECT_FALSE(timed_out);
        failing_waits = 0;
    }
    // Any other failure is not tried again.
    wait_error = ENOMEM;
    failing_waits = 1;
    EXPECT_EQ(SockRecv(socket.number(), {buffer, 8}, 1, timed_out, false), -1);
    EXPECT_EQ(errno, ENOMEM);
    failing_waits = 0;
}

TEST_F(SockClient, ARefusedConnectionIsTriedAgainWhenAsked) {
    // Pauses are skipped in tests, so the twelve attempts take no time.
    std::string host = "127.0.0.1";
    EXPECT_FALSE(ConnectSocket(host, nullptr, 7101, 0, kNoTimeout));
    EXPECT_EQ(errno, ECONNREFUSED);
    const std::chrono::nanoseconds before = platform::monotonic_time();
    EXPECT_FALSE(ConnectSocket(host, nullptr, 7101, kSockRetryRefused, kNoTimeout));
    EXPECT_EQ(errno, ECONNREFUSED);
    // Twelve attempts with the pause of a second between each two, which the clock counts though it was skipped.
    const std::chrono::nanoseconds spent = platform::monotonic_time() - before;
    EXPECT_GE(spent, std::chrono::seconds(11));
    EXPECT_LT(spent, std::chrono::seconds(12));
    // A dotted address has no official name; a name is replaced by its own, up to its first dot.
    EXPECT_TRUE(ConnectSocket(host, nullptr, 7100, kSockRetryRefused | kSockOfficialName, kNoTimeout));
    EXPECT_EQ(host, "127.0.0.1");
    host = "localhost";
    EXPECT_TRUE(ConnectSocket(host, nullptr, 7100, kSockRetryRefused | kSockOfficialName, kNoTimeout));
    EXPECT_EQ(host, "localhost");
}

TEST_F(SockClient, ARexecFieldThatDoesNotGoOutIsSeenInTheAnswer) {
    // The service answers with a refusal as soon as the first byte has come; it calls the C library itself, so that
    // only the client's calls are counted.
    std::thread service([this] {
        const int accepted = ::accept(listener.number(), nullptr, nullptr);
        char first = 0;
        (void)::recv(accepted, &first, 1, 0);
        (void)::send(accepted, "\1no entry\n", 10, MSG_NOSIGNAL);
        ::shutdown(accepted, SHUT_WR);
        char rest[256];
        while (::recv(accepted, rest, sizeof rest, 0) > 0) {
        }
        ::close(accepted);
    });
    int user_send = 0;
    {
        test::FailingSystemCalls counting(0);
        std::string host = "127.0.0.1";
        ipc_set_error_class(IpcErrorClass::none);
        EXPECT_FALSE(rexec_start(host, network_order(7100), "user", "password", "command"));
        const std::vector<std::string> names = counting.names();
        int sends = 0;
        for (size_t i = 0; i < names.size() && user_send == 0; ++i) {
            if (names[i] == "send" && ++sends == 2) user_send = static_cast<int>(i) + 1;
        }
    }
    service.join();
    ASSERT_GT(user_send, 0);
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);

    // The user's field is lost on the way: the rest still goes, and the service's answer decides.
    std::thread again([this] {
        const int accepted = ::accept(listener.number(), nullptr, nullptr);
        char first = 0;
        (void)::recv(accepted, &first, 1, 0);
        (void)::send(accepted, "\1no entry\n", 10, MSG_NOSIGNAL);
        ::shutdown(accepted, SHUT_WR);
        char rest[256];
        while (::recv(accepted, rest, sizeof rest, 0) > 0) {
        }
        ::close(accepted);
    });
    {
        test::FailingSystemCalls failing(user_send, EPIPE);
        std::string host = "127.0.0.1";
        ipc_set_error_class(IpcErrorClass::none);
        EXPECT_FALSE(rexec_start(host, network_order(7100), "user", "password", "command"));
        EXPECT_EQ(failing.failed_call(), "send");
    }
    again.join();
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("send() failed")));
    EXPECT_THAT(environment.logs(), HasSubstr("no entry"));
}

}  // namespace
}  // namespace tarv
