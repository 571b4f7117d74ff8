#include <gmock/gmock.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"
#include "table_tools/dump_file.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

constexpr int kRows = 4000;
/// The load tool's exit code for a table that is there already.
constexpr int kTableExists = 6;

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

/// The lines of the dump, and how its reading ended.
std::pair<size_t, int> dump_lines(const std::string& name) {
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open(name, DumpAccess::kRead);
    if (!dump) return {0, kDumpFailed};
    size_t lines = 0;
    std::string line;
    int end = kDumpOk;
    while ((end = dump->dump_read_line(line)) == kDumpOk) ++lines;
    return {lines, end};
}

TEST_F(InterruptedDump, ADumpThatDropsItsTableKilledAtEachWriteOrSyncLosesNoRow) {
    const std::vector<std::string> whole = rows("tctst001");
    ASSERT_EQ(run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")}).status, 0);
    const std::pair<size_t, int> old_dump = dump_lines(environment.path("dump"));
    ASSERT_EQ(old_dump.second, kDumpEnd);
    // strace kills the program at its nth call that writes, syncs or renames; the exit status is given back. The leak
    // checker of a sanitized build cannot work in a traced process, and would fail the run that ends by itself.
    constexpr const char* kCalls = "write,pwrite64,fsync,fdatasync,rename,ftruncate,unlink";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> untraced_leaks = {std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") +
                                                     (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0"};
    const auto killed_at = [&](int call) {
        const std::string what = formatted("killed at call %d", call);
        const test::ProgramResult dumped = test::run_program(
            {.program = "strace",
             .arguments = {"-f", "-qq", "-o", "/dev/null", std::string("-e") + "trace=" + kCalls,
                           std::string("-e") + "inject=" + kCalls + ":signal=KILL:when=" + std::to_string(call),
                           environment.path("bin/qdmpre"), "-s", "-N", "tctst001", "-C", "100", "-O",
                           environment.path("dump"), "-k"},
             .variables = untraced_leaks,
             .directory = environment.root()});
        if (exists("tctst001")) {
            EXPECT_EQ(rows("tctst001"), whole) << what;
        } else {
            // Dropped: the rows are whole in the dump, or in the temporary dump that it was written as.
            const std::string file = std::filesystem::exists(environment.path("dump.tmp")) ? "dump.tmp" : "dump";
            const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path(file)});
            EXPECT_EQ(loaded.status, 0) << what << " " << file << loaded.errors;
            EXPECT_EQ(rows("tctst001"), whole) << what << " " << file;
            if (!exists("tctst001")) create("tctst001", kRows, fill_every_type);
        }
        // The name holds the old dump or the new one, whole, or one that reads as cut.
        const auto [lines, end] = dump_lines(environment.path("dump"));
        if (end == kDumpEnd) {
            EXPECT_EQ(lines, old_dump.first) << what;
        } else {
            EXPECT_THAT(end, testing::AnyOf(kDumpFailed, kDumpForeignPart, kDumpTruncated)) << what;
        }
        DumpFile::dump_remove(environment.path("dump.tmp"));
        EXPECT_THAT(dumped.status, testing::AnyOf(0, 128 + SIGKILL)) << what << dumped.errors;
        return dumped.status;
    };
    // The calls of a whole run, counted by strace, which writes its count of each kind on a line that ends in it.
    const std::string counted = environment.path("calls");
    ASSERT_EQ(test::run_program({.program = "strace",
                                 .arguments = {"-f", "-c", "-o", counted, std::string("-e") + "trace=" + kCalls,
                                               environment.path("bin/qdmpre"), "-s", "-N", "tctst001", "-C", "100",
                                               "-O", environment.path("dump")},
                                 .variables = untraced_leaks,
                                 .directory = environment.root()})
                  .status,
              0);
    int calls = 0;
    std::istringstream table(environment.read("calls"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        const std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() >= 5 && std::string_view(kCalls).find(words.back()) != std::string_view::npos)
            calls += parse_integer<int>(words[3]).value_or(0);
    }
    // Each of the first, each of the last, where the rows are synced, the table dropped and the dump named, and a few
    // between, among the rows' writes; the run that -k adds to it has a few more calls than the one counted.
    constexpr int kFirst = 5, kLast = 25, kBetween = 10;
    ASSERT_GT(calls, kFirst + kLast) << environment.read("calls");
    std::set<int> chosen;
    for (int call = 1; call <= kFirst; ++call) chosen.insert(call);
    for (int step = 1; step <= kBetween; ++step) chosen.insert(kFirst + step * (calls - kFirst - kLast) / kBetween);
    for (int call = calls - kLast; call <= calls + kLast; ++call) chosen.insert(call);
    int ended = 0;
    for (const int call : chosen) {
        if (ended != 0) break;
        if (killed_at(call) == 0) ended = call;
    }
    EXPECT_NE(ended, 0) << "a dump killed at every call up to " << *chosen.rbegin() << " never ended by itself";
}

/// TARV_LOAD_ROWS rows, 4,000 unless set.
int load_rows() {
    const char* given = std::getenv("TARV_LOAD_ROWS");
    return given ? std::atoi(given) : 4000;
}

/// A digest of the table's rows in PostgreSQL, and their count, without the identity that the driver gives each row
/// it inserts.
std::string digest(std::string_view table) {
    const test::DirectConnection database;
    const std::string name = formatted("ttctst001%03d", static_cast<int>(kCompany));
    std::string kept;
    const postgres::Rows columns = database.execute(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = 'tarv' AND table_name = '" + name +
        "' AND column_name <> 't__uuid' ORDER BY ordinal_position");
    for (int c = 0; c < columns.size(); ++c)
        kept += (c == 0 ? "" : ", ") + std::string(columns.value(c, 0).value_or(""));
    const postgres::Rows found =
        database.execute("SELECT md5(coalesce(string_agg(r, E'\\n' ORDER BY r), '')), count(*) FROM (SELECT md5(ROW(" +
                         kept + ")::text) AS r FROM tarv." + name + ") s");
    return std::string(table) + " rows " + std::string(found.value(0, 1).value_or("")) + " " +
           std::string(found.value(0, 0).value_or(""));
}

/// The load inserts in arrays, as an installation that loads large tables has the driver do, so that a signal also
/// falls within an array; the appending rerun too, whose arrays meet the rows that are there already.
class InterruptedLoad : public TableTools {
protected:
    InterruptedLoad() {
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource") +
                                                          "db2_max_array_size:1000\ndb2_array_insert:1\n");
        create("tctst001", load_rows(), fill_every_type);
    }
};

