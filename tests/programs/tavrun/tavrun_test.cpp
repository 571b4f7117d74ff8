#include <gmock/gmock.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry.h"
#include "platform/service_state.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

constexpr const char* kService = "TarvJobDaemon test";

/// Appends a line to the file of events that the test reads.
constexpr std::string_view kNote = R"(
    function note(const string text()) {
        long out
        out = seq.open(getenv$("QRV") & "/events", "a")
        seq.puts(text, out)
        seq.close(out)
    }
    function long there(const string name()) {
        long size
        return(file.stat(getenv$("QRV") & "/" & name, size) = 0)
    }
)";

/// Runs its job until told to kill it, and ends when told to, or after a minute of its own.
constexpr std::string_view kJobDaemon = R"(
    function main() {
        long job, turn
        note("job daemon " & str$(vekta.pid()))
        job = activate("ottaadjob")
        for turn = 1 to 600
            if there("kill.job") then
                seq.unlink(getenv$("QRV") & "/kill.job")
                kill(job)
                job = 0
                note("job killed")
            endif
            if there("stop") then
                kill(job)
                note("job daemon ends")
                turn = 600
            else
                suspend(100)
            endif
        endfor
    })";

constexpr std::string_view kJob = R"(
    function main() {
        long turn
        for turn = 1 to 600 suspend(100) endfor
    })";

/// Asks the database, and leaves the marker only when it answered.
constexpr std::string_view kDatabaseWait = R"(table tttadv999
    function main() {
        long marker
        if db.first(tttadv999) = 0 then
            marker = seq.open(argv$(1), "w")
            seq.close(marker)
        endif
        note("wait " & argv$(1) & " " & argv$(2))
    })";

class Tavrun : public testing::Test {
protected:
    Tavrun() {
        test::install_tools_table(environment);
        test::install_program(environment, "setup", R"(table tttadv999
            function describe(const string session(), const string program()) {
                ttadv999.keyr = sprintf$("%-8sprog%-13s   01", "std", session)
                ttadv999.desc = "0" & program & "|14|||||||||"
                db.insert(tttadv999)
            }
            function main() {
                db.create.table(tttadv999)
                describe("ttaad5206m000", "ottaad5206m000")
                describe("ttaad5207m000", "ottaad5207m000")
                commit.transaction()
            })");
        EXPECT_EQ(test::run_runtime(environment, {"./setup"}).status, 0);
        install("ottaad5206m000", kJobDaemon);
        install("ottaadjob", kJob);
        install(
            "ottaad5207m000",
            R"(function main() { note("stop session") suspend(500) seq.close(seq.open(getenv$("QRV") & "/stop", "w")) })");
    }

    void install(const std::string& name, std::string_view body) {
        test::install_program(environment, name, std::string(kNote) + std::string(body));
    }

    void set_timeout(uint32_t seconds) {
        const platform::Status stored =
            update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
                registry.set(formatted("SOFTWARE\\Tarv\\%s", test::kEnvironmentName), "Tavrun DB timeout", seconds);
                return platform::Status();
            });
        ASSERT_TRUE(stored);
    }

    std::string events() const { return environment.read("events"); }

    bool events_say(std::string_view text) const {
        return test::eventually([&] { return events().find(text) != std::string::npos; });
    }

    /// The job daemon session's process id, once it has started.
    int session_id() const {
        EXPECT_TRUE(events_say("job daemon "));
        const std::string text = events();
        return std::atoi(text.c_str() + text.find("job daemon ") + std::string_view("job daemon ").size());
    }

    test::ForkedProcess start() const {
        return test::ForkedProcess([program = environment.path("bin/tavrun")] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            return ::execl(program.c_str(), program.c_str(), nullptr);
        });
    }

    static bool is_running() {
        return test::eventually(
            [] { return platform::service_status(kService).state == platform::ServiceState::running; });
    }

    test::Environment environment;
    test::SharedMemoryServer memory{environment};
};

