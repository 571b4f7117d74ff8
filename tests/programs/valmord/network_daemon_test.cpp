// The daemon among other hosts: where it listens, and what clients that connect and say nothing, send rubbish or
// guess passwords can take from it.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ipc/login_client.h"
#include "ipc/login_request.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "support/files.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "util/checksums.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

constexpr int kPort = 7150;
constexpr const char* kOtherAddress = "10.62.0.2";
// The logons of one address checked or held at once after a failure.
constexpr double kGuessesAtOnce = 2;

int16_t verify(const std::string& host, const std::string& user, const std::string& password) {
    int16_t status = -1;
    std::string message;
    if (tarvlogin_v1(host, kPort, user, password, kLoginVerify, "", status, message, 256) == 0) return 0;
    return status;
}

/// The status of a check of the password, asked from the address `source` of this machine; -1 when no answer came.
int16_t verify_from(uint32_t source, const std::string& user, const std::string& password) {
    platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
    if (!socket || !platform::bind_tcp(socket->number(), {source, 0})) return -1;
    if (!platform::start_connect(socket->number(), {*platform::dotted_address(LoginWorld::kHostA), kPort})) return -1;
    bl_connection connection;
    connection.socket = socket->number();
    connection.timeout = 60;
    int16_t version = 0, status = -1;
    std::string text;
    if (bl_send_login_request(connection, user, password, kLoginVerify, "") != 0 ||
        bl_recv_short(connection, version) != 0 || bl_recv_reply(connection, status, text, 256, version) != 0)
        return -1;
    return status;
}

/// A connection to host A's daemon, made without waiting.
platform::Descriptor open_connection(const std::string& host = LoginWorld::kHostA) {
    platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
    if (!socket || !platform::set_blocking(socket->number(), false)) return {};
    (void)platform::start_connect(socket->number(), {*platform::dotted_address(host), kPort});
    return std::move(*socket);
}

/// A connection that has sent `bytes`; empty when it could not be made.
platform::Descriptor sending(std::string_view bytes) {
    platform::Descriptor socket = open_connection();
    platform::Watch watch{socket.number(), platform::Interest::write};
    const platform::Result<int> ready = platform::wait_for_any({&watch, 1}, std::chrono::seconds(5));
    if (!ready || *ready == 0 || !platform::send_all(socket.number(), bytes)) return {};
    return socket;
}

/// Whether the daemon ends the connection within `limit`, after whatever it answers first.
bool closed_within(int socket, std::chrono::seconds limit) {
    const std::chrono::nanoseconds end = platform::monotonic_time() + limit;
    char bytes[512];
    while (platform::monotonic_time() < end) {
        if (!platform::wait_readable(socket, std::chrono::milliseconds(100))) continue;
        const platform::Result<size_t> read = platform::receive_some(socket, bytes);
        if (!read || *read == 0) return true;
    }
    return false;
}

/// The daemon's processor time so far.
std::chrono::milliseconds processor_time_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    uint64_t user = 0, system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

/// Of the daemon's log, wherever its records go: the log files, and the event log.
uint64_t log_size(const Environment& environment) {
    std::error_code missing;
    uintmax_t size = std::filesystem::file_size(platform::event_log_path(), missing);
    if (missing) size = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(environment.path("log")))
        if (entry.is_regular_file()) size += entry.file_size();
    return size;
}

/// How many descriptors the process holds.
size_t descriptors_of(int pid) {
    std::error_code gone;
    size_t count = 0;
    for (auto entry = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone);
         entry != std::filesystem::directory_iterator(); entry.increment(gone))
        ++count;
    return count;
}

/// Lowers the soft limit only, which can be raised again.
bool limit_descriptors(int pid, uint64_t count) {
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) != 0) return false;
    limit.rlim_cur = count;
    return ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

/// While it lives, the daemons started take their pauses whole; the setting that skips them is given back at its end,
/// for the cases that a program runs after this one.
class PausesTaken {
public:
    PausesTaken() {
        if (const char* value = std::getenv("TARV_SKIP_PAUSES")) before_ = value;
        ::unsetenv("TARV_SKIP_PAUSES");
    }
    PausesTaken(const PausesTaken&) = delete;
    ~PausesTaken() {
        if (before_) ::setenv("TARV_SKIP_PAUSES", before_->c_str(), 1);
    }

private:
    std::optional<std::string> before_;
};

