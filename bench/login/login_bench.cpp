// From a logon to the first message of the server that it starts: through the login daemon on host A, against
// runuser with the same PAM stack, which starts the same boot program on a socket pair. Both run strovi and the same
// server, which answers "server oke" at once. Only root may run runuser.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "support/login_daemon.h"
#include "support/network.h"

namespace tarv {
namespace {

struct World {
    World() {
        if (!test::isolate_network()) return;
        environment.emplace();
        login.emplace(*environment);
        environment->write("fast", "#!/bin/sh\nprintf 'server oke\\0' >&\"$3\"\n");
        ::chmod(environment->path("fast").c_str(), 0750);
        environment->write("lib/ipc_info", "fast s " + environment->path("fast") + "\n");
        environment->write("lib/user/r/r" + user_record().name,
                           std::string(test::LoginWorld::kHostA) + " TARV!" + environment->root() + " remote " +
                               user_pwd_encode_plain("secret").value() + " no no\n");
        test::remove_abandoned_pam_folders();
        up = login->start_daemon({.rexec = false, .port = 7150}, "A", 7150);
    }
    std::optional<test::Environment> environment;
    std::optional<test::LoginWorld> login;
    bool up = false;
};

World& world() {
    static World made;
    return made;
}

void through_the_daemon(benchmark::State& state) {
    World& made = world();
    if (!made.up) return state.SkipWithError("the login daemon did not start");
    for (auto _ : state) {
        // Dropping the pair closes the connection.
        if (!ipc_start_server(std::string(test::LoginWorld::kHostA) + "!fast"))
            return state.SkipWithError("the remote start failed");
    }
}

void through_runuser(benchmark::State& state) {
    World& made = world();
    if (!made.up || ::geteuid() != 0) return state.SkipWithError("runuser needs root and the test's accounts");
    const std::optional<std::string> runuser = platform::find_program("runuser");
    if (!runuser) return state.SkipWithError("no runuser");
    const std::vector<std::string> entries = {"fast", "1", "545", made.environment->root(), "tarv", "remote", "0", "0"};
    std::string vector = std::to_string(entries.size()) + '\0';
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) vector += *entry + '\0';
    std::vector<std::string> variables = made.login->variables();
    variables.push_back("QRV=" + made.environment->root());
    for (auto _ : state) {
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        platform::Command command{.program = *runuser,
                                  .arguments = {"-u", "remote", "--", made.environment->path("bin/strovi")},
                                  .variables = variables};
        command.input = ends[1];
        command.output = ends[1];
        auto child = platform::ChildProcess::start(command);
        ::close(ends[1]);
        if (!child) return state.SkipWithError("runuser did not start");
        (void)platform::send_all(ends[0], vector);
        std::string answers;
        char piece[256];
        while (answers.find("server oke") == std::string::npos) {
            const ssize_t count = ::read(ends[0], piece, sizeof piece);
            if (count <= 0) break;
            answers.append(piece, count);
        }
        ::close(ends[0]);
        child->wait();
        if (answers.find("server oke") == std::string::npos) return state.SkipWithError("runuser's start failed");
    }
    // Below runuser the PAM wrapper stays on, and the exec of each boot program leaves its folder.
    test::remove_abandoned_pam_folders();
}

// The PAM wrapper has room for the folders of some 60 processes at a time.
constexpr int kIterations = 20;
BENCHMARK(through_the_daemon)
    ->Name("logon_to_first_message/tarv")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);
BENCHMARK(through_runuser)
    ->Name("logon_to_first_message/runuser")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);

}  // namespace
}  // namespace tarv
