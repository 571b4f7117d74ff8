// The FTP client against pyftpdlib, in a network of the test's own.
#include <gmock/gmock.h>

#include "net/ftp_client.h"
#include "support/files.h"
#include "support/network.h"

namespace tarv::test {
namespace {

// Holds one server and one control connection per test. The folder is declared before the server,
// so it is destroyed after it and the paths given to the server outlast it.
class FtpClient : public testing::Test {
protected:
    // Must be the first call of a test. The network is isolated before the server starts, so that
    // server and client share it, and the files exist before the server is asked for them.
    // Whatever is in `more` follows the five fixed arguments of the peer.
    void start(std::vector<std::string> more = {}) {
        ASSERT_TRUE(isolate_network());
        folder.write("home/data.bin", std::string(300000, 'd'));
        std::vector<std::string> arguments = {peer_script("ftp_peer.py"), folder.path("home"), "tarv", "secret",
                                              folder.path("commands")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        server.emplace(system_python(), arguments, folder.path("server.log"));
        ASSERT_NE(server->port(), 0);
        ftp_init();
        ASSERT_TRUE(ftp_connect(server->address(), &control));
        ASSERT_TRUE(ftp_login("tarv", "secret", control));
    }

    // Runs while the server member still exists, so the quit has a peer to talk to. `control` is
    // still null if start() gave up before connecting.
    void TearDown() override {
        if (control) ftp_quit(control);
    }

    TemporaryDirectory folder;
    std::optional<Peer> server;
    ftp_netbuf* control = nullptr;
};

// The address handed to the peer is one that the isolated network cannot reach, so the 300000
// bytes arrive only if the client opens its data connection to the control peer instead.
TEST_F(FtpClient, PassiveDataGoesToTheControlPeerWhateverTheReplyNames) {
    start({"10.0.0.5"});
    ASSERT_TRUE(ftp_get(folder.path("out"), "data.bin", 'I', control)) << ftp_last_response(control);
    EXPECT_EQ(folder.read("out"), std::string(300000, 'd'));
    // The test sets no mode, so this line also shows that passive is the default.
    EXPECT_THAT(folder.read("commands"), testing::HasSubstr("PASV\n"));
}

TEST_F(FtpClient, ActiveModeListensWhereTheControlConnectionIs) {
    start();
    ASSERT_TRUE(ftp_options(kFtpConnMode, kFtpActive, control));
    // An unknown mode is refused and leaves the earlier choice in place: the transfer below still
    // sends PORT.
    EXPECT_FALSE(ftp_options(kFtpConnMode, 3, control));
    ASSERT_TRUE(ftp_put(folder.path("home/data.bin"), "copy.bin", 'I', control)) << ftp_last_response(control);
    EXPECT_EQ(folder.read("home/copy.bin"), std::string(300000, 'd'));
    // PORT carries four address numbers and then two for the port. The match stops after the
    // address because the port varies.
    EXPECT_THAT(folder.read("commands"), testing::HasSubstr("PORT 127,0,0,1,"));
    std::string path;
    ASSERT_TRUE(ftp_pwd(path, 100, control));
    // The path is the server's view, in which the home folder is the root.
    EXPECT_EQ(path, "/");
    uint64_t size = 0;
    ASSERT_TRUE(ftp_size("copy.bin", size, 'I', control));
    EXPECT_EQ(size, 300000u);
}

/// Gives up waiting for data, and waits for replies as long as they take.
int give_up_on_data(ftp_netbuf* connection, uint64_t, void*) {
    // Nonzero lets the wait go on and zero ends it, so only the data connection is abandoned.
    return connection->dir == kFtpControl;
}

TEST_F(FtpClient, AnIdleWaitThatGivesUpFailsTheGet) {
    start();
    folder.write("home/pause.bin", std::string(200000, 'p'));
    ASSERT_TRUE(ftp_options(kFtpCallback, reinterpret_cast<intptr_t>(give_up_on_data), control));
    // A short idle time brings the callback in soon after the server falls silent.
    ASSERT_TRUE(ftp_options(kFtpIdleTime, 50, control));
    // The server is silent after 64 KiB and then ends the file with 226: the short copy must not pass.
    for (const char mode : {'I', 'A'}) {
        EXPECT_FALSE(ftp_get(folder.path("out"), "pause.bin", mode, control)) << mode;
        EXPECT_LT(folder.read("out").size(), 200000u) << mode;
    }
}

TEST_F(FtpClient, AGetThatItsByteCallbackStopsFails) {
    start();
    // Small enough for the server to have sent it all, and its 226, when the callback stops the read.
    folder.write("home/small.bin", std::string(100000, 's'));
    ASSERT_TRUE(ftp_options(kFtpCallback, reinterpret_cast<intptr_t>(give_up_on_data), control));
    // The idle time is long here, so that the byte count and not a wait triggers the callback: at
    // 10000 bytes, a tenth of the file.
    ASSERT_TRUE(ftp_options(kFtpIdleTime, 60000, control));
    ASSERT_TRUE(ftp_options(kFtpCallbackBytes, 10000, control));
    for (const char mode : {'I', 'A'}) {
        EXPECT_FALSE(ftp_get(folder.path("out"), "small.bin", mode, control)) << mode;
        EXPECT_LT(folder.read("out").size(), 100000u) << mode;
    }
}

TEST_F(FtpClient, ALocalFileThatCannotBeMadeFailsBeforeTheServerHearsOfIt) {
    start();
    EXPECT_FALSE(ftp_get(folder.path("no/such/folder/out"), "data.bin", 'I', control));
    // The system's error text takes the place of a server reply, so a caller finds the reason in
    // the usual spot.
    EXPECT_EQ(std::string(ftp_last_response(control)), "No such file or directory\n");
    // With no RETR in the log, the local file must have been opened before the command was sent.
    EXPECT_THAT(folder.read("commands"), testing::Not(testing::HasSubstr("RETR")));
}

}  // namespace
}  // namespace tarv::test
