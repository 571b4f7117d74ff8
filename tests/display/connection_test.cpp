/*
 * Tests how the runtime opens its link to a display server: through two named pipes set up by
 * hand, through a socket, or not at all. The link is global state, so the fixture resets it before
 * and after each test.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "display/codec.h"
#include "display/link.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "ipc/connection.h"
#include "vm/harness/test_machine.h"

namespace tarv {
namespace {

class Connection : public testing::Test {
protected:
    // vm is declared before directory, so the machine exists when al_get_qrv_tmp is called.
    Connection() : directory(*al_get_qrv_tmp()) { ds_reset_link(); }
    ~Connection() override {
        ds_reset_link();
        ::unsetenv("DS_SERVER");
    }

    std::string fifo(const std::string& name, mode_t mode = 0600) const {
        // An old entry has to go because mkfifo fails on an existing name. The mode is set again
        // by chmod because mkfifo applies the umask, which could turn 0644 into 0600.
        const std::string path = directory + "/" + name;
        ::unlink(path.c_str());
        ::mkfifo(path.c_str(), mode);
        ::chmod(path.c_str(), mode);
        return path;
    }

    bool open_manual(int32_t server_type) {
        return ds_open_connection({}, server_type, static_cast<int32_t>(DsConnectionKind::kManual), {}, false, {});
    }

    test::TestMachine vm;
    std::string directory;
};

TEST_F(Connection, TheManualSetUpSpeaksThroughTheUsersPrivateFifos) {
    const std::string read_path = fifo("vekta.to.kx");
    const std::string write_path = fifo("kx.to.vekta");
    ::setenv("DS_SERVER", "kx-debug", 1);
    std::string received(4, '\0');
    // Opening one end of a pipe normally blocks until the other end is opened, so the server needs
    // its own thread.
    std::thread server([&] {
        const int from_runtime = ::open(write_path.c_str(), O_RDONLY);
        const int to_runtime = ::open(read_path.c_str(), O_WRONLY);
        EXPECT_EQ(::read(from_runtime, received.data(), received.size()), 4);
        ::close(to_runtime);
        ::close(from_runtime);
    });
    // DS_SERVER overrides the kKa asked for here: the pipes that exist are named after kx.
    ASSERT_TRUE(open_manual(static_cast<int32_t>(DsServerType::kKa)));
    EXPECT_TRUE(ds_link().connected);
    EXPECT_GE(DsInputHandle(), 0);
    DsSendSync(0);
    server.join();
    EXPECT_EQ(received, std::string("\x9A\xEA\x00\x07", 4));
}

TEST_F(Connection, TheManualSetUpRefusesWhatOthersCouldUse) {
    fifo("ka.to.vekta", 0644);
    // This pipe stays acceptable, so the first three refusals come from what stands at the other
    // name: a pipe that others may read, a plain file, a symbolic link to a good pipe.
    fifo("vekta.to.ka");
    EXPECT_FALSE(open_manual(static_cast<int32_t>(DsServerType::kKa)));
    const std::string plain = directory + "/ka.to.vekta";
    ::unlink(plain.c_str());
    ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_FALSE(open_manual(static_cast<int32_t>(DsServerType::kKa)));
    ::unlink(plain.c_str());
    const std::string target = fifo("elsewhere");
    ::symlink(target.c_str(), plain.c_str());
    EXPECT_FALSE(open_manual(static_cast<int32_t>(DsServerType::kKa)));
    EXPECT_FALSE(open_manual(static_cast<int32_t>(DsServerType::kNone)));
    EXPECT_FALSE(ds_link().connected);
}

TEST_F(Connection, WithoutADisplayServerTheLinkGoesNowhere) {
    // Opening succeeds, but the handler and the Unicode flag passed in are not kept.
    EXPECT_TRUE(ds_open_connection({}, static_cast<int32_t>(DsServerType::kNone),
                                   static_cast<int32_t>(DsConnectionKind::kNone), [](std::string_view) {}, true, {}));
    EXPECT_FALSE(ds_link().connected);
    EXPECT_FALSE(ds_link().unicode);
    EXPECT_FALSE(ds_link().fatal_handler);
    EXPECT_FALSE(ds_open_connection({}, 2, 7, {}, false, {}));
}

TEST_F(Connection, ASocketStreamAnswersItsSocket) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // Descriptor is given ends[0], so the test closes just the other end.
    ASSERT_TRUE(ds_attach_streams(ipc_fd_connection(kIpcServer | kIpcPipe, platform::Descriptor(ends[0])), {}, false));
    EXPECT_EQ(DsInputHandle(), ends[0]);
    EXPECT_EQ(DsOutputHandle(), ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace tarv
