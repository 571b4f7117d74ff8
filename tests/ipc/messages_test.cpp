#include <unistd.h>

#include "env/users/user_record.h"
#include "ipc/fixture.h"
#include "ipc/mailslot.h"
#include "ipc/message_pipe.h"
#include "ipc/wait.h"
#include "platform/local_socket.h"
#include "util/checksums.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

class MessagePipe : public IpcTest {
protected:
    MessagePipe() {
        CreateTarvMsgPipe(false, [](std::string& record, uint32_t sender, const PipeOutput& output) {
            EXPECT_EQ(sender, ::geteuid());
            output(record.c_str());
            output(std::string(2000, 'x'));
            record[0] = '!';
        });
    }

    static void serve() {
        while (IpcWaitForInput(0) > 0) {
        }
    }
};

TEST_F(MessagePipe, AnswersACommandWithItsOutputAndItsRecord) {
    msgpipe_record pipe = OpenTarvMsgPipe(::getpid()).value();
    serve();
    ASSERT_EQ(SendTarvMsgToPipe(pipe, PipeMessageType::command, "list"), 0);
    serve();

    std::string output;
    std::optional<PipeMessage> message;
    while ((message = RcvTarvMsgFromPipe(pipe)) && message->type == PipeMessageType::output)
        output += message->data.c_str();
    EXPECT_EQ(output, "list" + std::string(1023, 'x'));
    EXPECT_EQ(message.value().data, "!ist" + std::string(532, '\0'));
    EXPECT_EQ(message->sender, ::getpid());
}

TEST_F(MessagePipe, RefusesWhatIsNoCommandAndServesTheNextClient) {
    const std::string rest = "\0\0\0\0\0\0\0\0"s;
    std::string header(16, '\0');
    header[3] = header[7] = '\1';
    const std::pair<std::string, const char*> cases[] = {
        {"\0\0\0\1\0\0\0\2"s + rest, ""},
        {"\0\0\0\2\0\0\0\1"s + rest, "Expected version 1, but got 2"},
        {std::string(header, 0, 15), "Failed to read data message pipe."},
        {std::string(header).append(537, 'x'), "Failed to read data message pipe."},
    };
    for (const auto& [bytes, complaint] : cases) {
        const size_t logged = environment.logs().size();
        msgpipe_record pipe = OpenTarvMsgPipe(::getpid()).value();
        ASSERT_TRUE(platform::send_all(pipe.socket.number(), bytes));
        serve();
        EXPECT_FALSE(RcvTarvMsgFromPipe(pipe));
        EXPECT_THAT(environment.logs().substr(logged), HasSubstr(complaint));
    }
}

TEST_F(MessagePipe, CannotBeOpenedWhereThereIsNoneOrWhenSwitchedOff) {
    EXPECT_FALSE(OpenTarvMsgPipe(::getppid()));
    EXPECT_THAT(environment.logs(), HasSubstr("No instances of pipename tarvMsgPipe."));
    user_record().no_ipc_messaging = 1;
    EXPECT_FALSE(OpenTarvMsgPipe(::getpid()));
    EXPECT_THAT(environment.logs(), HasSubstr("IPC messaging is disabled"));
}

using MessagePipeCreation = IpcTest;

TEST_F(MessagePipeCreation, IsSwitchedOffByTheResourceUnlessForced) {
    const auto listens = [] {
        return static_cast<bool>(
            platform::connect_locally(al_msgpipe_name(::getpid()), platform::SocketKind::messages));
    };
    user_record().no_ipc_messaging = 1;
    EXPECT_FALSE(CreateTarvMsgPipe(false, {}));
    EXPECT_FALSE(listens());
    EXPECT_TRUE(CreateTarvMsgPipe(true, {}));
    EXPECT_TRUE(listens());
}

class Mailslots : public IpcTest {
protected:
    // Keys are machine-wide and few, so another test may have the first.
    Mailslots() {
        while ((key = MSltOpen(++number, "C:\\temp\\q", true)) < 0) {
        }
    }

    ~Mailslots() override { MSltClose(key); }

    std::pair<int32_t, std::string> receive(int32_t type, int32_t timeout_ms = 0,
                                            size_t max_length = kMaxMailslotText) {
        std::string text;
        const int32_t received = MSltRecv(key, type, timeout_ms, text, max_length);
        return {received, text};
    }

    int32_t number = ::getpid();
    int32_t key;
};

TEST_F(Mailslots, AreFoundUnderAnySpellingAndExistOnce) {
    EXPECT_EQ(key, al_name_checksum("C_temp_q" + std::to_string(number)));
    EXPECT_EQ(MSltOpen(number, "c/TEMP/Q", false), key);
    EXPECT_EQ(MSltOpen(number, "c/temp/q", true), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(MSltOpen(0, "q", true), -1);
    EXPECT_EQ(MSltOpen(1, std::string(259, 'q'), true), -1);

    EXPECT_TRUE(MSltClose(key));
    EXPECT_FALSE(MSltSend(key, 1, "anybody?"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Mailslots, KeepOtherTypesForLaterAndCutLongTexts) {
    const test::ForkedProcess sender([&] {
        return MSltSend(key, 1, "first") && MSltSend(key, 2, std::string(5000, 'x')) && MSltSend(key, 3, "0123456789");
    });
    EXPECT_EQ(receive(3, -1, 9), std::pair(3, "012345678"s));
    EXPECT_EQ(receive(4, 5).first, -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(receive(kAnyMessageType), std::pair(1, "first"s));
    EXPECT_EQ(receive(kAnyMessageType), std::pair(2, std::string(4096, 'x')));
    EXPECT_EQ(receive(kAnyMessageType).first, -1);
    EXPECT_EQ(errno, EINTR);
}

TEST_F(Mailslots, AWatchHoldsOnePlaceHoweverOftenItLooks) {
    MailslotWatch watch(key);
    // More looks than the queue has places for waiting connections: a probe's own connections would fill it.
    for (int look = 0; look < 5000; ++look) ASSERT_TRUE(watch.queue_is_there()) << look;
    EXPECT_TRUE(MSltSend(key, 1, "still room"));
    EXPECT_EQ(receive(kAnyMessageType), std::pair(1, "still room"s));
    EXPECT_TRUE(watch.queue_is_there());

    ASSERT_TRUE(MSltClose(key));
    EXPECT_FALSE(watch.queue_is_there());
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(MSltOpen(number, "C:\\temp\\q", true), key);
    EXPECT_TRUE(watch.queue_is_there());
    EXPECT_TRUE(watch.queue_is_there());
}

}  // namespace
}  // namespace tarv
