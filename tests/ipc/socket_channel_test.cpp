#include "ipc/socket_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ipc/connection.h"
#include "ipc/fixture.h"
#include "platform/descriptor.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "support/failing_system_calls.h"

namespace tarv {
namespace {

struct SocketPair {
    platform::Descriptor ours, theirs;
};

SocketPair socket_pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    return {platform::Descriptor(ends[0]), platform::Descriptor(ends[1])};
}

/// Pipe ends of this process that a program it starts would inherit.
int inheritable_pipe_ends() {
    int count = 0;
    DIR* directory = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(directory)) {
        const int number = std::atoi(entry->d_name);
        struct stat status {};
        if (entry->d_name[0] == '.' || number == ::dirfd(directory) || ::fstat(number, &status) != 0) continue;
        if (S_ISFIFO(status.st_mode) && !(::fcntl(number, F_GETFD) & FD_CLOEXEC)) ++count;
    }
    ::closedir(directory);
    return count;
}

/// Whether some descriptor, in any process, still writes to the pipe whose read end this is: its last writer gone,
/// a read gives the end at once.
bool has_writer(const platform::Descriptor& read_end) {
    EXPECT_TRUE(platform::make_nonblocking(read_end.number()));
    char byte;
    return ::read(read_end.number(), &byte, 1) < 0 && errno == EAGAIN;
}

/// The started program's side: the client's offer may be its first input, and only that.
class TakingChannel : public IpcTest {
protected:
    void SetUp() override {
        platform::ignore_broken_pipes();
        channel.take_pipes_when_offered();
    }

    const int inherited_ = inheritable_pipe_ends();  // such as the ends that our own output goes to

    std::string read(size_t length = 16) {
        std::string bytes(length, '\0');
        const int64_t count = channel.read(bytes.data(), bytes.size());
        return count < 0 ? "failed" : bytes.substr(0, count);
    }

    SocketPair sockets = socket_pair();
    SocketChannel channel{kIpcServer | kIpcLocal | kIpcPipe, std::move(sockets.theirs)};
};

TEST_F(TakingChannel, AnOfferFirstMovesBothWaysToPipesThatNoStartedProgramInherits) {
    platform::Pipe requests = std::move(*platform::make_pipe());
    platform::Pipe answers = std::move(*platform::make_pipe());
    const int offered[] = {requests.read_end.number(), answers.write_end.number()};
    ASSERT_TRUE(platform::send_descriptors(sockets.ours.number(), offered));
    requests.read_end = {};
    answers.write_end = {};
    const int number = channel.descriptor();

    ASSERT_TRUE(platform::write_all(requests.write_end.number(), "request"));
    EXPECT_EQ(read(), "request");
    EXPECT_EQ(channel.descriptor(), number);
    ASSERT_EQ(channel.write("answer", 6), 6);
    std::string answer(6, '\0');
    EXPECT_EQ(*platform::read_some(answers.read_end.number(), answer), 6u);
    EXPECT_EQ(answer, "answer");
    EXPECT_EQ(inheritable_pipe_ends(), inherited_);

    // Descriptors that come later are not taken: the socket is gone, and its end is not the conversation's.
    sockets.ours = {};
    ASSERT_TRUE(platform::write_all(requests.write_end.number(), "more"));
    EXPECT_EQ(read(), "more");
    channel.close();
    EXPECT_FALSE(has_writer(answers.read_end));
}

TEST_F(TakingChannel, DescriptorsAfterTheFirstBytesOrOfTheWrongNumberAreClosedAndNotTaken) {
    struct Case {
        const char* name;
        std::string before;  // what the peer says first
        size_t count;        // descriptors in its message
        std::string first_read;
    };
    for (const Case& each :
         {Case{"after bytes", "hello", 2, "hello"}, Case{"one", "", 1, "failed"}, Case{"three", "", 3, "failed"}}) {
        SCOPED_TRACE(each.name);
        SocketPair pair = socket_pair();
        SocketChannel taker(kIpcServer | kIpcLocal | kIpcPipe, std::move(pair.theirs));
        taker.take_pipes_when_offered();
        if (!each.before.empty()) {
            ASSERT_TRUE(platform::send_all(pair.ours.number(), each.before));
        }
        std::vector<platform::Pipe> pipes;
        std::vector<int> offered;
        for (size_t i = 0; i < each.count; ++i) {
            pipes.push_back(std::move(*platform::make_pipe()));
            offered.push_back(pipes.back().write_end.number());
        }
        ASSERT_TRUE(platform::send_descriptors(pair.ours.number(), offered));
        for (platform::Pipe& pipe : pipes) pipe.write_end = {};

        std::string heard;
        for (std::string bytes(16, '\0'); heard.size() < each.first_read.size() + 1;) {
            const int64_t count = taker.read(bytes.data(), bytes.size());
            if (count <= 0) {
                heard += "failed";
                break;
            }
            heard += bytes.substr(0, count);
        }
        // After other bytes the carrier is only a byte; an offer of the wrong number fails the first read.
        EXPECT_EQ(heard, each.first_read == "failed" ? "failed" : each.first_read + "D");
        for (const platform::Pipe& pipe : pipes) EXPECT_FALSE(has_writer(pipe.read_end));
        EXPECT_EQ(inheritable_pipe_ends(), inherited_);
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("ReadFile() failed, error 71"));
}

