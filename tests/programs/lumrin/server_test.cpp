#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "env/log/log.h"
#include "env/time/clock.h"
#include "ipc/shared_memory.h"
#include "ipc/shm_names.h"
#include "ipc/shm_server.h"
#include "platform/file.h"
#include "platform/wait.h"
#include "support/shared_memory_server.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// A process that attaches, does something, and then stays until it is killed.
class Client {
public:
    explicit Client(const std::function<void()>& action = [] {})
        : process_([&] {
              if (link_shm() != 0) return 1;
              action();
              done_->signal();
              return ::pause();
          }) {
        EXPECT_TRUE(platform::wait_readable(done_->descriptor(), std::chrono::seconds(30)));
    }

    void kill() { process_.kill(); }

private:
    platform::Result<platform::Event> done_ = platform::Event::create();
    test::ForkedProcess process_;
};

void leave_note(const char* text) {
    shm_set_slot(ShmSlot::options, shm_strsave(text));
}

std::string note() {
    const void* text = shm_slot(ShmSlot::options);
    return text ? static_cast<const char*>(text) : "none";
}

/// Takes what is left of the segment, down to its last bytes.
void fill_segment() {
    const ScopedShmFullHandler not_fatal([] { return 1; });
    for (size_t size = 4096; size >= 8; size /= 2) {
        while (shm_brk(size) != nullptr) continue;
    }
}

bool attach_count_becomes(int count) {
    return test::eventually([&] { return shm_get_info()->attach_count == count; });
}

class Lumrin : public testing::Test {
protected:
    Lumrin() { log_start_tool("test", kLogFile); }
    ~Lumrin() override {
        while (!shm_is_detached()) unlink_shm();
    }

    test::Environment environment;
};

TEST_F(Lumrin, ServesOneSegmentAtItsAddress) {
    test::SharedMemoryServer server(environment, {{"MaxSize", 3}});
    const Client writer([] { leave_note("hello"); });
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(note(), "hello");
    EXPECT_EQ(shm_get_info()->base, reinterpret_cast<void*>(0x30000000));
    EXPECT_EQ(shm_get_info()->size, 3u << 20);
    EXPECT_NEAR(shm_clock_time().value_or(al_time()), al_time(), 2);
    EXPECT_EQ(static_cast<ShmClock*>(shm_slot(ShmSlot::clock))->keeper, server.id());

    EXPECT_EQ(environment.run("lumrin").status, 1) << "a second server must be refused";
    EXPECT_EQ(note(), "hello");
    EXPECT_EQ(server.stop(), 0);
    EXPECT_FALSE(shm_clock_time());
}

TEST_F(Lumrin, ItsObjectsGoWithTheirLastUser) {
    test::SharedMemoryServer server(environment);
    test::ForkedProcess last_user([&] {
        link_shm();
        ::kill(server.id(), SIGTERM);
        std::exit(test::eventually([] { return !shm_server_running(); }) ? 0 : 1);
        return 1;
    });
    EXPECT_EQ(last_user.wait() + server.stop(), 0);
    for (const platform::SharedName& name :
         {shm_segment_name(), shm_sync_name(ShmSyncObject::mutex), shm_sync_name(ShmSyncObject::command_ready)}) {
        EXPECT_FALSE(platform::file_exists(platform::shared_object_path(name)));
    }
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(Lumrin, CountsAttachedProcessesAndForgetsTheDead) {
    const test::SharedMemoryServer server(environment);
    EXPECT_EQ(test::ForkedProcess([] { return link_shm() | unlink_shm(); }).wait(), 0);
    const Client living;
    for (int i = 0; i < 14; ++i) Client().kill();
    ASSERT_EQ(link_shm(), 0);
    EXPECT_TRUE(attach_count_becomes(2));
    EXPECT_EQ(shm_remove(), -1);
}

TEST_F(Lumrin, GoesOnWhenAClientIsKilledWithTheMutex) {
    const test::SharedMemoryServer server(environment);
    Client([] { shm_lock(); }).kill();
    ASSERT_EQ(link_shm(), 0);
    EXPECT_NE(shm_brk(8), nullptr);
    EXPECT_TRUE(attach_count_becomes(2));
}

TEST_F(Lumrin, ItsDeathStopsNobodyAndItsSuccessorKeepsTheSegmentInUse) {
    test::SharedMemoryServer first(environment);
    ASSERT_EQ(link_shm(), 0);
    leave_note("kept");
    first.kill();

    EXPECT_NE(shm_brk(8), nullptr);
    EXPECT_EQ(shm_request_load(0), -1);
    static_cast<ShmClock*>(shm_slot(ShmSlot::clock))->seconds -= 60;
    EXPECT_NEAR(al_now(), al_time(), 2);

    const test::SharedMemoryServer second(environment);
    EXPECT_EQ(note(), "kept");
    EXPECT_THAT(environment.logs(), HasSubstr("did not create fresh shared memory"));
    EXPECT_THAT(environment.logs(), HasSubstr("[Yes] [No] [Cancel] Answered: No"));
    EXPECT_EQ(shm_request_load(1), 0);
    second.load_report(2);
}

TEST_F(Lumrin, StartsAfreshWhenTheSegmentIsAbandonedOrIsToBeCleared) {
    test::SharedMemoryServer first(environment);
    Client([] { leave_note("abandoned"); }).kill();
    first.kill();
    EXPECT_EQ(link_shm(), -1);

    test::SharedMemoryServer second(environment);
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(note(), "none");
    leave_note("in use");
    second.stop();

    const test::SharedMemoryServer third(environment, {{"DefaultAlreadyExist", 6}});
    EXPECT_EQ(note(), "none");
}

TEST_F(Lumrin, KeepsAnExistingSegmentWithoutAskingWhenSoConfigured) {
    test::SharedMemoryServer first(environment);
    ASSERT_EQ(link_shm(), 0);
    leave_note("kept");
    first.kill();

    const test::SharedMemoryServer second(environment, {{"DefaultAlreadyExist", 7}});
    EXPECT_EQ(note(), "kept");
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("did not create fresh shared memory")));
}

