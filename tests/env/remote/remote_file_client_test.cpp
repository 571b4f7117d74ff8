// The client of the remote file server against canned replies: which names share a connection, what traces show of
// a logon, and that a reply the protocol does not allow drops the connection instead of overrunning the caller.
#include <gmock/gmock.h>

#include <cerrno>

#include "env/files/file_operations.h"
#include "env/log/diagnostics.h"
#include "env/remote/remote_file_client.h"
#include "env/remote/remote_file_protocol.h"
#include "env/settings/variables.h"
#include "env/streams/memory_stream.h"
#include "env/users/user_record.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kPassword(32, 'p');

TEST(RemoteNames, TheHostAndTheLogonChooseTheConnection) {
    struct Case {
        std::string name;
        std::string host;  // empty: refused
        std::string logon;
    };
    const std::string long_host(40, 'h');
    const std::string colon_password = "ab:cd" + std::string(27, 'x');
    const Case cases[] = {
        {"hostA!/tmp/x", "hostA", ""},
        {"{nolog}hostA!/tmp/y", "hostA", ""},
        {long_host + "1!/x", long_host + "1", ""},
        {":u:" + kPassword + ":/qrv@hostA!/tmp/x", "hostA", ":u:" + kPassword + ":/qrv@hostA"},
        // A ':' among the password's first 32 characters does not end it.
        {":u:" + colon_password + ":/qrv@hostB!/x", "hostB", ":u:" + colon_password + ":/qrv@hostB"},
        {":u:short:/qrv@hostA!/x", "", ""},
        {":u:" + kPassword + ":/qrv!/x", "", ""},
        {"/local/path", "", ""},
        {std::string(256, 'h') + "!/x", "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<RemoteNameParts> parts = parse_remote_name(c.name);
        ASSERT_EQ(parts.has_value(), !c.host.empty()) << c.name;
        if (!parts) continue;
        EXPECT_EQ(parts->host, c.host) << c.name;
        EXPECT_EQ(parts->logon, c.logon) << c.name;
    }
    // Hosts that differ only after their 31st character are told apart.
    EXPECT_NE(parse_remote_name(long_host + "1!/x")->host, parse_remote_name(long_host + "2!/x")->host);
    EXPECT_EQ(masked_remote_name(":u:" + kPassword + ":/qrv@hostA!/x"), ":u:********:/qrv@hostA!/x");
}

/// Keeps what a client sends, beyond the life of its stream.
class Recorder final : public StreamTransport {
public:
    explicit Recorder(std::string& sent) : sent_(sent) {}
    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void* source, size_t length) override {
        sent_.append(static_cast<const char*>(source), length);
        return static_cast<int64_t>(length);
    }

private:
    std::string& sent_;
};

/// A server that answers from a script of bytes, and records what it was sent.
struct CannedServer {
    std::string replies;
    int starts = 0;
    std::vector<std::string> addresses;
    std::vector<std::vector<std::string>> arguments;
    std::vector<std::string> sent = std::vector<std::string>(8);

    RemoteFileClient client() {
        return RemoteFileClient([this](const std::string& address, std::span<const std::string> given) {
            ++starts;
            addresses.push_back(address);
            arguments.emplace_back(given.begin(), given.end());
            ServerStreams streams{smemopen("r+"),
                                  scbopen(std::make_unique<Recorder>(sent.at(starts - 1)), "w", kStreamNoSeek)};
            swrite(replies.data(), replies.size(), *streams.input);
            sseek(*streams.input, 0, SEEK_SET);
            return std::optional(std::move(streams));
        });
    }
};

void put_short(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value);
}

void put_long(std::string& bytes, int32_t value) {
    put_short(bytes, static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16));
    put_short(bytes, static_cast<uint16_t>(value));
}

class RemoteFileClientTest : public testing::Test {
protected:
    RemoteFileClientTest() { set_remote_file_system(&client); }
    ~RemoteFileClientTest() override {
        close_remote_connections();
        set_remote_file_system(nullptr);
    }

    test::Environment environment;
    CannedServer server;
    RemoteFileClient client = server.client();
};