class NetworkDaemon : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.emplace();
    }

    void make_world(std::vector<TestAccount> accounts = {TestAccount()}) { world.emplace(*environment, accounts); }

    std::optional<Environment> environment;
    std::optional<LoginWorld> world;
};

TEST_F(NetworkDaemon, ListensOnEveryInterfaceUnlessTheResourceNarrowsIt) {
    ASSERT_TRUE(add_second_interface(kOtherAddress));
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .listen_address = ""}, "A", kPort))
        << world->daemon_output();
    EXPECT_TRUE(tcp_listening("0.0.0.0", kPort));
    EXPECT_EQ(verify(kOtherAddress, "remote", "secret"), 0) << world->daemon_output();
    EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), 0);
    EXPECT_EQ(world->stop_daemon(), 0);

    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .listen_address = kOtherAddress}, "A", kPort));
    EXPECT_EQ(verify(kOtherAddress, "remote", "secret"), 0);
    EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), kLoginFailed);
    EXPECT_EQ(world->stop_daemon(), 0);

    EXPECT_FALSE(world->start_daemon({.rexec = false, .port = kPort, .listen_address = "nosuchhost"}, "A", kPort));
    EXPECT_THAT(environment->logs(), HasSubstr("Unknown listen address 'nosuchhost'"));
    // The daemon logs the failure under its own keyword, and the box, which stands for the operator's screen, shows
    // it besides.
    const std::string logs = environment->logs();
    const auto logged_under = [&](std::string_view keyword) {
        for (size_t start = logs.find("S T A R T"); start != std::string::npos;) {
            const size_t next = logs.find("S T A R T", start + 1);
            const std::string_view message = std::string_view(logs).substr(start, next - start);
            if (message.find("keyword: " + std::string(keyword) + "\n") != std::string_view::npos &&
                message.find("Log_mesg: Failed to start TCP listener at port 7150\n") != std::string_view::npos)
                return true;
            start = next;
        }
        return false;
    };
    EXPECT_TRUE(logged_under("TarvLogindInit()")) << logs;
    EXPECT_TRUE(logged_under("svcfwk")) << logs;
}

TEST_F(NetworkDaemon, AClientThatSendsNothingOrHalfARequestIsDroppedAfterTheTimeOut) {
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .request_timeout = 1}, "A", kPort))
        << world->daemon_output();
    const platform::Descriptor silent = open_connection();
    const platform::Descriptor half_name = sending("TarVLo");
    const platform::Descriptor half_request = sending(std::string_view("TarVLogin\0\0\1\0", 13));
    ASSERT_TRUE(silent && half_name && half_request);
    for (const platform::Descriptor* socket : {&silent, &half_name, &half_request})
        EXPECT_TRUE(closed_within(socket->number(), std::chrono::seconds(20)));
    const std::string logs = environment->logs();
    EXPECT_THAT(logs, HasSubstr("recv error"));
    EXPECT_THAT(logs, HasSubstr("error receiving request block"));
    // It goes on serving.
    EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), 0);
}

