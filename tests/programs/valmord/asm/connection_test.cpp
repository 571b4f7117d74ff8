// The conversation of a service manager's connection: the opening request, tags, the framing of each client
// version, and the end of a connection.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <thread>

#include "env/log/log.h"
#include "ipc/asm_client.h"
#include "programs/valmord/asm/connection.h"
#include "support/environment.h"
#include "support/files.h"

namespace tarv::asm_manager {
namespace {

using testing::ElementsAre;

// The lookup handed to the manager in SetUp. It answers false for any name.
bool nowhere(const std::string&) {
    return false;
}

// Encodes a request and then alters it to look like one from another client version. Byte 1 is the
// low half of the version. Before version 3 the length took two bytes instead of four, so its
// upper half, bytes 2 and 3, is cut out. That works as long as the rest is shorter than 65536
// bytes.
std::string request(int16_t version, int16_t code, std::vector<std::string> strings) {
    AsmBlock block = asm_block_new(code);
    for (const std::string& text : strings) block.add(0, text);
    std::string bytes = asm_encode_request(block);
    bytes[1] = static_cast<char>(version);
    if (version < 3) bytes.erase(2, 2);
    return bytes;
}

// Requests after the opening one start with the tag and its NUL, which has to be added by hand
// because a string made from the tag does not include it.
std::string tagged(int16_t code, std::vector<std::string> strings = {}) {
    return std::string(kAsmTag) + '\0' + request(3, code, std::move(strings));
}

/// A manager that knows no instance, serving one connection on a thread; the test is its client.
class Conversation : public testing::Test {
protected:
    void SetUp() override {
        manager.InitializeASM(home.root(), "", "", nowhere);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        client.socket = ends[0];
        server = ends[1];
        // The manager is set up before the thread starts, so the two do not touch it at once. The
        // flag is set only when ASMRequest has returned, which is how a test sees that the
        // conversation is over.
        serving = std::thread([this] {
            bl_connection connection;
            connection.socket = server;
            ASMRequest(manager, connection);
            ended = true;
        });
    }
    // The shutdown comes first: a test may leave the conversation open, and join would then wait
    // for ever on a manager that waits for the client. The sockets are closed only when no thread
    // uses them any more.
    void TearDown() override {
        ::shutdown(client.socket, SHUT_RDWR);
        serving.join();
        ::close(client.socket);
        ::close(server);
    }

    AsmBlock answer() {
        AsmBlock block;
        EXPECT_EQ(RecvASMResponseBlock(client, block), 0);
        return block;
    }