TEST_F(Lumrin, CanChooseItsAddress) {
    const test::SharedMemoryServer server(environment, {{"UseSystemStartAddress", 1}, {"LoadAtStartup", 0}});
    const std::string mappings = test::read_file("/proc/" + std::to_string(server.id()) + "/maps");
    EXPECT_THAT(mappings, HasSubstr("/dev/shm/"));
    EXPECT_FALSE(mappings.starts_with("30000000-"));
}

TEST_F(Lumrin, FailsWhenItsUserCannotWork) {
    test::register_environment(environment);
    environment.write("lib/user/utarv", "unixuser:somebody_else\n");
    const test::ProgramResult result = environment.run("lumrin");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("Shared memory manager failed to initialize"));
}

constexpr const char* kFailedToInitialize = "Shared memory manager failed to initialize";

/// The texts appear in the log one after the other.
testing::AssertionResult says_in_turn(std::string_view log, std::initializer_list<std::string_view> texts) {
    size_t from = 0;
    for (const std::string_view text : texts) {
        from = log.find(text, from);
        if (from == std::string_view::npos) {
            return testing::AssertionFailure() << "no \"" << text << "\" where it belongs in:\n" << log;
        }
        from += text.size();
    }
    return testing::AssertionSuccess();
}

/// The clock of a segment whose server has been killed, which a test keeps attached.
ShmClock& abandoned_clock(const test::Environment& environment) {
    test::SharedMemoryServer first(environment);
    EXPECT_EQ(link_shm(), 0);
    first.kill();
    auto& clock = *static_cast<ShmClock*>(shm_slot(ShmSlot::clock));
    EXPECT_EQ(clock.keeper, first.id());
    clock.seconds = 0;
    return clock;
}

TEST_F(Lumrin, StartsNoClockWhenItsLoadCannotStart) {
    const ShmClock& clock = abandoned_clock(environment);
    test::register_environment(environment, {{"DefaultAlreadyExist", 7}});
    environment.write("lib/user/utarv", "unixuser:somebody_else\n");
    EXPECT_EQ(environment.run("lumrin").status, 1);
    const std::string logs = environment.logs();
    EXPECT_TRUE(says_in_turn(logs, {"init_user failed", "ShmStartLoad() failed", kFailedToInitialize}));
    EXPECT_THAT(logs, testing::Not(HasSubstr("ShmTimerStart() failed")));
    EXPECT_EQ(clock.seconds, 0);
}

TEST_F(Lumrin, LeavesTheClockToNobodyWhenItStops) {
    const ShmClock& clock = abandoned_clock(environment);
    const int32_t dead_keeper = clock.keeper;
    test::SharedMemoryServer second(environment, {{"DefaultAlreadyExist", 7}, {"MaintainTimer", 0}});
    EXPECT_EQ(clock.keeper, dead_keeper);
    EXPECT_EQ(clock.seconds, 0);
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(clock.keeper, 0);
}

