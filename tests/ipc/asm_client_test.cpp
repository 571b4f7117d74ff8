// The client of the application service manager against a scripted manager on the other end of a socket pair, and
// the block codec that both sides share.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "ipc/asm_client.h"
#include "ipc/asm_definition_file.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"
#include "support/files.h"
#include "support/network.h"

namespace tarv {
namespace {

using testing::ElementsAre;

// Encodes a block and then patches its header. The version's low byte is at index 1, so versions
// must stay small. The length takes four bytes from index 2, high byte first; dropping the first
// two leaves the 16-bit form of older versions, which is right only while the length fits in it.
std::string block_bytes(int16_t version, bool long_length, int16_t code, std::vector<std::string> strings) {
    AsmBlock block = asm_block_new(code);
    for (const std::string& text : strings) block.add(0, text);
    std::string bytes = asm_encode_request(block);
    bytes[1] = static_cast<char>(version);
    if (!long_length) bytes.erase(2, 2);
    return bytes;
}

/// A manager that answers each request with the next of `answers`, and keeps what it was asked.
class ScriptedManager {
public:
    // The thread serves one request for each answer, then closes its end, so a request beyond the
    // script meets a closed connection.
    explicit ScriptedManager(std::vector<std::string> answers) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        client = ends[0];
        thread_ = std::thread([this, server = ends[1], answers = std::move(answers)] {
            bl_connection connection;
            connection.socket = server;
            for (const std::string& answer : answers) {
                std::string tag;
                AsmBlock request;
                // The tag comes ahead of the block and is read separately. A client that has gone
                // ends the script early.
                if (bl_recv_string(connection, tag, kAsmMaxTag) != 0 || tag != kAsmTag ||
                    RecvASMRequestBlock(connection, request) != 0)
                    break;
                // Kept before the answer goes out, so a test that has its answer finds the request
                // here.
                requests.push_back(request);
                bl_send_bytes(connection, answer);
            }
            ::close(server);
        });
    }
    // The shutdown wakes a thread that still waits for a request; without it the join could hang.
    // The descriptor is closed only after the thread has ended.
    ~ScriptedManager() {
        ::shutdown(client, SHUT_RDWR);
        thread_.join();
        ::close(client);
    }

