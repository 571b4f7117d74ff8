#include <gmock/gmock.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "programs/qdmpost/table_tools.h"
#include "support/programs.h"

namespace tarv {
namespace {

constexpr int kRows = 4000;

class InterruptedDump : public TableTools {
protected:
    InterruptedDump() { create("tctst001", kRows, fill_every_type); }

    /// Starts qdmpre on the table, and sends it the signal after the pause.
    int dump_and_signal(int signal, std::chrono::milliseconds pause, bool drop) {
        const std::string program = environment.path("bin/qdmpre"), dump = environment.path("dump");
        test::ForkedProcess child([&] {
            std::vector<const char*> arguments = {program.c_str(), "-s", "-N",        "tctst001", "-C",
                                                  "100",           "-O", dump.c_str()};
            if (drop) arguments.push_back("-k");
            arguments.push_back(nullptr);
            ::execv(program.c_str(), const_cast<char* const*>(arguments.data()));
            return 127;
        });
        std::this_thread::sleep_for(pause);
        ::kill(child.id(), signal);
        return child.wait();
    }

    /// A dump that is there must be whole: it loads all rows.
    void expect_no_dump_or_a_whole_one(const std::string& what) {
        if (!std::filesystem::exists(environment.path("dump"))) return;
        drop("tctst001");
        const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
        EXPECT_EQ(loaded.status, 0) << what << loaded.errors;
        EXPECT_EQ(rows("tctst001").size(), static_cast<size_t>(kRows)) << what;
        std::filesystem::remove(environment.path("dump"));
    }
};

TEST_F(InterruptedDump, AKilledOrStoppedDumpLeavesNoDumpOrAWholeOne) {
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        for (const int pause : {5, 40, 120, 300, 700, 1500}) {
            const std::string what = std::to_string(signal) + " after " + std::to_string(pause) + " ms";
            const int status = dump_and_signal(signal, std::chrono::milliseconds(pause), false);
            // A signal before the stop handler is there ends the program at once.
            if (signal != SIGKILL && status != 0) {
                EXPECT_THAT(status, testing::AnyOf(2, 128 + signal)) << what;
                EXPECT_FALSE(std::filesystem::exists(environment.path("dump.tmp"))) << what;
            }
            expect_no_dump_or_a_whole_one(what);
            if (!exists("tctst001")) create("tctst001", kRows, fill_every_type);
            std::filesystem::remove(environment.path("dump.tmp"));
        }
    }
}

TEST_F(InterruptedDump, AStoppedDumpThatDroppedItsTableKeepsTheRowsInItsFile) {
    for (const int pause : {40, 200, 600, 1500}) {
        const std::string what = "after " + std::to_string(pause) + " ms";
        const int status = dump_and_signal(SIGINT, std::chrono::milliseconds(pause), true);
        if (exists("tctst001")) {
            // Stopped before the drop: the table is whole, and no dump of it remains half.
            EXPECT_EQ(rows("tctst001").size(), static_cast<size_t>(kRows)) << what;
            EXPECT_FALSE(std::filesystem::exists(environment.path("dump"))) << what;
            continue;
        }
        // Dropped: its rows are in the dump, or in the file the dump was written to.
        const std::string file = std::filesystem::exists(environment.path("dump")) ? "dump" : "dump.tmp";
        ASSERT_TRUE(std::filesystem::exists(environment.path(file))) << what << " status " << status;
        const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path(file)});
        EXPECT_EQ(loaded.status, 0) << what << loaded.errors;
        EXPECT_EQ(rows("tctst001").size(), static_cast<size_t>(kRows)) << what;
        std::filesystem::remove(environment.path(file));
    }
}

TEST_F(InterruptedDump, ALoadThatIsKilledOrStoppedIsFinishedByAnAppendingRerun) {
    const std::vector<std::string> whole = rows("tctst001");
    ASSERT_EQ(run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")}).status, 0);
    const std::string program = environment.path("bin/qdmpost"), dump = environment.path("dump");
    for (const int signal : {SIGKILL, SIGINT}) {
        for (const int pause : {150, 400, 900}) {
            const std::string what = std::to_string(signal) + " after " + std::to_string(pause) + " ms";
            drop("tctst001");
            test::ForkedProcess child([&] {
                const char* arguments[] = {program.c_str(), "-s", "-I", dump.c_str(), nullptr};
                ::execv(program.c_str(), const_cast<char* const*>(arguments));
                return 127;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            ::kill(child.id(), signal);
            const int status = child.wait();
            if (signal == SIGINT && status != 0) {
                EXPECT_THAT(status, testing::AnyOf(2, 128 + SIGINT)) << what;
            }
            const test::ProgramResult rerun = run("qdmpost", {"-A", "-I", dump});
            EXPECT_EQ(rerun.status, 0) << what << rerun.errors;
            EXPECT_EQ(rows("tctst001"), whole) << what;
        }
    }
}

}  // namespace
}  // namespace tarv