TEST_F(NetworkDaemon, WhatAClientSendsIsNeverLoggedAndRefusalsComeAtABoundedRate) {
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();
    // A password, perhaps, where the name of a protocol belongs; the same string twice shows the same.
    for (const std::string& rubbish : {"password=hunter2 \x01\xff"s + std::string(100, 'x'), "pw"s, "pw"s}) {
        const platform::Descriptor socket = sending(rubbish + '\0');
        ASSERT_TRUE(socket);
        EXPECT_TRUE(closed_within(socket.number(), std::chrono::seconds(10)));
    }
    const std::string told = environment->logs();
    EXPECT_THAT(told, testing::ContainsRegex("Unknown protocol from 127\\.0\\.0\\.[0-9]+: a first string of 119 bytes, "
                                             "fingerprint [0-9A-F]{12}\n"));
    EXPECT_THAT(told, Not(HasSubstr("hunter2")));
    EXPECT_THAT(told, Not(HasSubstr("pw\n")));
    const std::regex short_one("a first string of 2 bytes, fingerprint ([0-9A-F]{12})");
    std::vector<std::string> fingerprints;
    for (auto found = std::sregex_iterator(told.begin(), told.end(), short_one); found != std::sregex_iterator();
         ++found)
        fingerprints.push_back((*found)[1]);
    ASSERT_EQ(fingerprints.size(), 2u) << told;
    EXPECT_EQ(fingerprints[0], fingerprints[1]);
    EXPECT_NE(fingerprints[0], sha1_hex("pw").substr(0, 12));

    // Fifty more: a period's records, and no more.
    const uint64_t before = log_size(*environment);
    for (int count = 0; count < 50; ++count) {
        const platform::Descriptor socket = sending(std::string_view("nonsense\0", 9));
        ASSERT_TRUE(socket);
        EXPECT_TRUE(closed_within(socket.number(), std::chrono::seconds(10)));
    }
    const std::string logs = environment->logs();
    size_t records = 0;
    for (size_t at = logs.find("Unknown protocol"); at != std::string::npos; at = logs.find("Unknown protocol", at + 1))
        ++records;
    EXPECT_EQ(records, 20u);
    EXPECT_LT(log_size(*environment) - before, 20'000u);

    // Refusals of a protocol that is not on pause five seconds each, which pass for a period when pauses are
    // skipped; then the number left out is told.
    for (int count = 0; count < 13; ++count) {
        const platform::Descriptor socket = sending(std::string_view("TarvNamedPipes\0", 15));
        ASSERT_TRUE(socket);
        EXPECT_TRUE(closed_within(socket.number(), std::chrono::seconds(10)));
    }
    const platform::Descriptor last = sending(std::string_view("nonsense\0", 9));
    ASSERT_TRUE(last);
    EXPECT_TRUE(closed_within(last.number(), std::chrono::seconds(10)));
    EXPECT_THAT(environment->logs(), testing::ContainsRegex("[0-9]+ messages of refused connections were left out"));
}

TEST_F(NetworkDaemon, ThousandsOfIdleConnectionsAndFewDescriptorsLeaveLogonsServed) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks probe memory through a pipe of their own, which a daemon without descriptors
    // cannot make: they fail, and the daemon with them.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    constexpr int kIdle = 5000;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < kIdle + 200) GTEST_SKIP() << "this process may open only " << own.rlim_max << " descriptors";
    const rlimit raised{.rlim_cur = own.rlim_max, .rlim_max = own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    make_world();
    // The idle clients are held past the test's own waits: a loaded machine hands them over slowly, and those dropped
    // at the request time-out would give their descriptors back before the daemon runs out.
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .request_timeout = 600}, "A", kPort))
        << world->daemon_output();
    ASSERT_TRUE(limit_descriptors(world->daemon_id(), 256));
    const uint64_t log_before = log_size(*environment);

    std::vector<platform::Descriptor> idle;
    for (int count = 0; count < kIdle; ++count) {
        idle.push_back(open_connection());
        ASSERT_TRUE(idle.back());
    }
    // The kernel hands them over a few at a time, as their clients try again; the daemon runs out of descriptors.
    const std::chrono::nanoseconds flooded = platform::monotonic_time() + std::chrono::seconds(180);
    while (environment->logs().find("out of descriptors") == std::string::npos && platform::monotonic_time() < flooded)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Should it never run out, what it holds says why: its descriptors and their limit.
    EXPECT_THAT(environment->logs(), HasSubstr("accept() failed: error 24: out of descriptors, serving at most"))
        << descriptors_of(world->daemon_id()) << " descriptors open; "
        << read_file("/proc/" + std::to_string(world->daemon_id()) + "/limits");
    const std::chrono::nanoseconds start = platform::monotonic_time();
    const std::chrono::milliseconds used_before = processor_time_of(world->daemon_id());
    for (int logon = 0; logon < 5; ++logon) {
        EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), 0) << world->daemon_output();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(platform::monotonic_time() - start);
    const std::chrono::milliseconds used = processor_time_of(world->daemon_id()) - used_before;
    EXPECT_LT(used.count() * 20, elapsed.count()) << used.count() << " ms of " << elapsed.count() << " ms";
    EXPECT_LT(log_size(*environment) - log_before, 40'000u);
    idle.clear();
    EXPECT_EQ(world->stop_daemon(), 0);
}