    // Owned by this object; the tests lend it to the client functions and must not close it.
    int client = -1;
    std::vector<AsmBlock> requests;

private:
    std::thread thread_;
};

// Requests and responses share one layout, so the status travels where a request has its code.
std::string response(int16_t status, std::vector<std::string> strings) {
    return block_bytes(3, true, status, std::move(strings));
}

TEST(AsmClient, ListsAreGroupsOfFiveTexts) {
    const std::vector<std::string> two = {"prod", "/srv/prod", "p1", "print", "2",
                                          "prod", "/srv/prod", "j1", "jobs",  "3"};
    // The first answer holds ten texts, two instances of five, with the name, type and state in
    // the last three places. Seven texts do not divide by five and make the answer invalid. The
    // third answer's status of -2 comes back as the result.
    ScriptedManager manager({response(0, two), response(0, {"a", "b", "c", "d", "e", "f", "g"}), response(-2, {"/x"})});
    std::vector<asm_instance> list;
    ASSERT_EQ(asm_get_instances(manager.client, 5, list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].instance_name, "j1");
    EXPECT_EQ(list[1].service_type, "jobs");
    EXPECT_EQ(list[1].state, 3);
    EXPECT_EQ(asm_start_all(manager.client, 5, "/srv/prod", list), kAsmInvalidData);
    EXPECT_EQ(asm_stop_all(manager.client, 5, "/x", list), kAsmUnknownService);
    EXPECT_THAT(manager.requests[1].strings, ElementsAre("/srv/prod"));
    EXPECT_EQ(manager.requests[2].code, kAsmStopAll);
}

TEST(AsmClient, StartSendsItsTextsAsTheManagerExpectsThem) {
    // An answer to a start holds no text or one, the id. Without one, the caller's old id is
    // emptied; two are invalid data.
    ScriptedManager manager({response(0, {}), response(0, {"id-7"}), response(0, {"one", "two"}), response(0, {})});
    std::string id = "old";
    EXPECT_EQ(asm_start_instance(manager.client, 4, "/srv", "i", nullptr, nullptr, nullptr, &id), 0);
    EXPECT_EQ(id, "");
    EXPECT_EQ(asm_start_instance(manager.client, 0, "/srv", "i", "data", "", "pw", &id), 0);
    EXPECT_EQ(id, "id-7");
    EXPECT_EQ(asm_start_instance(manager.client, 0, "/srv", "i", "data", "user", "pw", &id), kAsmInvalidData);
    EXPECT_EQ(asm_stop_instance(manager.client, 0, "/srv", "i", nullptr, "user", nullptr), 0);
    ASSERT_EQ(manager.requests.size(), 4u);
    // A null data text travels as an empty one to keep its place, and the number follows as text.
    // An empty user drops the password as well, as the second request shows, while a stop with a
    // user but a null password sends the user alone.
    EXPECT_THAT(manager.requests[0].strings, ElementsAre("/srv", "i", "", "4"));
    EXPECT_THAT(manager.requests[1].strings, ElementsAre("/srv", "i", "data", "0"));
    EXPECT_THAT(manager.requests[2].strings, ElementsAre("/srv", "i", "data", "0", "user", "pw"));
    EXPECT_THAT(manager.requests[3].strings, ElementsAre("/srv", "i", "", "user"));
    EXPECT_EQ(manager.requests[3].code, kAsmStopInstance);
}

TEST(AsmClient, AnOlderManagerIsAMismatchAndTheConnectionStaysInStep) {
    // The first answer has the 16-bit length of version 2. The client must read that block to its
    // end although it reports a mismatch, or the next call would take the leftover bytes for a
    // header. The last answer has one text where two are needed.
    ScriptedManager manager({block_bytes(2, false, 0, {"Connection made", "more"}),
                             response(0, {"<InstanceDef/>", "<ServiceTypeDef/>"}), response(0, {"only"})});
    std::vector<asm_instance> list;
    EXPECT_EQ(asm_get_instances(manager.client, 5, list), kAsmVersionMismatch);
    std::string instances, types;
    ASSERT_EQ(asm_get_files(manager.client, 5, instances, types), 0);
    EXPECT_EQ(instances, "<InstanceDef/>");
    EXPECT_EQ(types, "<ServiceTypeDef/>");
    EXPECT_EQ(asm_get_files(manager.client, 5, instances, types), kAsmInvalidData);
}

TEST(AsmClient, AGoneOrBrokenManagerIsACommunicationFailure) {
    // A string that runs past its block, then nothing at all.
    std::string broken = response(0, {"abc"});
    // Index 5 is the low byte of the length. The true length is 8: two bytes each for code and
    // count, and four for `abc` with its terminator. At 5, a single byte is left for the text.
    broken[5] = 5;
    ScriptedManager manager({broken});
    EXPECT_EQ(asm_put_files(manager.client, 5, "<InstanceDef/>", "<ServiceTypeDef/>"), kAsmCommunicationFailed);
    EXPECT_THAT(manager.requests.front().strings, ElementsAre("<InstanceDef/>", "<ServiceTypeDef/>"));
    // The script is used up, so the manager's end is closed.
    EXPECT_EQ(asm_put_files(manager.client, 5, "a", "b"), kAsmCommunicationFailed);
    // A text that cannot travel is refused before anything is sent.
    EXPECT_EQ(asm_put_files(manager.client, 5, std::string("a\0b", 3), "b"), kAsmInvalidData);
}

TEST(AsmClient, ConnectsToTheDefaultPortAndOpensTheConnection) {
    // The test listens on the fixed port 7250, which might be taken outside an isolated network.
    ASSERT_TRUE(test::isolate_network());
    // Listening starts before the thread does, so the connect below cannot come too early.
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 7250}, 1);
    ASSERT_TRUE(listener);
    std::thread serve([&] {
        platform::SocketAddress peer;
        platform::Result<platform::Descriptor> accepted = platform::accept_tcp(listener->number(), peer);
        ASSERT_TRUE(accepted);
        bl_connection connection;
        connection.socket = accepted->number();
        // The opening request comes from the connect and the closing one from `asm_request_close`;
        // both wait for an answer. A failed ASSERT in here leaves only the lambda, not the test.
        for (int16_t expected : {kAsmOpenConnection, kAsmCloseConnection}) {
            std::string tag;
            AsmBlock request;
            ASSERT_EQ(bl_recv_string(connection, tag, kAsmMaxTag), 0);
            ASSERT_EQ(RecvASMRequestBlock(connection, request), 0);
            EXPECT_EQ(request.code, expected);
            AsmBlock answer;
            answer.add(0, expected == kAsmOpenConnection ? "Connection made" : "");
            EXPECT_EQ(SendASMResponseBlock(connection, answer), 0);
        }
    });
    platform::Descriptor socket;
    // Port 0 selects the default port, the one listened on above.
    ASSERT_EQ(asm_request_connect("127.0.0.1", 0, socket), 0);
    EXPECT_TRUE(socket);
    EXPECT_EQ(asm_request_close(socket, 5), 0);
    EXPECT_FALSE(socket);
    serve.join();
}