TEST_F(RemoteFileClientTest, AReadOfMoreThanWasAskedDropsTheConnection) {
    server.replies = std::string("/far/x\0", 7);
    put_short(server.replies, 0);
    put_short(server.replies, 5);
    put_short(server.replies, 0);
    put_long(server.replies, 100000);  // far more than a stream's buffer asks for
    server.replies += std::string(100000, 'z');

    StreamPtr file = sopen("hostA!/far/x", "r");
    ASSERT_TRUE(file);
    EXPECT_EQ(sopen_last_name(), "hostA!/far/x");
    char bytes[16];
    EXPECT_EQ(sread(bytes, sizeof bytes, *file), 0);
    EXPECT_TRUE(file->failed());
    EXPECT_EQ(errno, EIO);
    // The next operation starts a new server, and the old stream only fails.
    EXPECT_FALSE(stream_stat("hostA!/far/x"));
    EXPECT_EQ(server.starts, 2);
    EXPECT_EQ(server.addresses[0], "hostA!ulmar6.2");
}

TEST_F(RemoteFileClientTest, TheServerTellsWhetherALockConflictsAndTheLinkStaysInStep) {
    server.replies = std::string("/far/x\0", 7);
    put_short(server.replies, 0);
    put_short(server.replies, 5);
    for (const auto& [status, conflict] : {std::pair{0, 1}, {EINVAL, 0}, {0, 0}}) {
        put_short(server.replies, status);
        put_short(server.replies, conflict);
    }

    StreamPtr file = sopen("hostA!/far/x", "r+");
    ASSERT_TRUE(file);
    EXPECT_EQ(stream_testlock(*file, StreamLock::kExclusive, 0, 10), 1);
    EXPECT_EQ(stream_testlock(*file, StreamLock::kShared, 0, 10), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(stream_testlock(*file, StreamLock::kExclusiveFile), 0);
    // A region without a length is refused before anything is sent.
    EXPECT_EQ(stream_testlock(*file, StreamLock::kShared, 0, 0), -1);
    EXPECT_EQ(stream_lock(*file, StreamLock::kExclusive, -1, 5), -1);
    EXPECT_EQ(server.starts, 1);
}

TEST_F(RemoteFileClientTest, AnUnboundedTextDropsTheConnection) {
    server.replies = std::string(5000, 'n');  // an opened path that never ends
    EXPECT_FALSE(sopen("hostA!/x", "r"));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(host_node("hostA!/x"), host_node("hostA!/y"));
    EXPECT_EQ(server.starts, 2);
}

TEST_F(RemoteFileClientTest, TracesHideTheLogonPassword) {
    user_record().debug_level |= kTraceFiles;
    std::string traced;
    al_set_trace_to_process([&](std::string_view text) { traced += text; });
    const std::string name = ":ann:" + kPassword + ":/qrv@hostA!/tmp/x";
    EXPECT_TRUE(host_node(name));
    // Another logon on the same host has a connection of its own; the plain name has a third.
    EXPECT_NE(host_node(":bob:" + kPassword + ":/qrv@hostA!/tmp/x"), host_node(name));
    EXPECT_NE(host_node("hostA!/tmp/x"), host_node(name));
    EXPECT_EQ(server.starts, 3);
    EXPECT_EQ(server.addresses[0], ":ann:" + kPassword + ":/qrv@hostA!ulmar6.2");
    al_set_trace_to_process(nullptr);
    EXPECT_THAT(traced, HasSubstr("attach_process(:ann:********:/qrv@hostA!ulmar6.2)"));
    EXPECT_THAT(traced, Not(HasSubstr(kPassword)));

    close_remote_connections();
    // The end request goes to every server, and nothing is waited for.
    for (int start = 0; start < 3; ++start) EXPECT_EQ(server.sent[start], std::string("\0\x7f", 2));
}

TEST_F(RemoteFileClientTest, TheServerIsNamedByTheEnvironmentAndGetsItsGroup) {
    al_setenv("ULMAR_SERVER", "dulmar");
    al_setenv("TARV_SCM_GRP", "grp1");
    EXPECT_TRUE(host_node("hostA!/x"));
    ::unsetenv("ULMAR_SERVER");
    ::unsetenv("TARV_SCM_GRP");
    EXPECT_TRUE(host_node("hostB!/x"));
    EXPECT_EQ(server.addresses, (std::vector<std::string>{"hostA!dulmar6.2", "hostB!ulmar6.2"}));
    EXPECT_EQ(server.arguments, (std::vector<std::vector<std::string>>{{"-set", "TARV_SCM_GRP=grp1"}, {}}));
}

}  // namespace
}  // namespace tarv
