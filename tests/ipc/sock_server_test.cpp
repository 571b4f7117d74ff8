// Listening servers and socket objects in the wait, in both of its modes, each case in a network of its own.
#include <gmock/gmock.h>

#include <functional>

#include "ipc/fixture.h"
#include "ipc/sock_server.h"
#include "ipc/wait.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "support/network.h"
#include "support/programs.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// Each case takes a bool: false waits in this process's ordinary mode, true in select mode. The
// body is the same for both, so whatever a case expects has to hold in either.
class SockServer : public IpcTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(test::isolate_network()); }

    /// Runs the case in the mode of its parameter. Select mode stays for the rest of a process, so a case in it has a
    /// process of its own, and the cases after it still wait as they would.
    void in_mode(const std::function<void()>& body) const {
        // The ordinary mode runs in the test's own process. For select mode the switch comes
        // before the body, so that everything the body registers is registered in that mode.
        if (!GetParam()) return body();
        test::in_own_process([&] {
            EnableSelect();
            body();
        });
    }
};

TEST_P(SockServer, ReportsEachConnectionOnceAndAcceptsIt) {
    in_mode([&] {
        // A negative port is used by its absolute value and the unknown service name does not
        // matter: -7200 listens on 7200, where the client below connects.
        std::unique_ptr<ipc_socket> server = sock_server_create("no-such-service", -7200);
        ASSERT_TRUE(server);
        int reported = 0;
        platform::Descriptor accepted;
        // The callback takes its own read interest away before it accepts. The later connection
        // therefore finds no registration, and the count stays at 1.
        ASSERT_TRUE(sock_server_register(*server, [&] {
            ++reported;
            sock_server_unregister(*server, kSockRead);
            accepted = IpcSockAccept(*server);
        }));
        platform::Result<platform::Descriptor> client = platform::connect_tcp({platform::kLoopbackAddress, 7200});
        ASSERT_TRUE(client);
        EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        EXPECT_EQ(reported, 1);
        EXPECT_TRUE(accepted);
        // Nothing waits, and nothing is reported without a registration.
        EXPECT_FALSE(IpcSockAccept(*server));
        // Error 11 is EAGAIN on Linux: with no connection queued, the accept returns at once with
        // an empty descriptor instead of blocking.
        EXPECT_THAT(environment.logs(), HasSubstr("accept() failed: error 11"));
        // The kernel completes this connection from the listener's queue without an accept, so
        // there is something to report, yet the callback must stay silent.
        EXPECT_TRUE(platform::connect_tcp({platform::kLoopbackAddress, 7200}));
        IpcWaitForInput(100'000);
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(sock_server_close(std::move(server)), 0);
    });
}

TEST_P(SockServer, ChoosesThePortByServiceOrNumber) {
    in_mode([&] {
        int port = 0;
        EXPECT_FALSE(sock_server_listen("no-such-service", port));
        EXPECT_THAT(environment.logs(), HasSubstr("Unknown service \"no-such-service\" and port not specified"));
        port = 7201;
        // The name is still unknown, but a positive port now stands in for it, where 0 above left
        // nothing to listen on.
        const platform::Descriptor first = sock_server_listen("no-such-service", port);
        EXPECT_TRUE(first);
        // The first listener has to stay open here: it holds port 7201, so the second bind fails
        // with 98, EADDRINUSE on Linux.
        EXPECT_FALSE(sock_server_listen(nullptr, port));
        EXPECT_THAT(environment.logs(), HasSubstr("TCP bind() to port 7201 failed, error 98"));
    });
}

TEST_P(SockServer, AnObjectHearsOfItsConnectAndOfItsData) {
    in_mode([&] {
        platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7202}, 1);
        ASSERT_TRUE(listener);
        platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
        // A non-blocking socket lets the connect start without waiting for its end, which the
        // object then hears of as the socket becoming writable.
        ASSERT_TRUE(socket && platform::set_blocking(socket->number(), false));
        (void)platform::start_connect(socket->number(), {platform::kLoopbackAddress, 7202});
        std::unique_ptr<ipc_socket> object = sock_object_create(std::move(*socket));

        std::string heard;
        // Only the write interest is registered, so the read callback may be empty. A connected
        // socket stays writable, so without the unregistering the later waits would add "connected
        // " again.
        ASSERT_TRUE(sock_object_register(*object, kSockWrite, {}, [&] {
            heard += "connected ";
            sock_server_unregister(*object, kSockWrite);
        }));
        EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        EXPECT_EQ(heard, "connected ");

        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> other = platform::accept_tcp(listener->number(), peer);
        ASSERT_TRUE(other);
        ASSERT_TRUE(sock_object_register(*object, kSockRead,
                                         [&] {
                                             heard += "data";
                                             sock_server_unregister(*object, kSockRead);
                                         },
                                         {}));
        // The peer has sent nothing yet and the write interest is gone, so this wait must leave
        // the text as it was.
        IpcWaitForInput(100'000);
        EXPECT_EQ(heard, "connected ");
        ASSERT_TRUE(platform::send_all(other->number(), "x"));
        EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        EXPECT_EQ(heard, "connected data");
        sock_object_free(std::move(object));
    });
}

