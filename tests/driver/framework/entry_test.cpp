#include "driver/framework/entry.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include "driver/framework/server/server.h"

#include "driver/framework/driver_test.h"
#include "env/settings/variables.h"
#include "env/system/host_addresses.h"
#include "env/trace/trace_log.h"
#include "ipc/connection.h"
#include "ipc/timers.h"
#include "ipc/wait.h"
#include "platform/file.h"

namespace tarv::driver::test {
namespace {

using tarv::test::eventually;
using testing::Not;

/// A driver program in a process of its own, serving over a socket that it inherited, as the boot program hands one
/// on; this process is its client. `prepare` runs in the driver's process before the program.
class SocketDriver {
public:
    explicit SocketDriver(const std::function<void()>& prepare) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("no sockets");
        platform::Descriptor near(ends[0]), far(ends[1]);
        driver_.emplace([&] {
            near = {};
            prepare();
            std::string name = "driver", client = std::to_string(::getppid()), flags = std::to_string(kIpcSocket),
                        socket = std::to_string(far.number());
            char* const args[] = {name.data(), client.data(), flags.data(), socket.data(), socket.data()};
            return dbs_program_main(
                args, []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
        });
        client_ = ipc_fd_connection(kIpcSocket, std::move(near));
        // The program says that it is there, and is told the hops by which it was started: none.
        if (sgetstring(*client_.input, kNoLengthLimit) != "server oke") throw std::runtime_error("no driver");
        sputstring(*client_.output, "");
        sflush(*client_.output);
    }

    int id() const { return driver_->id(); }
    int wait() { return driver_->wait(); }

    /// The answer; nothing when the driver has gone.
    template <class Request>
    std::optional<typename Request::Answer> call(const Request& request) {
        encode_request(*client_.output, request);
        typename Request::Answer answer;
        if (sflush(*client_.output) < 0 || !decode(*client_.input, answer)) return std::nullopt;
        return answer;
    }

    /// Whether the driver sleeps, as it does in its wait once it has answered.
    bool asleep() const {
        std::ifstream stat("/proc/" + std::to_string(id()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name_end = line.rfind(") ");
        return name_end != std::string::npos && line[name_end + 2] == 'S';
    }

    /// Whether `signal` has been sent to the driver and not yet taken.
    bool holds_signal(int signal) const {
        std::ifstream status("/proc/" + std::to_string(id()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
            if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) >> (signal - 1) & 1) return true;
        }
        return false;
    }

private:
    std::optional<tarv::test::ForkedProcess> driver_;
    StreamPair client_;
};

TEST(DriverProgram, RollsBackAndEndsCleanlyWhenGarbageFollowsItsRequests) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("lib/defaults/db_resource", "dbslog:040\ndbslog_name:" + environment.path("dbs.log") + "\n");
    environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()) +
                                                   request_bytes(AttSessionRequest{"main"}) +
                                                   request_bytes(ExeDbCntrRequest{1, D_READONLY, {}}) + "garbage");
    al_setenv("DB_MANUAL", "abc");
    tarv::test::ForkedProcess driver([] {
        char name[] = "driver";
        char* const args[] = {name};
        return dbs_program_main(args,
                                []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
    });

    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("D_ABORT on session"));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown request of type 103"));
    EXPECT_EQ(environment.read("tmp/dbs.to.client.abc").size(), 21u + 8 + 4) << "three answers";
    EXPECT_EQ(environment.read("tmp/driver" + std::to_string(driver.id()) + ".err"), "Started db driver manually\n");
}

TEST(DriverProgram, IsNamedByItsFirstArgumentOrAsTheLocalServer) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("tmp/client.to.dbs.abc", "");
    al_setenv("DB_MANUAL", "abc");
    char name[] = "db2server";
    char* const named[] = {name};
    for (const auto& [args, expected] :
         {std::pair(std::span<char* const>(named), "db2server"), std::pair(std::span<char* const>(), "local_server")}) {
        tarv::test::ForkedProcess driver([&] {
            dbs_driver_init(args,
                            []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
            return dbs_server_name() == expected ? 0 : 1;
        });
        EXPECT_EQ(driver.wait(), 0) << expected;
    }
}

TEST(DriverProgram, PutsTheAddressOfItsClientAtTheHeadOfTheTrace) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("tmp/client.to.dbs.abc", "");
    al_setenv("DB_MANUAL", "abc");
    const std::string trace = environment.path("trace");
    tarv::test::ForkedProcess driver([&] {
        char name[] = "driver", port[] = "4711x";
        char* const args[] = {name, port};
        dbs_driver_init(args, []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
        blat_set_selection("log \"" + trace + "\" proc 2");
        return 0;
    });
    ASSERT_EQ(driver.wait(), 0);

    std::vector<std::string> records;
    const std::string written = environment.read("trace");
    for (ByteReader in(written); !in.at_end();) {
        in.skip(8);
        const auto area = in.read<uint16_t>();
        const std::string data(in.bytes(in.read<uint16_t>()));
        ASSERT_TRUE(in.ok());
        if (area == kTraceProcess) records.push_back(data);
    }
    std::string address;
    ByteWriter out(address);
    out.write<int16_t>(2);
    out.zeros(2);
    out.write<uint32_t>(ipc_host_addr());
    out.write<int32_t>(4711);
    // Then the start of the process, and the selection that opened the trace.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], address);
    EXPECT_EQ(ByteReader(records[1]).read<uint16_t>(), 0);
}