    test::TemporaryDirectory home;
    ServiceManager manager{InstanceHost{}};
    bl_connection client;
    int server = -1;
    std::thread serving;
    // Written by the serving thread and read by the test, hence atomic.
    std::atomic<bool> ended = false;
};

TEST_F(Conversation, TheFirstRequestMustOpenTheConnection) {
    ASSERT_EQ(bl_send_bytes(client, request(3, kAsmStartInstance, {"/srv", "i", "", "0"})), 0);
    const AsmBlock refused = answer();
    EXPECT_EQ(refused.code, kAsmInvalidData);
    EXPECT_THAT(refused.strings, ElementsAre("ASM request must start with 1 OpenConnection command!"));
    // The conversation is over: the daemon's thread closes the socket.
    serving.join();
    EXPECT_TRUE(ended);
    // TearDown joins this member again, and joining a thread twice throws. An empty thread takes
    // its place.
    serving = std::thread([] {});
}

TEST_F(Conversation, AClientGoneBeforeItsConnectionIsMadeIsLoggedAsLost) {
    const test::Environment environment;
    log_start_tool("test", kLogFile);
    // The answer to the opening request cannot be sent, and then nothing more comes.
    ASSERT_EQ(::shutdown(client.socket, SHUT_RD), 0);
    ASSERT_EQ(bl_send_bytes(client, request(3, kAsmOpenConnection, {})), 0);
    ASSERT_EQ(::shutdown(client.socket, SHUT_WR), 0);
    serving.join();
    serving = std::thread([] {});
    EXPECT_TRUE(ended);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Connection with client lost, closing connection"));
}

TEST_F(Conversation, RequestsAreAnsweredUntilTheClientCloses) {
    ASSERT_EQ(bl_send_bytes(client, request(3, kAsmOpenConnection, {})), 0);
    EXPECT_THAT(answer().strings, ElementsAre("Connection made"));
    struct Case {
        std::string bytes;
        int16_t code;
        std::vector<std::string> strings;
    };
    // Each entry gets exactly one answer on the same connection, so an error does not end the
    // conversation. OpenConnection is unknown here because it is accepted only as the first
    // request. The last entry sends a wrong tag with no request behind it.
    const Case cases[] = {
        {tagged(kAsmPutInstanceId, {"id"}), kAsmInvalidData, {"Message PutInstanceID cannot be issued by a client!"}},
        {tagged(kAsmOpenConnection), kAsmInvalidData, {"Unknown command!"}},
        {tagged(42), kAsmInvalidData, {"Unknown command!"}},
        {tagged(kAsmStartAll, {"/srv"}), kAsmUnknownService, {"/srv"}},
        {tagged(kAsmStopInstance, {"/srv"}), kAsmInvalidData, {"Illegal number of arguments for StopInstance"}},
        {tagged(kAsmPutFiles, {"one"}), kAsmInvalidData, {"Illegal number of arguments for PutFiles"}},
        {tagged(kAsmGetFiles), kAsmCannotReadFiles, {"Cannot open Definition file: " + home.path("lib/asminsdef.xml")}},
        {tagged(kAsmGetInstances), 0, {}},
        {std::string("ASMRequesX") + '\0', kAsmInvalidData, {"Invalid request on ASM connection!"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(bl_send_bytes(client, c.bytes), 0);
        const AsmBlock response = answer();
        EXPECT_EQ(response.code, c.code) << c.bytes;
        EXPECT_EQ(response.strings, c.strings) << c.bytes;
    }
    // Closing is answered, empty, before the manager ends the conversation.
    ASSERT_EQ(bl_send_bytes(client, tagged(kAsmCloseConnection)), 0);
    const AsmBlock closed = answer();
    EXPECT_EQ(closed.code, 0);
    EXPECT_TRUE(closed.strings.empty());
    char byte;
    // A read of 0 is the end of the stream. The fixture has not closed the server's socket yet, so
    // the manager must have ended the connection itself.
    EXPECT_EQ(::read(client.socket, &byte, 1), 0);
}

TEST_F(Conversation, EachClientIsAnsweredInItsOwnVersion) {
    ASSERT_EQ(bl_send_bytes(client, request(2, kAsmOpenConnection, {})), 0);
    int16_t version = 0, length = 0;
    ASSERT_EQ(bl_recv_short(client, version), 0);
    ASSERT_EQ(bl_recv_short(client, length), 0);
    EXPECT_EQ(version, 2);
    // The 4 stands for two shorts, the status and the number of strings. "Connection made" has 15
    // characters and travels with one byte more, which gives 16.
    EXPECT_EQ(length, 4 + 16);
    // The rest of the answer is passed over, so that the next read starts at the next version
    // number.
    ASSERT_EQ(bl_skip(client, static_cast<size_t>(length)), 0);
    // A newer client is told of the mismatch in its own framing; the conversation goes on.
    ASSERT_EQ(bl_send_bytes(client, std::string(kAsmTag) + '\0' + request(4, kAsmGetInstances, {"x"})), 0);
    int32_t long_length = 0;
    int16_t status = 0;
    ASSERT_EQ(bl_recv_short(client, version), 0);
    // From version 3 on the length takes four bytes. Reading it as a short would shift the status
    // and the text behind it.
    ASSERT_EQ(bl_recv_long(client, long_length), 0);
    ASSERT_EQ(bl_recv_short(client, status), 0);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(status, kAsmInvalidData);
    std::string text;
    int16_t count = 0;
    ASSERT_EQ(bl_recv_short(client, count), 0);
    ASSERT_EQ(bl_recv_string(client, text, 100), 0);
    EXPECT_EQ(text, "Version mismatch between client and server");
    ASSERT_EQ(bl_send_bytes(client, tagged(kAsmGetInstances)), 0);
    EXPECT_EQ(answer().code, 0);
}

TEST_F(Conversation, ALostClientEndsTheConversation) {
    ASSERT_EQ(bl_send_bytes(client, request(3, kAsmOpenConnection, {})), 0);
    answer();
    ::shutdown(client.socket, SHUT_WR);
    // Only the writing side was shut, which is enough for the manager to see the end. Joining
    // before the flag is read makes the check certain.
    serving.join();
    EXPECT_TRUE(ended);
    serving = std::thread([] {});
}

TEST_F(Conversation, FilesAreReplacedBesideTheirFormerSelvesAndFetched) {
    home.write("lib/asminsdef.xml", "<InstanceDef/>");
    home.write("lib/asmtypedef.xml", "<ServiceTypeDef/>");
    ASSERT_EQ(bl_send_bytes(client, request(3, kAsmOpenConnection, {})), 0);
    answer();
    const auto ask = [this](const std::string& bytes) {
        EXPECT_EQ(bl_send_bytes(client, bytes), 0);
        return answer();
    };
    // The order of the two texts decides where they go: the instances first, then the service
    // types.
    const AsmBlock put =
        ask(tagged(kAsmPutFiles, {"<InstanceDef>new</InstanceDef>", "<ServiceTypeDef>new</ServiceTypeDef>"}));
    EXPECT_EQ(put.code, 0);
    EXPECT_TRUE(put.strings.empty());
    // The former content is kept under the same name with a "-" added.
    EXPECT_EQ(home.read("lib/asminsdef.xml-"), "<InstanceDef/>");
    EXPECT_EQ(home.read("lib/asmtypedef.xml-"), "<ServiceTypeDef/>");
    const AsmBlock got = ask(tagged(kAsmGetFiles));
    EXPECT_EQ(got.code, 0);
    EXPECT_THAT(got.strings, ElementsAre("<InstanceDef>new</InstanceDef>", "<ServiceTypeDef>new</ServiceTypeDef>"));

    // Without the type file the instances come alone.
    ASSERT_EQ(std::remove(home.path("lib/asmtypedef.xml").c_str()), 0);
    const AsmBlock alone = ask(tagged(kAsmGetFiles));
    EXPECT_EQ(alone.code, 0);
    EXPECT_THAT(alone.strings, ElementsAre("<InstanceDef>new</InstanceDef>"));

    // A file that cannot travel as one text is not sent at all.
    home.write("lib/asminsdef.xml", std::string("<InstanceDef>\0</InstanceDef>", 28));
    const AsmBlock unsendable = ask(tagged(kAsmGetFiles));
    EXPECT_EQ(unsendable.code, kAsmCannotReadFiles);
    EXPECT_THAT(unsendable.strings, ElementsAre("Error reading Definition file: " + home.path("lib/asminsdef.xml")));

    // An instance file that cannot be kept stops the put before the type file is written.
    ASSERT_EQ(std::remove(home.path("lib/asminsdef.xml").c_str()), 0);
    // A directory in the file's place makes the backup fail even for root, whom file permissions
    // would not stop.
    ASSERT_EQ(::mkdir(home.path("lib/asminsdef.xml").c_str(), 0755), 0);
    const AsmBlock refused = ask(tagged(kAsmPutFiles, {"<InstanceDef/>", "<ServiceTypeDef/>"}));
    EXPECT_EQ(refused.code, kAsmCannotWriteFiles);
    EXPECT_THAT(refused.strings,
                ElementsAre("Cannot create backup of Definition file: " + home.path("lib/asminsdef.xml")));
    // The type file was removed further up and not written since. That it cannot be opened shows
    // that the put stopped at the instance file.
    EXPECT_FALSE(std::ifstream(home.path("lib/asmtypedef.xml")));
}

}  // namespace
}  // namespace tarv::asm_manager