TEST_F(Lumrin, ItsReportEndsWithTheStopWhileALoadGoesOn) {
    std::string table;
    for (int i = 0; i < 100'000; ++i) table += "omissing\n";
    environment.write("lib/srdd_tab6.2", table);
    test::SharedMemoryServer server(environment, {{"LoadAtStartup", 0}});
    ASSERT_EQ(link_shm(), 0);
    ASSERT_EQ(shm_request_load(1), 0);
    ASSERT_TRUE(test::eventually(
        [&] { return environment.read("tmp/lumrin.log").find(" \t not loaded") != std::string::npos; }));
    // One load at a time.
    ASSERT_EQ(shm_request_load(1), 0);
    EXPECT_TRUE(test::eventually([&] {
        return environment.logs().find("Log_mesg: Loading of Shared Memory is already active.") != std::string::npos;
    })) << environment.logs();
    EXPECT_THAT(environment.logs(), HasSubstr("[OK] Answered: OK"));
    EXPECT_EQ(server.stop(), 0);
    const std::string report = environment.read("tmp/lumrin.log");
    EXPECT_THAT(report, testing::Not(HasSubstr("Loading objects finished")));
    EXPECT_THAT(report, testing::Not(HasSubstr("Error while loading objects")));
    EXPECT_LT(std::ranges::count(report, '\n'), 2 * 100'000) << "the load was still going on at the stop";
}

/// While it lives, standard error goes to a file, and so does that of the processes started meanwhile.
class StandardErrorTo {
public:
    explicit StandardErrorTo(const std::string& path) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(file, 0);
        EXPECT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
        ::close(file);
    }
    StandardErrorTo(const StandardErrorTo&) = delete;
    ~StandardErrorTo() {
        ::dup2(kept_, STDERR_FILENO);
        ::close(kept_);
    }

private:
    int kept_ = ::dup(STDERR_FILENO);
};

TEST_F(Lumrin, SaysNothingOfALoadThatItsStopCutShort) {
    // A report that cannot be opened leaves the load on standard error, which the stop does not close.
    std::filesystem::create_directories(environment.path("elsewhere/lumrin.log"));
    ASSERT_EQ(::setenv("QRV_TMP", environment.path("elsewhere").c_str(), 1), 0);
    std::string table;
    for (int i = 0; i < 100'000; ++i) table += "omissing\n";
    environment.write("lib/srdd_tab6.2", table);
    std::optional<test::SharedMemoryServer> server;
    {
        const StandardErrorTo output(environment.path("output"));
        server.emplace(environment, test::SharedMemorySettings{{"LoadAtStartup", 0}});
    }
    ASSERT_EQ(link_shm(), 0);
    ASSERT_EQ(shm_request_load(1), 0);
    ASSERT_TRUE(
        test::eventually([&] { return environment.read("output").find(" \t not loaded") != std::string::npos; }));
    EXPECT_EQ(server->stop(), 0);
    const std::string output = environment.read("output");
    EXPECT_THAT(output, testing::Not(HasSubstr("Loading objects finished")));
    EXPECT_LT(std::ranges::count(output, '\n'), 2 * 100'000) << "the load was still going on at the stop";
}

TEST_F(Lumrin, SaysWhyItsClockCannotStartInASegmentThatIsFull) {
    test::SharedMemoryServer first(environment, {{"MaxSize", 1}, {"LoadAtStartup", 0}, {"MaintainTimer", 0}});
    ASSERT_EQ(link_shm(), 0);
    fill_segment();
    first.kill();
    ASSERT_EQ(shm_slot(ShmSlot::clock), nullptr);

    test::register_environment(environment, {{"DefaultAlreadyExist", 7}, {"MaintainTimer", 1}});
    EXPECT_EQ(environment.run("lumrin").status, 1);
    EXPECT_TRUE(says_in_turn(environment.logs(),
                             {"Failed to create shmtimer-area", "ShmTimerStart() failed", kFailedToInitialize}));
}

TEST(Environments, DoNotTouchEachOther) {
    const test::Environment one;
    const test::SharedMemoryServer first(one);
    const Client writer([] { leave_note("one"); });

    const test::Environment two;
    test::SharedMemoryServer second(two);
    EXPECT_EQ(test::ForkedProcess([] { return link_shm() != 0 || note() != "none" || unlink_shm() != 0; }).wait(), 0);
    second.stop();

    ::setenv("QRV", (one.root() + "/lib/..").c_str(), 1);
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(note(), "one");
    unlink_shm();
}

}  // namespace
}  // namespace tarv