TEST_F(InterruptedLoad, ALoadThatIsKilledOrStoppedIsFinishedByAnAppendingRerun) {
    const std::string whole = digest("tctst001");
    ASSERT_EQ(run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")}).status, 0);
    const std::string program = environment.path("bin/qdmpost"), dump = environment.path("dump");
    // A large table commits every 10,000 rows, a small one every 100, as the tool does by default.
    const std::string per_transaction = std::to_string(std::clamp(load_rows() / 100, 100, 10'000));
    // Each signal falls within the load, wherever a table of this size has got to by then.
    drop("tctst001");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run("qdmpost", {"-s", "-r", per_transaction, "-I", dump}).status, 0);
    const auto load = std::chrono::steady_clock::now() - start;
    for (const int signal : {SIGKILL, SIGINT}) {
        for (const double share : {0.1, 0.35, 0.75}) {
            const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(load * share);
            const std::string what = formatted("%d after %lld ms", signal, static_cast<long long>(pause.count()));
            drop("tctst001");
            test::ForkedProcess child([&] {
                const char* arguments[] = {program.c_str(), "-s",   "-r", per_transaction.c_str(), "-I",
                                           dump.c_str(),    nullptr};
                ::execv(program.c_str(), const_cast<char* const*>(arguments));
                return 127;
            });
            std::this_thread::sleep_for(pause);
            ::kill(child.id(), signal);
            const int status = child.wait();
            if (signal == SIGINT && status != 0) {
                EXPECT_THAT(status, testing::AnyOf(2, 128 + SIGINT)) << what;
            }
            // However long the rerun takes to pass the rows that are there already.
            test::ForkedProcess rerun([&] {
                const char* arguments[] = {program.c_str(),         "-s", "-A",         "-r",
                                           per_transaction.c_str(), "-I", dump.c_str(), nullptr};
                ::execv(program.c_str(), const_cast<char* const*>(arguments));
                return 127;
            });
            EXPECT_EQ(rerun.wait(), 0) << what;
            EXPECT_EQ(digest("tctst001"), whole) << what;
        }
    }
}

/// The indexes of the table in PostgreSQL, by their definitions.
std::string indexes(std::string_view table) {
    const test::DirectConnection database;
    const std::string name = formatted("t%s%03d", std::string(table).c_str(), static_cast<int>(kCompany));
    const postgres::Rows found = database.execute(
        "SELECT coalesce(string_agg(indexdef, E'\\n' ORDER BY indexdef), '') FROM pg_indexes WHERE schemaname = "
        "'tarv' AND tablename = '" +
        name + "'");
    return std::string(found.value(0, 0).value_or(""));
}

/// TARV_FAST_KILLS kills of a fast load, 4 unless set, at random points of the time that a whole fast load takes and
/// a little past it (TARV_SEED repeats a run); each rerun goes on as its message says.
TEST_F(InterruptedLoad, AKilledFastLoadIsRecognisedAndItsResumeDoublesNoRowAndAddsTheIndexes) {
    ASSERT_EQ(run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")}).status, 0);
    const std::string program = environment.path("bin/qdmpost"), dump = environment.path("dump");
    const std::string per_transaction = std::to_string(std::clamp(load_rows() / 100, 100, 10'000));
    const std::vector<std::string> command{"-f", "-r", per_transaction, "-I", dump};
    drop("tctst001");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run("qdmpost", command).status, 0);
    const auto load = std::chrono::steady_clock::now() - start;
    const std::string whole = digest("tctst001"), built = indexes("tctst001");
    ASSERT_THAT(built, HasSubstr("UNIQUE"));
    const char* given = std::getenv("TARV_FAST_KILLS");
    const int kills = given ? std::max(std::atoi(given), 1) : 4;
    const char* seeded = std::getenv("TARV_SEED");
    const unsigned seed = seeded ? static_cast<unsigned>(std::atoll(seeded)) : std::random_device()();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> share(0.0, 1.1);
    int recognised = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(load * share(random));
        const std::string what =
            formatted("seed %u, kill %d after %lld ms", seed, kill, static_cast<long long>(pause.count()));
        drop("tctst001");
        test::ForkedProcess child([&] {
            std::vector<const char*> arguments{program.c_str()};
            for (const std::string& argument : command) arguments.push_back(argument.c_str());
            arguments.push_back(nullptr);
            ::execv(program.c_str(), const_cast<char* const*>(arguments.data()));
            return 127;
        });
        std::this_thread::sleep_for(pause);
        ::kill(child.id(), SIGKILL);
        const int killed = child.wait();
        // The same command again; a table that it finds there is named, and the message says how to go on.
        const test::ProgramResult again = run("qdmpost", command);
        if (killed != 0 && again.status == kTableExists && again.errors.find("-A") != std::string::npos) {
            ++recognised;
            EXPECT_THAT(again.errors, HasSubstr("a fast load did not finish")) << what;
            const test::ProgramResult resumed = run("qdmpost", {"-A", "-r", per_transaction, "-I", dump});
            EXPECT_EQ(resumed.status, 0) << what << resumed.errors;
        } else {
            EXPECT_THAT(again.status, testing::AnyOf(0, kTableExists)) << what << again.errors;
        }
        EXPECT_EQ(digest("tctst001"), whole) << what;
        EXPECT_EQ(indexes("tctst001"), built) << what;
    }
    std::printf("seed %u: %d of %d killed loads were left without their indexes\n", seed, recognised, kills);
}

}  // namespace
}  // namespace tarv
