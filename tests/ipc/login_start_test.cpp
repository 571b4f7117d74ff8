// Remote starts over the login daemon's own protocol: the daemon runs as host A in a network of its own, and the
// server that strovi starts there runs as the account that logged on.
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/fixture.h"
#include "ipc/login_client.h"
#include "ipc/server_start.h"
#include "ipc/socket_start.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class LoginStart : public IpcTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        world.emplace(environment);
        environment.write("lib/ipc_info", "echo s " + test::build_path("test/echo_server") + "\n");
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
    }

    void use_password(const std::string& password) {
        environment.write("lib/user/r/r" + user_record().name,
                          formatted("%s TARV!%s remote %s no no\n", test::LoginWorld::kHostA,
                                    environment.root().c_str(), user_pwd_encode_plain(password).value().c_str()));
    }

    std::optional<test::LoginWorld> world;
};

TEST_F(LoginStart, TheServerRunsAsTheAccountThatLoggedOn) {
    use_password("secret");
    const std::optional<StreamPair> server = ipc_start_server(std::string(test::LoginWorld::kHostA) + "!echo");
    ASSERT_TRUE(server) << environment.logs() << world->daemon_output();
    EXPECT_EQ(ask(*server, "user"), std::to_string(world->accounts().front().user_id));
    EXPECT_EQ(ask(*server, "hello"), "hello");
}

TEST_F(LoginStart, AWrongPasswordIsRefusedAndStartsNothing) {
    use_password("guess");
    EXPECT_FALSE(ipc_start_server(std::string(test::LoginWorld::kHostA) + "!echo"));
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::remote_start);
    EXPECT_EQ(ipc_connect_error_text(), "Authorization failure");
    EXPECT_THAT(environment.logs(), HasSubstr("tarvlogin failed on host '127.0.0.2' username 'remote'"));
    EXPECT_EQ(test::processes_of(world->accounts().front().user_id), 0);
}

}  // namespace
}  // namespace tarv