TEST_F(NetworkDaemon, WrongPasswordsAreAnsweredSlowlyWhileAnotherClientLogsOnAtOnce) {
    // The delay after a failure is a pause of the daemon's own, which a test skips unless it looks at it.
    const PausesTaken pauses;
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();

    // The guesser is a process of its own: the login client, like the runtime that it serves, keeps to one thread.
    // It writes a byte for each answer it has, and stops when the test closes its end of `stop`.
    int answers[2];
    int stop[2];
    ASSERT_EQ(::pipe(answers), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t guesser = ::fork();
    ASSERT_NE(guesser, -1);
    if (guesser == 0) {
        ::close(answers[0]);
        ::close(stop[1]);
        do {
            const char answer = verify(LoginWorld::kHostA, "remote", "guess") == kLoginRefused ? 'r' : 'x';
            if (::write(answers[1], &answer, 1) != 1) ::_exit(1);
        } while (!platform::wait_readable(stop[0], std::chrono::milliseconds(0)));
        ::_exit(0);
    }
    ::close(answers[1]);
    ::close(stop[0]);
    // While the guesser waits for its answers, the right password is let in at once, again and again: once the daemon
    // has told of the first guess's failure, whose answer it holds back.
    EXPECT_TRUE(eventually([&] { return environment->logs().find("Logon for remote failed.") != std::string::npos; }))
        << environment->logs();
    for (int logon = 0; logon < 5; ++logon) EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), 0);
    EXPECT_FALSE(platform::wait_readable(answers[0], std::chrono::milliseconds(0)));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ::close(stop[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(guesser, &status, 0), guesser);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string answered(8, '\0');
    const ssize_t guesses = ::read(answers[0], answered.data(), answered.size());
    ::close(answers[0]);
    answered.resize(std::max<ssize_t>(guesses, 0));
    EXPECT_GE(guesses, 1);
    EXPECT_LE(guesses, 3);
    EXPECT_EQ(answered, std::string(answered.size(), 'r'));
}

/// How many wrong passwords the daemon has checked so far.
size_t failed_checks(const Environment& environment) {
    const std::string logs = environment.logs();
    size_t checked = 0;
    for (size_t at = 0; (at = logs.find("Logon for remote failed.", at)) != std::string::npos; ++at) ++checked;
    return checked;
}

