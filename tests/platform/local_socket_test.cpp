#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <string>
#include <utility>

namespace tarv::platform {
namespace {

struct SocketPair {
    Descriptor one, other;
};

SocketPair socket_pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

TEST(LocalSocket, HandedOverDescriptorsReachTheSameFilesAndTheSenderKeepsItsOwn) {
    const SocketPair sockets = socket_pair();
    Pipe pipe = std::move(*make_pipe());
    const int sent[] = {pipe.read_end.number(), pipe.write_end.number()};
    ASSERT_TRUE(send_descriptors(sockets.one.number(), sent));

    std::array<Descriptor, 2> received;
    ASSERT_TRUE(receive_descriptors(sockets.other.number(), received));
    EXPECT_NE(received[0].number(), pipe.read_end.number());
    ASSERT_TRUE(write_all(received[1].number(), "across"));
    std::string read(6, '\0');
    EXPECT_EQ(*read_some(pipe.read_end.number(), read), 6u);
    EXPECT_EQ(read, "across");
}

TEST(LocalSocket, ReceivingDescriptorsFailsForOtherBytesTooFewOrTheEnd) {
    const SocketPair sockets = socket_pair();
    std::array<Descriptor, 2> received;
    ASSERT_TRUE(send_all(sockets.one.number(), "x"));
    EXPECT_EQ(receive_descriptors(sockets.other.number(), received).error().number, EPROTO);

    Pipe pipe = std::move(*make_pipe());
    const int one[] = {pipe.read_end.number()};
    ASSERT_TRUE(send_descriptors(sockets.one.number(), one));
    EXPECT_EQ(receive_descriptors(sockets.other.number(), received).error().number, EPROTO);
    EXPECT_FALSE(received[0]);

    ASSERT_TRUE(shut_down(sockets.one.number()));
    EXPECT_EQ(receive_descriptors(sockets.other.number(), received).error().number, EPROTO);
}

TEST(LocalSocket, APipesReadEndHasInputWhileBytesAreLeftWhetherItsWriterHasGoneOrNot) {
    Pipe pipe = std::move(*make_pipe());
    EXPECT_FALSE(has_input(pipe.read_end.number()));
    ASSERT_TRUE(write_all(pipe.write_end.number(), "ab"));
    EXPECT_TRUE(has_input(pipe.read_end.number()));
    pipe.write_end = {};
    EXPECT_TRUE(has_input(pipe.read_end.number()));
    std::string read(2, '\0');
    ASSERT_EQ(*read_some(pipe.read_end.number(), read), 2u);
    EXPECT_FALSE(has_input(pipe.read_end.number()));
}

}  // namespace
}  // namespace tarv::platform