TEST(AsmBlocks, ResponsesTakeTheFramingOfTheRequestersVersion) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    bl_connection manager, client;
    manager.socket = ends[0];
    client.socket = ends[1];
    // Three requests lie in the stream at once, from versions 2, 4 and 3, so a block not read to
    // its exact end would spoil the next.
    const std::string requests = block_bytes(2, false, kAsmGetInstances, {"x"}) +
                                 block_bytes(4, true, kAsmGetInstances, {"far", "future"}) +
                                 block_bytes(3, true, kAsmGetFiles, {});
    ASSERT_EQ(bl_send_bytes(client, requests), 0);
    AsmBlock request;
    ASSERT_EQ(RecvASMRequestBlock(manager, request), 0);
    // Receiving a request records its version on the connection, and the answer's framing follows
    // from it.
    EXPECT_EQ(manager.request_version, 2);
    EXPECT_THAT(request.strings, ElementsAre("x"));
    AsmBlock answer;
    answer.add(-2, "unknown");
    ASSERT_EQ(SendASMResponseBlock(manager, answer), 0);
    int16_t version = 0, length = 0, status = 0;
    ASSERT_EQ(bl_recv_short(client, version), 0);
    // Read as a short, since version 2 has a 16-bit length. The 12 is two bytes for the status,
    // two for the count and eight for `unknown` with its terminator.
    ASSERT_EQ(bl_recv_short(client, length), 0);
    ASSERT_EQ(bl_recv_short(client, status), 0);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(status, -2);
    // The status is already read, so 12 - 2 bytes of the block remain.
    ASSERT_EQ(bl_skip(client, 10), 0);
    // A 16-bit length cannot carry 32 KiB.
    AsmBlock large;
    // With terminator, status and count the block is 32772 bytes long, more than the 32767 of a
    // signed short. The connection still answers in version 2 framing.
    large.add(0, std::string(0x7FFF, 'a'));
    EXPECT_EQ(SendASMResponseBlock(manager, large), kAsmCommunicationFailed);
    // A newer client is told of the mismatch and its block is passed over.
    EXPECT_EQ(RecvASMRequestBlock(manager, request), kAsmVersionMismatch);
    EXPECT_EQ(manager.request_version, 4);
    // Parses only if the version 4 block was skipped whole.
    ASSERT_EQ(RecvASMRequestBlock(manager, request), 0);
    EXPECT_EQ(request.code, kAsmGetFiles);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(AsmBlocks, HoldNoMoreStringsThanTheirSignedCountCarries) {
    AsmBlock full;
    // The count is a signed 16-bit number, so 32767 strings is the most a block can announce.
    for (int i = 0; i < INT16_MAX; ++i) ASSERT_TRUE(full.add(0, "s")) << i;
    EXPECT_FALSE(full.add(0, "one more"));
    // The whole block reaches the other side, every string counted.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    bl_connection manager, client;
    manager.socket = ends[0];
    // No request has been received here to set the version. The block is 4 + 32767 * 2 = 65538
    // bytes long, which needs the long framing.
    manager.request_version = kAsmVersion;
    client.socket = ends[1];
    // Sends from a thread of its own, as the block may be larger than the socket's buffer and the
    // send would then wait for the reader.
    std::thread sender([&] { EXPECT_EQ(SendASMResponseBlock(manager, full), 0); });
    AsmBlock received;
    EXPECT_EQ(RecvASMResponseBlock(client, received), 0);
    sender.join();
    EXPECT_EQ(received.strings.size(), static_cast<size_t>(INT16_MAX));
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(AsmBlocks, NamesOfCodesAndStates) {
    // Numbers outside the tables still give a text, on either side: -13 lies just past the last
    // known status, -12.
    EXPECT_STREQ(asm_state_name(7), "unkown");
    EXPECT_STREQ(asm_state_name(3), "defined");
    EXPECT_STREQ(asm_status_text(-13), "unknown");
    EXPECT_STREQ(asm_status_text(1), "unknown");
    EXPECT_STREQ(asm_status_text(-12), "Invalid socket");
    EXPECT_STREQ(asm_request_name(-1), "unkown");
    EXPECT_STREQ(asm_request_name(10), "put files");
    AsmBlock block;
    EXPECT_TRUE(block.add(-4, "first"));
    // The first failure's code stays; a later one adds only its text.
    EXPECT_TRUE(block.add(-6, "second"));
    // Texts end at a zero byte on the wire, so one that contains a zero is refused, and neither
    // code nor length changes.
    EXPECT_FALSE(block.add(-1, std::string("with\0nul", 8)));
    EXPECT_EQ(block.code, -4);
    // Four bytes for code and count, then each text with its terminator: 5 + 1 and 6 + 1.
    EXPECT_EQ(block.length, 4 + 6 + 7);
}

TEST(AsmBlocks, PrintTheirMessagesNumberedOnStandardError) {
    testing::internal::CaptureStderr();
    // An empty block prints nothing, not even the heading.
    asm_print_messages(AsmBlock());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    AsmBlock two;
    two.add(kAsmNotStarted, "Failed to login (invalid user/password)");
    two.add(0, "second");
    // The capture above ended when its text was fetched, so a new one is needed.
    testing::internal::CaptureStderr();
    asm_print_messages(two);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Response message(s) from server\n1: Failed to login (invalid user/password)\n2: second\n");
}

TEST(AsmDefinitionFiles, AReplacedFileIsKeptWithItsPermissions) {
    test::TemporaryDirectory folder;
    const std::string path = folder.path("asminsdef.xml");
    std::string message, text;
    EXPECT_EQ(asm_read_definition_file(path, text, message), -1);
    EXPECT_EQ(message, "Cannot open Definition file: " + path);
    ASSERT_EQ(asm_write_definition_file(path, "<first/>", message), 0) << message;
    // The copy under the name with `-` has no content yet, as the first write had nothing to
    // replace.
    EXPECT_EQ(test::read_file(path + "-"), "");
    // 0640 differs from the 0644 that a new file would usually get under the mask set next, so the
    // check below can tell kept permissions from default ones.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const mode_t mask = ::umask(022);
    ASSERT_EQ(asm_write_definition_file(path, "<second/>", message), 0) << message;
    // Restores the old mask and checks that the write left 022 in force.
    EXPECT_EQ(::umask(mask), 022u);
    EXPECT_EQ(test::read_file(path + "-"), "<first/>");
    struct stat status {};
    ASSERT_EQ(::stat((path + "-").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    ASSERT_EQ(asm_read_definition_file(path, text, message), 0);
    EXPECT_EQ(text, "<second/>");
}

}  // namespace
}  // namespace tarv