TEST_P(SockServer, AnInterestTakenAwayIsNoLongerReported) {
    in_mode([&] {
        platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7203}, 1);
        ASSERT_TRUE(listener);
        platform::Result<platform::Descriptor> socket = platform::connect_tcp({platform::kLoopbackAddress, 7203});
        ASSERT_TRUE(socket);
        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> other = platform::accept_tcp(listener->number(), peer);
        ASSERT_TRUE(other);
        // The byte is never received in this case, so the socket stays readable throughout, and a
        // silent read callback can only come from the missing interest.
        ASSERT_TRUE(platform::send_all(other->number(), "x"));
        std::unique_ptr<ipc_socket> object = sock_object_create(std::move(*socket));

        int reads = 0;
        int writes = 0;
        ASSERT_TRUE(sock_object_register(
            *object, kSockRead | kSockWrite, [&] { ++reads; }, [&] { ++writes; }));
        sock_server_unregister(*object, kSockRead);
        // Readable and writable: only the interest that is left is served.
        EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        EXPECT_EQ(reads, 0);
        // This write callback keeps its interest, so one wait may call it more than once; hence at
        // least 1, not exactly 1.
        EXPECT_GE(writes, 1);

        // Registering again brings the read interest back and replaces the write callback with one
        // that removes its own interest when first called.
        ASSERT_TRUE(sock_object_register(
            *object, kSockRead | kSockWrite, [&] { ++reads; }, [&] { sock_server_unregister(*object, kSockWrite); }));
        EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        // The first wait may serve the write alone. That takes the write interest away, so a
        // second wait has only the unread byte to report.
        if (reads == 0) {
            EXPECT_GT(IpcWaitForInput(1'000'000), 0);
        }
        EXPECT_GE(reads, 1);
        sock_server_unregister(*object, kSockRead);
        reads = 0;
        writes = 0;
        // The socket is still readable and writable, but with both interests gone the wait runs
        // out and returns 0.
        EXPECT_EQ(IpcWaitForInput(100'000), 0);
        EXPECT_EQ(reads + writes, 0);
        sock_object_free(std::move(object));
    });
}

TEST_F(IpcTest, AnObjectThatTheFullTableRefusesInSelectModeTakesNoEntryAndTheProcessGoesOn) {
    // The full table and select mode stay behind in the child. Its exit status tells which step
    // went wrong, and 0 means that all held.
    test::ForkedProcess process([] {
        EnableSelect();
        // One entry is left: the read interest would take it, and the write interest find none.
        for (int descriptor = 1000; descriptor < 1255; ++descriptor) IpcAddInputFd(descriptor, nullptr);
        platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
        if (!socket) return 3;
        std::unique_ptr<ipc_socket> object = sock_object_create(std::move(*socket));
        // Two interests need two entries and one is free, so the registration must fail as a
        // whole; success ends the child with 2.
        if (sock_object_register(
                *object, kSockRead | kSockWrite, [] {}, [] {}, WhenFull::refuse))
            return 2;
        // The last entry must be free again. Had the refused registration kept it for the read
        // interest, this new descriptor would find no room and the status would be 4.
        return IpcAddInputFd(2000, nullptr, WhenFull::refuse) ? 0 : 4;
    });
    EXPECT_EQ(process.wait(), 0);
}

TEST(SockSelectReady, WaitsForItsDirectionAndReportsEachInterval) {
    ASSERT_TRUE(test::isolate_network());
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7204}, 1);
    ASSERT_TRUE(listener);
    platform::Result<platform::Descriptor> socket = platform::connect_tcp({platform::kLoopbackAddress, 7204});
    ASSERT_TRUE(socket);
    std::vector<int32_t> reports;
    // The connection waits unaccepted in the listener's queue, which is enough for the socket to
    // be writable while nothing arrives to read.
    SelectWait wait{.socket = socket->number(),
                    .mode = kSelectWrite,
                    .interval_us = 10'000,
                    .progress =
                        [&](int32_t count) {
                            reports.push_back(count);
                            // True goes on waiting, false gives up: the sizes after each report
                            // are 1, 2 and 3, so the third report ends the wait with 0.
                            return reports.size() < 3;
                        },
                    .count = 42};
    // Writable at once; nothing to read, so every interval is reported until the report gives up.
    EXPECT_EQ(sock_select_ready(wait), 1);
    EXPECT_TRUE(reports.empty());
    wait.mode = kSelectRead;
    EXPECT_EQ(sock_select_ready(wait), 0);
    EXPECT_EQ(reports, (std::vector<int32_t>{42, 42, 42}));
    EXPECT_TRUE(wait.error_text.empty());
    // Without a mode, or without a report, there is no wait.
    wait.mode = kSelectNone;
    EXPECT_EQ(sock_select_ready(wait), 1);
    wait.mode = kSelectRead;
    wait.progress = nullptr;
    // Nothing has come to read, so 1 here means only that no wait took place, not that data is
    // there.
    EXPECT_EQ(sock_select_ready(wait), 1);
}

// The parameter becomes the last part of each test's name, so a failure shows which mode it
// happened in.
INSTANTIATE_TEST_SUITE_P(Modes, SockServer, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Select" : "Wait"; });

}  // namespace
}  // namespace tarv
