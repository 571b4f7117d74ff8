// The daemon's frame: its options, its choice of port, its refusal to start without protocols, and its logs.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "ipc/login_client.h"
#include "ipc/login_request.h"
#include "platform/local_socket.h"
#include "platform/registry.h"
#include "support/login_daemon.h"
#include "support/network.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs valmord, once for its output or as a daemon, and checks what it leaves behind: exit status,
// error text, registry values and log files. The option tests need an Environment alone; the
// fixture isolates the network first, then builds the Environment and the LoginWorld that starts
// and stops the daemon. Tests that change the registry or the log folder do so while no daemon
// runs, so that the next start finds the change. This helper gives nullopt for an unreadable
// registry, an absent value and a value of another type alike, so a comparison with a number fails
// in each case.
std::optional<uint32_t> stored(const std::string& name) {
    const platform::Result<platform::RegistryTree> tree = platform::read_registry(platform::Hive::kMachine);
    const platform::RegistryData* data = tree ? tree->find("SOFTWARE\\Tarv\\Services\\Protocols", name) : nullptr;
    if (!data || !std::holds_alternative<uint32_t>(*data)) return std::nullopt;
    return std::get<uint32_t>(*data);
}

TEST(DaemonOptions, InfoListsTheSupportedProtocolsAndWrongOnesTheUsage) {
    Environment environment;
    const ProgramResult info = environment.run("valmord", {"-info"});
    EXPECT_EQ(info.status, 0);
    // The list comes on the error stream although the status is 0. A blank follows each name, the
    // last one too, so the blank before the line end belongs to the text.
    EXPECT_EQ(info.errors, "Available protocol(s) for daemon: TarVLogin Rexec TarVSSPI TarvNamedPipes \n");

    // "--help" too is no option of the daemon's.
    for (const char* word : {"-help", "--help"}) {
        const ProgramResult refused = environment.run("valmord", {word});
        EXPECT_EQ(refused.status, 1) << word;
        EXPECT_THAT(refused.errors, HasSubstr("Wrong arguments provided. Daemon is not started.\n")) << word;
    }
    const ProgramResult wrong = environment.run("valmord", {"-nosuch"});
    EXPECT_THAT(wrong.errors, HasSubstr("Wrong arguments provided. Daemon is not started.\n"));
    EXPECT_THAT(wrong.errors,
                HasSubstr("Usage: valmord {-start|-stop|-remove} [-vV] [-d] [-di] [-p Portnumber] [-info]"));
    EXPECT_THAT(wrong.errors, HasSubstr("      -di : set -d option on strovi program\n"));
    EXPECT_EQ(wrong.status, 1);

    // Asked for with -h or -?, the usage is only logged.
    for (const char* asked : {"-h", "-?"}) {
        const ProgramResult help = environment.run("valmord", {asked});
        EXPECT_EQ(help.status, 0) << asked;
        EXPECT_THAT(help.errors, Not(HasSubstr("Usage: valmord"))) << asked;
        EXPECT_THAT(help.errors, Not(HasSubstr("Wrong arguments"))) << asked;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("    -info : tells which protocols are available for daemon 'valmord'"));
}

class Daemon : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.emplace();
        world.emplace(*environment);
    }

    // Declared before the world, so it is destroyed after it: the world is built from this
    // environment.
    std::optional<Environment> environment;
    std::optional<LoginWorld> world;
};

TEST_F(Daemon, RexecTakesPort512AndOtherwiseTheRegistrysPortIsStored) {
    // The settings name 7150 and yet 512 is awaited: with rexec on, the configured port does not
    // decide.
    ASSERT_TRUE(world->start_daemon({.rexec = true, .port = 7150}, "A", 512)) << world->daemon_output();
    EXPECT_EQ(stored("RexecListeningPort"), 512u);
    EXPECT_EQ(world->stop_daemon(), 0);

    // No port values at all: 7150, written back under both names.
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [](platform::RegistryTree& tree) {
        // The whole key goes, as the 512 that the first run stored would otherwise hide the
        // default.
        tree.remove_key("SOFTWARE\\Tarv\\Services\\Protocols");
        return platform::Status();
    }));
    ASSERT_TRUE(world->start_daemon({.rexec = false}, "B", 7150)) << world->daemon_output();
    EXPECT_EQ(stored("ListeningPort"), 7150u);
    EXPECT_EQ(stored("RexecListeningPort"), 7150u);
    // A stored 0 differs from no value, for which the helper gives nullopt and the comparison
    // fails.
    EXPECT_EQ(stored("RexecEnabled"), 0u);
    EXPECT_THAT(environment->logs(), HasSubstr("Starting daemon 'valmord', listening at port 7150."));
    // Its messages in the event log have their source.
    const platform::Result<platform::RegistryTree> tree = platform::read_registry(platform::Hive::kMachine);
    EXPECT_TRUE(
        tree->find(R"(SYSTEM\CurrentControlSet\Services\EventLog\Application\Zelto Halden)", "EventMessageFile"));
}