TEST(DriverProgram, StartsItsLogForTheSqlTraceWhenNothingElseDid) {
    // In a process of its own: a case that ran before in this one may have started the log, which the driver
    // forked from it would find started.
    in_own_process([] {
        const tarv::test::Environment environment;
        start_driver_program();
        environment.write("lib/defaults/db_resource",
                          "tarv_sql_trace:1\ndbslog_name:" + environment.path("dbs.log") + "\n");
        environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()));
        al_setenv("DB_MANUAL", "abc");
        tarv::test::ForkedProcess driver([] {
            char name[] = "driver";
            char* const args[] = {name};
            return dbs_program_main(
                args, []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
        });

        EXPECT_EQ(driver.wait(), 0);
        EXPECT_THAT(environment.read("dbs.log"),
                    HasSubstr("Logging started mode 02000\n\t---- LOG QPS   INFO [0002000] ----"));
    });
}

TEST(DriverProgram, EndsWhenItsWaitHasNothingLeftToWaitFor) {
    const tarv::test::Environment environment;
    start_driver_program();
    SocketDriver driver([] {
        // The first wait serves a watch that takes every entry off the table, and leaves the error number of an
        // interrupted call behind: the next wait has nothing to wait for.
        static const platform::Event event = std::move(*platform::Event::create());
        IpcAddObject(
            event.descriptor(),
            [] {
                ipc_clear_io_table();
                errno = EINTR;
            },
            [] { return true; });
    });

    ASSERT_TRUE(eventually([&] { return environment.logs().find("No more data available") != std::string::npos; }))
        << "the driver waits for nothing, again and again";
    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("No more data available (errno 0)"));
    // The program returns, where an end of its client would end it through the end handler: its error file stays,
    // empty as it is.
    EXPECT_TRUE(platform::file_exists(environment.path("tmp/driver" + std::to_string(driver.id()) + ".err")));
}

TEST(DriverProgram, EndsThroughItsEndHandlerWhenStoppedInItsWait) {
    const tarv::test::Environment environment;
    start_driver_program();
    SocketDriver driver([] {});
    ASSERT_TRUE(eventually([&] { return driver.asleep(); }));
    ::kill(driver.id(), SIGTERM);
    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.logs(), Not(HasSubstr("No more data available")));
    EXPECT_FALSE(platform::file_exists(environment.path("tmp/driver" + std::to_string(driver.id()) + ".err")))
        << "the end handler removes an empty error file";
}

TEST(DriverProgram, ServesOnAfterAWaitThatATimerEnded) {
    const tarv::test::Environment environment;
    start_driver_program();
    const std::string fired = environment.path("fired");
    SocketDriver driver(
        [&] { al_timer_create(1, 20, TimerType::alarm_timer, [fired](const al_timer&) { std::ofstream{fired}; }); });

    ASSERT_TRUE(eventually([&] { return platform::file_exists(fired); }));
    const std::optional<AttServerAnswer> answer = driver.call(AttachedDriver::attach_request());
    ASSERT_TRUE(answer) << environment.logs();
    EXPECT_EQ(answer->pid, driver.id());
    EXPECT_THAT(environment.logs(), Not(HasSubstr("No more data available")));
}

TEST(DriverProgram, ServesOnAfterASignalInterruptsItsWait) {
    const tarv::test::Environment environment;
    start_driver_program();
    SocketDriver driver([] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        ::sigaction(SIGUSR1, &action, nullptr);
    });
    ASSERT_TRUE(driver.call(AttachedDriver::attach_request())) << environment.logs();

    ASSERT_TRUE(eventually([&] { return driver.asleep(); }));
    ::kill(driver.id(), SIGUSR1);
    // Sent before the driver has taken the signal, the request could end the wait first.
    ASSERT_TRUE(eventually([&] { return !driver.holds_signal(SIGUSR1); }));
    const std::optional<AttSessionAnswer> session = driver.call(AttSessionRequest{"main"});
    ASSERT_TRUE(session) << environment.logs();
    EXPECT_GT(session->s_id, 0);
    EXPECT_THAT(environment.logs(), Not(HasSubstr("No more data available")));
}

}  // namespace
}  // namespace tarv::driver::test
