// Runtimes that commit to audited tables at once, each through its own audit server, while some runtimes and some
// audit servers are killed in the middle: every commit that a program saw succeed is in each trail that it wrote, once
// and whole, and later commits work.

#include <gmock/gmock.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "support/programs.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "trail_reader.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr std::string_view kTables[] = {"tccom001", "tccom002"};
constexpr std::string_view kKeys[] = {"cuno", "srep"};

// Each transaction writes a row into one table or into both, in a random order, keyed by the runtime's number and
// the transaction's; one in twenty is rolled back. A commit that succeeded is reported by its code and its tables.
constexpr std::string_view kWorker = R"(table ttccom001 table ttccom002
    function main() {
        long runtime, count, n, tables, first
        string code(6)
        runtime = lval(argv$(1))
        count = lval(argv$(2))
        rnd.init(runtime)
        for n = 1 to count
            code = sprintf$("%02d%04d", runtime, n)
            tables = 1 + rnd.i(3)
            first = rnd.i(2)
            tccom001.cuno = code
            tccom001.name = sprintf$("%s first", code)
            tccom002.srep = code
            tccom002.name = sprintf$("%s second", code)
            if first = 0 and tables <> 2 then
                db.insert(ttccom001)
            endif
            if tables <> 1 then
                db.insert(ttccom002)
            endif
            if first = 1 and tables <> 2 then
                db.insert(ttccom001)
            endif
            if rnd.i(20) = 0 then
                abort.transaction()
            else
                if commit.transaction() = 0 then
                    vek.mesg$(sprintf$("committed %s %d", code, tables))
                endif
            endif
        endfor
    })";

class KilledRuntimes : public testing::Test {
protected:
    KilledRuntimes() {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        for (size_t t = 0; t < std::size(kTables); ++t) {
            const std::string table(kTables[t]);
            const std::string name = "d" + table;
            const std::string audited =
                formatted("A\n:COLS %-17s%s.name\n", (table + "." + std::string(kKeys[t])).c_str(), table.c_str());
            write_dictionary_file(environment, name, environment.read("application/dtccom/" + name) + audited);
        }
        environment.write("lib/tabledef6.2", "tccom:*:db2:Y\n*:*:db2\n");
        environment.write("lib/auditdef6.2", "tc:*:" + environment.path("trails") + "\n");
        register_environment(environment);
        server.emplace(environment);
    }

    ProgramResult run(const std::string& name, std::vector<std::string> arguments = {}) const {
        const std::string log = environment.path("tmp/" + name + ".log");
        arguments.insert(arguments.begin(), {"-server", "-logfile", log, "./" + name.substr(0, name.find('.'))});
        const ProgramResult result = environment.run("ntvekta", arguments);
        return split_runtime_log(result.status, result.errors + environment.read("tmp/" + name + ".log"));
    }

    Environment environment;
    std::optional<SharedMemoryServer> server;
};

/// The processes whose parent is `parent` and whose command is `name`.
std::vector<int> children_named(int parent, std::string_view name) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            found.push_back(std::stoi(entry.path().filename()));
    }
    return found;
}

