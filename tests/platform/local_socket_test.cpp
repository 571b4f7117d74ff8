/*
 * Passes descriptors and bytes over a connected Unix stream socket, asks pipes for waiting input
 * and puts one descriptor in another's place, all within one process. Each test holds both ends of
 * its socket or pipe, so what one end has written is already in the kernel when the other end is
 * read, and no thread or wait is needed. The checks depend on their order: bytes are read before
 * the end of the stream can be seen.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <utility>

namespace tarv::platform {
namespace {

struct SocketPair {
    Descriptor one, other;
};

// Each end is owned by its Descriptor from here on, and SOCK_CLOEXEC keeps both out of programs
// that are executed meanwhile.
SocketPair socket_pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

TEST(LocalSocket, HandedOverDescriptorsComeWithoutBytesReachTheSameFilesAndTheSenderKeepsItsOwn) {
    const SocketPair sockets = socket_pair();
    Pipe pipe = std::move(*make_pipe());
    const int sent[] = {pipe.read_end.number(), pipe.write_end.number()};
    ASSERT_TRUE(send_descriptors(sockets.one.number(), sent));

    std::string bytes(16, '\0');
    Result<Received> received = receive_now_with_descriptors(sockets.other.number(), bytes);
    ASSERT_TRUE(received);
    // Descriptors travel on a stream socket only along with at least one byte, and that carrier
    // byte is left out of the count. A count of zero with descriptors is therefore a hand-over,
    // while zero without any is the end of the stream.
    EXPECT_EQ(received->count, 0u);
    ASSERT_EQ(received->descriptors.size(), 2u);
    EXPECT_NE(received->descriptors[0].number(), pipe.read_end.number());
    // Writing through the received end and reading at the sender's own read end shows two things
    // at once: both numbers name the same pipe, and the sender's descriptor is still open.
    ASSERT_TRUE(write_all(received->descriptors[1].number(), "across"));
    std::string read(6, '\0');
    EXPECT_EQ(*read_some(pipe.read_end.number(), read), 6u);
    EXPECT_EQ(read, "across");
}

TEST(LocalSocket, ReceivingWithDescriptorsGivesOtherBytesAsTheyCameNothingAsEagainAndTheEndAsNone) {
    const SocketPair sockets = socket_pair();
    std::string bytes(16, '\0');
    // An open connection with nothing to read is an error, which keeps it apart from the end, a
    // success with a count of zero.
    EXPECT_EQ(receive_now_with_descriptors(sockets.other.number(), bytes).error().number, EAGAIN);

    ASSERT_TRUE(send_all(sockets.one.number(), "D"));  // the carrier's byte without descriptors is a byte
    Result<Received> received = receive_now_with_descriptors(sockets.other.number(), bytes);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->count, 1u);
    EXPECT_EQ(bytes[0], 'D');
    EXPECT_TRUE(received->descriptors.empty());

    ASSERT_TRUE(send_all(sockets.one.number(), "hello"));
    // Bytes sent before the end of writing still arrive first; the end shows only in the next
    // call.
    ASSERT_TRUE(end_writes(sockets.one.number()));
    received = receive_now_with_descriptors(sockets.other.number(), bytes);
    ASSERT_TRUE(received);
    EXPECT_EQ(bytes.substr(0, received->count), "hello");
    received = receive_now_with_descriptors(sockets.other.number(), bytes);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->count, 0u);
    EXPECT_TRUE(received->descriptors.empty());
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
    // The writer has gone and the pipe is drained, so a read would return at once with the end.
    // has_input is still false: it tells of bytes, not of a hang-up.
    EXPECT_FALSE(has_input(pipe.read_end.number()));
}

TEST(LocalSocket, ADescriptorThatTakesAnothersPlaceKeepsItsNumberAndNamesTheNewFile) {
    const SocketPair sockets = socket_pair();
    Pipe pipe = std::move(*make_pipe());
    // The number is noted before the exchange, because the read below must find the pipe under
    // this same number.
    const int number = sockets.other.number();
    ASSERT_TRUE(take_place(sockets.other, std::move(pipe.read_end)));
    ASSERT_TRUE(write_all(pipe.write_end.number(), "moved"));
    std::string read(5, '\0');
    EXPECT_EQ(*read_some(number, read), 5u);
    EXPECT_EQ(read, "moved");
    std::string none(1, '\0');
    // The end is seen only once no descriptor for the other socket is left; a forgotten duplicate
    // would make this read wait.
    EXPECT_EQ(*read_some(sockets.one.number(), none), 0u);  // the socket it named is closed
}

}  // namespace
}  // namespace tarv::platform
