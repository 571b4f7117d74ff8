// What Init leaves for the remote start of drivers: the next start of a server on the remote host logs on through the
// rexec peer with the client's user and password, and has strovi start it.
#include <gmock/gmock.h>

#include <cstdio>

#include "command_server/server.h"
#include "ipc/fixture.h"
#include "ipc/remote_info.h"
#include "ipc/server_start.h"
#include "support/network.h"

namespace tarv {
namespace {

using testing::HasSubstr;

std::string big_endian(uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xff);
    return bytes;
}

/// An Init request, its options in UTF-16.
std::string init_request(std::string_view options) {
    std::string request = "Ii" + big_endian(3) + ",si" + big_endian(static_cast<uint32_t>(options.size()));
    for (const char c : options) request += std::string{c, '\0'};
    return request + ';';
}

class RemoteInit : public IpcTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        environment.write("lib/ipc_info", "echo s " + test::build_path("test/echo_server") + "\n");
        rexec.emplace(test::system_python(),
                      std::vector<std::string>{test::peer_script("rexec_peer.py"), "512", "tarv", "rexec-secret",
                                               environment.path("rexec.log")},
                      environment.path("rexec.errors"));
        ASSERT_EQ(rexec->port(), 512);
    }

    /// Serves one Init; the reply, its texts in Latin-1.
    std::string serve_init(const std::string& password) {
        std::FILE* input = std::tmpfile();
        std::FILE* output = std::tmpfile();
        const std::string request = init_request("QRV=" + environment.root() +
                                                 ";QRV_HOSTNAME=localhost;QRV_OSUSER=tarv;QRV_OSPASSWORD=" + password);
        std::fwrite(request.data(), 1, request.size(), input);
        std::rewind(input);
        {
            Application::Server server("hollin", input, output);
            EXPECT_TRUE(server.hollin_command_loop());
        }
        std::string reply(4096, '\0');
        std::rewind(output);
        reply.resize(std::fread(reply.data(), 1, reply.size(), output));
        std::fclose(input);
        std::fclose(output);
        std::erase(reply, '\0');
        return reply;
    }

    test::Environment environment;
    std::optional<test::Peer> rexec;
};

TEST_F(RemoteInit, DriversStartThroughRexecAndStroviWithTheClientsLogon) {
    EXPECT_THAT(serve_init("rexec-secret"), HasSubstr("Connection failure (login failed)"));
    ASSERT_TRUE(ipc_has_remote_info());
    const ipc_remote_info info = ipc_read_remote_info("localhost").value();
    EXPECT_EQ(std::tie(info.host, info.os_user, info.password, info.port, info.protocol),
              std::tuple("localhost", "tarv", "rexec-secret", "", RemoteProtocol::rexec));

    const StreamPair server = ipc_start_server("localhost!echo").value();
    EXPECT_EQ(ask(server, "hello"), "hello");
    EXPECT_THAT(environment.read("rexec.log"), HasSubstr("user tarv command " + environment.path("bin/strovi6.2")));
}

TEST_F(RemoteInit, AWrongPasswordIsALoginFailureWithTheServicesText) {
    (void)serve_init("guess");
    EXPECT_FALSE(ipc_start_server("localhost!echo"));
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_EQ(ipc_connect_error_text(), "Permission denied.");
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("guess")));
}

}  // namespace
}  // namespace tarv