TEST_F(TakingChannel, APeerThatEndsBeforeOrAfterItsOfferEndsTheConversationQuietly) {
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "after" : "before");
        SocketPair pair = socket_pair();
        SocketChannel taker(kIpcServer | kIpcLocal | kIpcPipe, std::move(pair.theirs));
        taker.take_pipes_when_offered();
        if (offered) {
            platform::Pipe requests = std::move(*platform::make_pipe());
            platform::Pipe answers = std::move(*platform::make_pipe());
            const int theirs[] = {requests.read_end.number(), answers.write_end.number()};
            ASSERT_TRUE(platform::send_descriptors(pair.ours.number(), theirs));
        }
        pair.ours = {};
        char byte;
        EXPECT_EQ(taker.read(&byte, 1), -1);
        EXPECT_EQ(errno, EPIPE);
        EXPECT_EQ(taker.write("late", 4), -1);
    }
    EXPECT_EQ(environment.logs(), "");
}

/// The client's side: what it offered and still holds goes when the connection closes, before the socket has ended.
TEST_F(IpcTest, AClosedOfferingConnectionHoldsNoEndOfItsPipes) {
    const int inherited_ = inheritable_pipe_ends();
    SocketPair sockets = socket_pair();
    SocketChannel channel(kIpcClient | kIpcLocal | kIpcPipe, std::move(sockets.ours));
    channel.offer_pipes();
    std::string carrier(1, '\0');
    platform::Result<platform::Received> offer =
        platform::receive_now_with_descriptors(sockets.theirs.number(), carrier);
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->descriptors.size(), 2u);
    EXPECT_EQ(inheritable_pipe_ends(), inherited_);

    ASSERT_EQ(channel.write("asked", 5), 5);
    std::string request(5, '\0');
    EXPECT_EQ(*platform::read_some(offer->descriptors[0].number(), request), 5u);
    EXPECT_EQ(request, "asked");

    channel.close();
    EXPECT_FALSE(has_writer(offer->descriptors[0]));
    // Nobody reads the answers any more: the program's write fails instead of filling a pipe that nobody empties.
    EXPECT_FALSE(platform::write_all(offer->descriptors[1].number(), "answer"));
}

/// Either side, its offer sent or taken and the socket ended; the pipe that its reads move to holds "moved".
struct Mover {
    explicit Mover(bool client)
        : channel(client ? kIpcClient | kIpcLocal | kIpcPipe : kIpcServer | kIpcLocal | kIpcPipe,
                  std::move(sockets.theirs)) {
        if (client) {
            channel.offer_pipes();
            std::string carrier(1, '\0');
            offer = std::move(platform::receive_now_with_descriptors(sockets.ours.number(), carrier)->descriptors);
            EXPECT_EQ(offer.size(), 2u);
            EXPECT_TRUE(platform::write_all(offer.at(1).number(), "moved"));
        } else {
            channel.take_pipes_when_offered();
            const int theirs[] = {requests.read_end.number(), answers.write_end.number()};
            EXPECT_TRUE(platform::send_descriptors(sockets.ours.number(), theirs));
            EXPECT_TRUE(platform::write_all(requests.write_end.number(), "moved"));
        }
        sockets.ours = {};
    }

    std::string read() {
        std::string bytes(8, '\0');
        const int64_t count = channel.read(bytes.data(), bytes.size());
        return count < 0 ? "failed" : bytes.substr(0, count);
    }

    SocketPair sockets = socket_pair();
    platform::Pipe requests = std::move(*platform::make_pipe());
    platform::Pipe answers = std::move(*platform::make_pipe());
    SocketChannel channel;
    std::vector<platform::Descriptor> offer;  // the program's ends, on the client's side
};

/// Where the pipe's read end cannot take the socket's place, the read fails, and the loss step follows as for any
/// first transfer that fails.
TEST_F(IpcTest, AMoveToThePipesThatFailsFailsTheReadOnEitherSide) {
    platform::ignore_broken_pipes();
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "program");
        std::vector<std::string> calls;
        {
            Mover mover(client);
            const test::FailingSystemCalls counting(0);
            EXPECT_EQ(mover.read(), "moved");
            calls = counting.names();
        }
        const auto move = std::ranges::find(calls, "dup3");
        ASSERT_NE(move, calls.end());
        Mover mover(client);
        {
            const test::FailingSystemCalls failing(static_cast<int>(move - calls.begin()) + 1);
            EXPECT_EQ(mover.read(), "failed");
            EXPECT_EQ(failing.failed_call(), "dup3");
        }
        EXPECT_EQ(mover.read(), "failed");  // and it stays failed
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("ReadFile() failed, error 5"));
}

}  // namespace
}  // namespace tarv