TEST_F(KilledRuntimes, KeepEveryReportedCommitOnceAndWholeInEachTrail) {
    // TARV_AUDIT_RUNTIMES=16x2000 runs sixteen runtimes of 2,000 transactions each.
    int runtimes = 4;
    int transactions = 80;
    if (const char* size = std::getenv("TARV_AUDIT_RUNTIMES")) std::sscanf(size, "%dx%d", &runtimes, &transactions);
    install_program(environment, "setup", R"(table ttccom001 table ttccom002 table tttaud110
        function main() {
            db.create.table(tttaud110)
            db.create.table(ttccom001)
            db.create.table(ttccom002)
            commit.transaction()
        })");
    ASSERT_EQ(run("setup").status, 0) << environment.logs();
    install_program(environment, "worker", kWorker);

    std::vector<std::unique_ptr<ForkedProcess>> workers;
    for (int k = 1; k <= runtimes; ++k) {
        workers.push_back(std::make_unique<ForkedProcess>([this, k, transactions] {
            const ProgramResult result =
                run(formatted("worker.%d", k), {std::to_string(k), std::to_string(transactions)});
            environment.write(formatted("tmp/reported.%d", k), result.output);
            return 0;
        }));
    }
    // Kills of audit servers and runtimes at random moments through the run, a few of each, while the others go on. A
    // runtime whose audit server died ends, as it does when any of its drivers dies. A moment is one of the victim's
    // commits, read from its log as it reports them, so that a fast machine does not finish the run before the first.
    std::mt19937 random(20261231);
    int killed_servers = 0;
    int killed_runtimes = 0;
    const int kills = std::max(2, runtimes / 4);
    const auto commits_of = [this](size_t k) {
        const std::string log = environment.read(formatted("tmp/worker.%zu.log", k + 1));
        size_t count = 0;
        for (size_t at = log.find("committed "); at != std::string::npos; at = log.find("committed ", at + 1)) ++count;
        return count;
    };
    while (killed_servers + killed_runtimes < 2 * kills) {
        const size_t k = random() % workers.size();
        const size_t moment = 1 + random() % std::max(1, transactions / 2);
        const int victim = workers[k]->id();
        std::vector<int> runtime = children_named(victim, "ntvekta");
        while (!runtime.empty() && commits_of(k) < moment) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            runtime = children_named(victim, "ntvekta");
        }
        if (runtime.empty()) {
            if (std::ranges::none_of(workers,
                                     [](const auto& w) { return !children_named(w->id(), "ntvekta").empty(); }))
                break;
            continue;
        }
        const std::vector<int> audit = children_named(runtime[0], "audit");
        if (killed_servers < kills && !audit.empty()) {
            ::kill(audit[0], SIGKILL);
            ++killed_servers;
        } else if (killed_runtimes < kills) {
            ::kill(runtime[0], SIGKILL);
            ++killed_runtimes;
        }
    }
    for (auto& worker : workers) EXPECT_EQ(worker->wait(), 0);
    EXPECT_GT(killed_servers + killed_runtimes, 0) << "the runtimes ended before any was killed";

    std::map<std::string, int> reported;  // code: tables
    for (int k = 1; k <= runtimes; ++k) {
        std::istringstream lines(environment.read(formatted("tmp/reported.%d", k)));
        std::string line;
        while (std::getline(lines, line)) {
            char code[7] = {};
            int tables = 0;
            if (const size_t at = line.find("committed ");
                at != std::string::npos && std::sscanf(line.c_str() + at, "committed %6s %d", code, &tables) == 2) {
                EXPECT_TRUE(reported.emplace(code, tables).second) << "reported twice: " << code;
            }
        }
    }
    EXPECT_GT(reported.size(), static_cast<size_t>(transactions / 2)) << environment.logs();
    RecordProperty("reported", static_cast<int>(reported.size()));
    RecordProperty("killed", formatted("%d audit servers, %d runtimes", killed_servers, killed_runtimes));

    // A runtime after them all commits to both tables, which repairs what a killed server left.
    install_program(environment, "last", R"(table ttccom001 table ttccom002
        function main() {
            tccom001.cuno = "last"
            db.insert(ttccom001)
            tccom002.srep = "last"
            db.insert(ttccom002)
            if commit.transaction() = 0 then
                vek.mesg$("last committed")
            endif
        })");
    const ProgramResult last = run("last");
    ASSERT_THAT(last.output, testing::HasSubstr("last committed")) << last.errors;

    for (size_t t = 0; t < std::size(kTables); ++t) {
        const std::string table(kTables[t]);
        const ReadTrail read = read_trail(environment.path(formatted("trails/atccom/a%s000.inf", table.c_str() + 2)));
        ASSERT_EQ(read.fault, "") << table;
        std::set<std::string> seen;
        std::set<std::pair<int32_t, int32_t>> identifiers;
        for (const ReadTransaction& transaction : read.committed()) {
            EXPECT_TRUE(identifiers.emplace(transaction.header.gati_first, transaction.header.gati_second).second)
                << "an identifier twice in " << table;
            ASSERT_FALSE(transaction.images.empty());
            if (transaction.images[0].action == 'C') continue;  // the setup's creation of the table
            const std::string code = transaction.images[0].data.substr(0, 6);
            for (const ReadImage& image : transaction.images) {
                EXPECT_EQ(image.action, 'I');
                EXPECT_EQ(image.data.substr(0, 6), code) << "another transaction's image in " << table;
                if (code.find("last") == std::string::npos) {
                    EXPECT_THAT(image.data, testing::HasSubstr(code + (t == 0 ? " first" : " second")));
                }
            }
            EXPECT_TRUE(seen.insert(code).second) << code << " twice in " << table;
        }
        for (const auto& [code, tables] : reported) {
            if (tables & (1 << t)) {
                EXPECT_TRUE(seen.contains(code)) << code << " missing in " << table;
            }
        }
        EXPECT_TRUE(std::ranges::any_of(seen, [](const std::string& code) { return code.find("last") != code.npos; }))
            << table;
    }
}

}  // namespace
}  // namespace tarv::test