TEST_F(Daemon, ALocalSocketThatCannotBeMadeStopsTheStartWithItsError) {
    // Another listener holds the local socket's name.
    const platform::Result<platform::Descriptor> held =
        platform::listen_locally("TarvRexec", platform::SocketKind::messages);
    // The held name is what makes the start fail, so without it the rest would test nothing.
    ASSERT_TRUE(held);
    EXPECT_FALSE(world->start_daemon({.named_pipes = true, .port = 7150}, "A", 512));
    EXPECT_NE(world->stop_daemon(), 0);
    // The number is taken from errno's header, as it depends on the platform. Where it is 98, the
    // log must hold "CreateNamedPipe: error 98", and the listener's thread must report the same
    // number.
    const std::string expected = std::to_string(EADDRINUSE);
    EXPECT_THAT(environment->logs(), HasSubstr("CreateNamedPipe: error " + expected));
    EXPECT_THAT(environment->logs(), HasSubstr("CreateThread for NP listener: error " + expected));
}

TEST_F(Daemon, WithoutProtocolsTheServiceDoesNotStart) {
    // The login and SSPI protocols have to be switched off by name, since daemons started without
    // these settings serve them.
    EXPECT_FALSE(world->start_daemon({.rexec = false, .login = false, .sspi = false, .port = 7150}, "A", 7150));
    EXPECT_NE(world->stop_daemon(), 0);
    EXPECT_THAT(environment->logs(), HasSubstr("No protocols are available and/or enabled for daemon, exiting..."));
}

TEST_F(Daemon, TheDebugLogIsForOwnerAndGroupAndNeverFollowsALink) {
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150, .debug = true, .client_logging = true}, "A", 7150))
        << world->daemon_output();
    int16_t status = 0;
    std::string message;
    // The verification succeeds and gives the trace its lines for action 0. The start after it is
    // refused for its command, but the client's address is logged all the same.
    EXPECT_EQ(tarvlogin_v1(LoginWorld::kHostA, 7150, "remote", "secret", kLoginVerify, "", status, message, 256), 0);
    // Starts log where the client comes from.
    EXPECT_EQ(tarvlogin_v1(LoginWorld::kHostA, 7150, "remote", "secret", kLoginStart, "/bin/sh", status, message, 256),
              -1);
    world->stop_daemon();
    const std::string path = environment->path("log/valmord.debug");
    struct stat status_of_log {};
    ASSERT_EQ(::stat(path.c_str(), &status_of_log), 0);
    // The mask drops the file type that st_mode also carries. 0640 lets the owner read and write,
    // the group read, and others nothing.
    EXPECT_EQ(status_of_log.st_mode & 0777, 0640u);
    const std::string log = world->debug_log();
    // MatchesRegex must cover the whole log, so the pattern ends in a part that takes all further
    // lines. The eight characters in brackets are a time such as 12:34:56.
    EXPECT_THAT(
        log, testing::MatchesRegex(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}\[[0-9:]{8}\]: pid [0-9]+: Deamon: Enabled (.|\n)*)"));
    EXPECT_THAT(log, HasSubstr("Daemon: Tarv Login protocol is available.\n"));
    EXPECT_THAT(log, HasSubstr("Child: received:  user remote, action 0\n"));
    EXPECT_THAT(log, HasSubstr(" CheckUserInfo: Logon for remote succeeded.\n, error code 0\n"));
    EXPECT_THAT(environment->logs(), HasSubstr("User 'remote' login request from '127.0.0.1'"));

    // A link in the log's place is not written through.
    std::filesystem::remove(path);
    const std::string target = environment->write("elsewhere", "");
    // The old log had to be removed first, because create_symlink fails on a path that exists.
    std::filesystem::create_symlink(target, path);
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150, .debug = true}, "A", 7150));
    EXPECT_EQ(read_file(target), "");
    EXPECT_THAT(environment->logs(), HasSubstr("Could not open/create log file " + path + ", disabling debugging !"));
}

TEST_F(Daemon, TheStoredOptionDSwitchesTheDebugLogOnInTheLogDirectory) {
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [](platform::RegistryTree& tree) {
        // Here the debug option comes from the stored arguments, as the settings below leave debug
        // out. The trace then goes to valmord.log and not to valmord.debug.
        tree.set("SOFTWARE\\Tarv\\Services\\TarvLogicService", "StartupArguments", std::vector<std::string>{"-d"});
        return platform::Status();
    }));
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
    world->stop_daemon();
    EXPECT_THAT(read_file(environment->path("log/valmord.log")), HasSubstr("Deamon: Enabled debugging for "));
}

}  // namespace
}  // namespace tarv::test