TEST_F(Tavrun, StartsTheJobSessionAfterTheDatabaseWaitAndEndsItThroughTheStopSession) {
    install("ottiexdbup", kDatabaseWait);
    install("ottstpdeljlock", R"(function main() { note("clean") })");
    set_timeout(0);
    for (const char* left : {"tmp/ottiexdbup.0", "tmp/ottiexdbup.1"}) environment.write(left, "");

    test::ForkedProcess daemon = start();
    ASSERT_TRUE(is_running()) << environment.logs();
    const int session = session_id();
    EXPECT_THAT(events(),
                MatchesRegex("wait " + environment.path("tmp/ottiexdbup.2") + " 45\nclean\njob daemon [0-9]+\n"));
    EXPECT_FALSE(std::filesystem::exists(environment.path("tmp/ottiexdbup.2")));
    EXPECT_TRUE(std::filesystem::exists(environment.path("tmp/ottiexdbup.1")));

    environment.write("kill.job", "");
    ASSERT_TRUE(events_say("job killed\n"));
    EXPECT_TRUE(::kill(session, 0) == 0 && is_running()) << "a killed job stops nothing";

    ::kill(daemon.id(), SIGTERM);
    EXPECT_TRUE(test::eventually(
        [] { return platform::service_status(kService).state == platform::ServiceState::stop_pending; }));
    EXPECT_EQ(daemon.wait(), 0);
    EXPECT_THAT(events(), HasSubstr("job killed\nstop session\njob daemon ends\n"));
    EXPECT_EQ(platform::service_status(kService).state, platform::ServiceState::stopped);
    EXPECT_THAT(environment.logs(), AllOf(HasSubstr("Job Daemon Session 'ttaad5206m000' has been started."),
                                          HasSubstr("Job Daemon session 'ttaad5206m000' returned"),
                                          Not(HasSubstr("Job Daemon session returned"))));
}

TEST_F(Tavrun, StopsWhenTheSessionIsKilledAndStartsAgainAtOnce) {
    test::ForkedProcess first = start();
    ASSERT_TRUE(is_running());
    ::kill(session_id(), SIGKILL);
    EXPECT_EQ(first.wait(), 1) << "a job daemon that did not run until it was stopped did not do its job";
    EXPECT_THAT(environment.logs(), HasSubstr("Job Daemon session returned"));
    EXPECT_THAT(events(), Not(HasSubstr("stop session")));
    EXPECT_EQ(platform::service_status(kService).state, platform::ServiceState::stopped);

    std::filesystem::remove(environment.path("events"));
    test::ForkedProcess second = start();
    ASSERT_TRUE(is_running());
    const int session = session_id();
    ::kill(second.id(), SIGTERM);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_THAT(events(), HasSubstr("stop session\njob daemon ends\n"));
    EXPECT_TRUE(test::eventually([&] { return ::kill(session, 0) != 0; }));
}

TEST_F(Tavrun, DoesNotStartWhenTheDatabaseDoesNotAnswerOrTheUserIsUnknownOrTheRuntimeIsMissing) {
    install("ottiexdbup", R"(function main() { note("wait " & argv$(2)) })");
    set_timeout(7);
    EXPECT_EQ(start().wait(), 1);
    EXPECT_EQ(events(), "wait 7\n");
    EXPECT_THAT(environment.logs(), HasSubstr("Job daemon failed to start, database not up within 7 seconds"));

    const std::string kept_user = environment.read("lib/user/utarv");
    std::filesystem::remove(environment.path("lib/user/utarv"));
    EXPECT_EQ(start().wait(), 1);
    EXPECT_THAT(environment.logs(),
                HasSubstr("Could not validate user tarv as a valid Tarv user, Tavrun will terminate"));
    EXPECT_EQ(events(), "wait 7\n");

    environment.write("lib/user/utarv", kept_user);
    std::filesystem::remove(environment.path(test::object_path("ottiexdbup")));
    environment.replace_program("ntvekta", "not a program");
    EXPECT_EQ(start().wait(), 1) << "a job session that cannot be started ends the service at once";
    EXPECT_THAT(environment.logs(), AllOf(HasSubstr("Failed to start '\"" + environment.path("bin/ntvekta") +
                                                    "\" -server ttaad5206m000' - "),
                                          Not(HasSubstr("has been started"))));

    environment.replace_program("ntvekta");
    EXPECT_EQ(start().wait(), 1);
    EXPECT_THAT(environment.logs(), HasSubstr("Required file '" + environment.path("bin/ntvekta") +
                                              "' does not exist. Tavrun will terminate"));
    EXPECT_EQ(events(), "wait 7\n");
}

// A value that outgrows the room of the environment's values: the framework tells that it could not take them and
// goes on, and the job daemon, which needs them for its sessions, ends before it runs any.
TEST_F(Tavrun, AnEnvironmentWhoseBlockCannotBeBuiltEndsTheServiceBeforeItsSessions) {
    install("ottiexdbup", kDatabaseWait);
    const platform::Status stored = update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
        const std::string key = formatted("SOFTWARE\\Tarv\\%s\\Environment", test::kEnvironmentName);
        registry.set(key, "PART", std::string(600, 'p'));
        std::string whole;
        for (int copy = 0; copy < 20; ++copy) whole += "%PART%";
        registry.set(key, "WHOLE", whole);
        return platform::Status();
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(start().wait(), 1);
    EXPECT_THAT(environment.logs(), AllOf(HasSubstr("Enumerating QRV environments failed."),
                                          HasSubstr("Could not create environment settings. Tavrun will terminate")));
    EXPECT_FALSE(std::filesystem::exists(environment.path("events")));
    EXPECT_EQ(platform::service_status(kService).state, platform::ServiceState::stopped);
}

}  // namespace
}  // namespace tarv