TEST_F(NetworkDaemon, GuessesFromOneAddressAreCheckedTwoAtATimeHoweverManyConnectionsItOpens) {
    // The delay after a failure is a pause of the daemon's own, which a test skips unless it looks at it.
    const PausesTaken pauses;
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();
    // Right passwords from one address, many at once, with no failure before them: none is held back.
    std::vector<pid_t> clients;
    for (int client = 0; client < 8; ++client) {
        const pid_t pid = ::fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) ::_exit(verify_from(*platform::dotted_address("127.0.0.8"), "remote", "secret") == 0 ? 0 : 1);
        clients.push_back(pid);
    }
    for (const pid_t pid : clients) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    constexpr int kGuessers = 32;
    const uint32_t guessing = *platform::dotted_address("127.0.0.9");
    // Each guesser is a process of its own, as the login client keeps to one thread; each writes a byte for each
    // answer, and stops when the test closes its end of `stop`.
    int answers[2];
    int stop[2];
    ASSERT_EQ(::pipe(answers), 0);
    ASSERT_EQ(::pipe(stop), 0);
    std::vector<pid_t> guessers;
    for (int guesser = 0; guesser < kGuessers; ++guesser) {
        const pid_t pid = ::fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            ::close(answers[0]);
            ::close(stop[1]);
            for (int guess = 0; !platform::wait_readable(stop[0], std::chrono::milliseconds(50)); ++guess) {
                const char answer =
                    verify_from(guessing, "remote", "guess" + std::to_string(guess)) == kLoginRefused ? 'r' : 'x';
                if (::write(answers[1], &answer, 1) != 1) ::_exit(1);
            }
            ::_exit(0);
        }
        guessers.push_back(pid);
    }
    ::close(answers[1]);
    ::close(stop[0]);
    // Another address is let in at once while they guess.
    EXPECT_TRUE(eventually([&] { return failed_checks(*environment) > 0; }));
    for (int logon = 0; logon < 3; ++logon) EXPECT_EQ(verify(LoginWorld::kHostA, "remote", "secret"), 0);
    // Once the first guesses have failed, two at most are checked at once, each answered after two seconds: one a
    // second, where each connection would make one every two seconds.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const size_t before = failed_checks(*environment);
    const std::chrono::nanoseconds from = platform::monotonic_time();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const size_t after = failed_checks(*environment);
    const double seconds = std::chrono::duration<double>(platform::monotonic_time() - from).count();
    ::close(stop[1]);
    for (const pid_t pid : guessers) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::string answered;
    char byte;
    while (::read(answers[0], &byte, 1) == 1) answered += byte;
    ::close(answers[0]);
    EXPECT_EQ(answered, std::string(answered.size(), 'r'));
    EXPECT_LE(static_cast<double>(after - before), seconds / 2 * kGuessesAtOnce + kGuessesAtOnce)
        << after - before << " in " << seconds << " s";
    const std::string logs = environment->logs();
    EXPECT_NE(logs.find("Logon for remote from 127.0.0.9 held back: 2 of that address are under way"),
              std::string::npos);
}

TEST_F(NetworkDaemon, AFailedWaitLeavesTheServiceRunningUntilItIsStopped) {
#ifdef __SANITIZE_ADDRESS__
    // As above: with one descriptor the sanitizers' own checks fail before the daemon's wait does.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    // The log file stays open, where an event would need a descriptor of its own.
    ::setenv("USE_LOGFILE", "1", 1);
    make_world();
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort}, "A", kPort)) << world->daemon_output();
    // Fewer descriptors than the wait watches: its next wait fails.
    ASSERT_TRUE(limit_descriptors(world->daemon_id(), 1));
    const platform::Descriptor waking = open_connection();
    ASSERT_TRUE(eventually([&] {
        return environment->logs().find("No more data available (errno 22)") != std::string::npos;
    })) << environment->logs();
    platform::pause(std::chrono::seconds(1));
    // The daemon closes its listener after it has logged the failure.
    EXPECT_TRUE(eventually([&] { return !tcp_listening(LoginWorld::kHostA, kPort); }));
    ASSERT_TRUE(limit_descriptors(world->daemon_id(), 1024));
    EXPECT_FALSE(tcp_listening(LoginWorld::kHostA, kPort));
    EXPECT_TRUE(world->daemon_running());
    EXPECT_EQ(world->stop_daemon(), 0);
}

TEST_F(NetworkDaemon, AUserAtADomainLogsOnAsTheDomainsUser) {
    make_world({TestAccount(), {.name = "EXAMPLE\\jdoe", .password = "domain", .user_id = 4712}});
    ASSERT_TRUE(world->start_daemon({.rexec = false, .port = kPort, .debug = true}, "A", kPort))
        << world->daemon_output();
    EXPECT_EQ(verify(LoginWorld::kHostA, "jdoe@EXAMPLE", "domain"), 0);
    EXPECT_EQ(verify(LoginWorld::kHostA, "EXAMPLE\\jdoe", "domain"), 0);
    EXPECT_EQ(verify(LoginWorld::kHostA, "jdoe", "domain"), kLoginRefused);
    world->stop_daemon();
    EXPECT_THAT(world->debug_log(), HasSubstr(" CheckUserInfo: Logon for EXAMPLE\\jdoe succeeded.\n"));
    EXPECT_THAT(world->debug_log(), HasSubstr(" CheckUserInfo: Logon for jdoe failed.\n"));
}

}  // namespace
}  // namespace tarv::test
