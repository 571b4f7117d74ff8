// However a test program ends, the servers of its environments end with it.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/environment.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

enum class Ending { kReturn, kException, kTerminate, kInterrupt, kKill, kKillGroup };

/// The processes that work in `root` or were started for it.
std::vector<std::string> processes_of(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (!is_digit(name[0])) continue;
        std::error_code unreadable;
        const std::string directory = fs::read_symlink(entry.path() / "cwd", unreadable).string();
        const std::string variables = test::read_file(entry.path() / "environ");
        const bool ours = directory.starts_with(root) || variables.find("QRV=" + root + '\0') != std::string::npos;
        if (ours) found.push_back(name + " " + test::read_file(entry.path() / "comm"));
    }
    return found;
}

/// Whether the process has ended, left to be waited for.
bool has_ended(int process) {
    siginfo_t info{};
    return ::waitid(P_PID, process, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == process;
}

/// A copy of the test program with an environment, its database server and its shared memory server, ended as
/// `ending` says once the servers run. Returns the environment's root.
std::string run_and_end(Ending ending, const test::TemporaryDirectory& outside) {
    const std::string ready = outside.path("ready");
    // The program ends only once the test has seen its servers: a program that returns at once could take them down
    // before they are looked for.
    const std::string seen = outside.path("seen");
    test::ForkedProcess program([&] {
        ::setpgid(0, 0);  // as under a time limit that ends the whole group
        // A program started in the background of a shell inherits SIGINT and SIGQUIT ignored; the endings under test
        // are those of a signal's default action.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        test::Environment environment;
        if (environment.run("dbcluster", {"start"}).status != 0) return 1;
        const test::SharedMemoryServer server(environment, {{"LoadAtStartup", 0}});
        // Written aside and renamed, so that the test never reads a file that is still empty.
        test::write_file(ready + ".part", environment.root());
        fs::rename(ready + ".part", ready);
        if (!test::eventually([&] { return fs::exists(seen); })) return 1;
        if (ending == Ending::kReturn) return 0;
        if (ending == Ending::kException) throw std::runtime_error("a case that throws");
        for (;;) ::pause();
    });
    // The program makes its database first, which on a busy machine takes longer than any fixed wait would allow, so
    // the wait is for the file or for the program's end.
    while (!fs::exists(ready) && !has_ended(program.id())) ::usleep(1000);
    if (!fs::exists(ready)) return "";
    const std::string root = test::read_file(ready);
    EXPECT_THAT(processes_of(root), testing::Not(testing::IsEmpty()));
    test::write_file(seen, "");
    constexpr int kSignals[] = {0, 0, SIGTERM, SIGINT, SIGKILL, SIGKILL};
    const int target = ending == Ending::kKillGroup ? -program.id() : program.id();
    if (const int signal = kSignals[static_cast<int>(ending)]) ::kill(target, signal);
    program.wait();
    return root;
}

TEST(ServersOfAnEnvironment, EndWithTheTestProgramHoweverItEnds) {
    for (const Ending ending :
         {Ending::kReturn, Ending::kException, Ending::kTerminate, Ending::kInterrupt, Ending::kKill}) {
        const test::TemporaryDirectory outside;
        const std::string root = run_and_end(ending, outside);
        ASSERT_FALSE(root.empty()) << "the servers do not start";
        EXPECT_TRUE(test::eventually([&] { return processes_of(root).empty(); }))
            << static_cast<int>(ending) << ": " << join(processes_of(root), ", ");
        EXPECT_TRUE(test::eventually([&] { return !fs::exists(root); })) << static_cast<int>(ending);
    }
}

}  // namespace
}  // namespace tarv
