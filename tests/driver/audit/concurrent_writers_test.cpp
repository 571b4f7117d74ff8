// Audit servers of several processes that write the same trails at once, some of them killed in the middle: each
// reported transaction is in each of its trails once and whole, and later commits work.

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "db/common/commands.h"
#include "driver/audit/trail_locks.h"
#include "driver/common/errors.h"
#include "layer_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;

class ConcurrentWriters : public LayerFixture {
protected:
    ConcurrentWriters() {
        environment.write("lib/audit_spec", "*::MAXSEQSIZE 1M\n");
        for (const char* name : {"tccom001", "tccom002", "tcitm001", "tcsls001"}) {
            TableSpec& made = table(name, 100, {{"code", 6, 8}, {"data", 6, 1000}});
            EXPECT_EQ(describe(made), 0);
            audited.push_back(&made);
        }
    }

    /// Commits `count` transactions of the child `number`, and reports each identifier that was committed, with
    /// the tables that it wrote, through `report`.
    [[noreturn]] void run_child(int number, int count, int report) {
        std::mt19937 random(static_cast<uint32_t>(number));
        for (int n = 0; n < count; ++n) {
            const int32_t id = number << 20 | n;
            std::vector<TableSpec*> chosen = audited;
            std::shuffle(chosen.begin(), chosen.end(), random);
            chosen.resize(1 + random() % 3);
            const int rows = random() % 20 == 0 ? 110 : 1 + static_cast<int>(random() % 5);
            uint8_t tables = 0;
            for (TableSpec* each : chosen) {
                for (int row = 0; row < rows; ++row) insert(*each, {formatted("%08d", id), "x"});
                tables |= 1 << (std::find(audited.begin(), audited.end(), each) - audited.begin());
            }
            if (random() % 20 == 0) {
                abort();
                continue;
            }
            session.stamp = {id, id, id};
            if (layer->exec_session(session, D_COMMIT) != 0) continue;
            const int64_t reported = int64_t{id} << 8 | tables;
            if (::write(report, &reported, sizeof reported) != sizeof reported) ::_exit(3);
        }
        ::_exit(0);
    }

    std::vector<TableSpec*> audited;
};

TEST_F(ConcurrentWriters, KeepEveryReportedTransactionOnceAndWhole) {
    // TARV_AUDIT_WRITERS=16x2000 runs sixteen writers of 2,000 transactions each.
    int writers = 6;
    int transactions = 150;
    if (const char* size = std::getenv("TARV_AUDIT_WRITERS")) std::sscanf(size, "%dx%d", &writers, &transactions);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::vector<pid_t> children;
    for (int number = 1; number <= writers; ++number) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            run_child(number, transactions, ends[1]);
        }
        children.push_back(child);
    }
    ::close(ends[1]);
    // Two writers are killed as the others go on, whatever they are doing then.
    std::map<int32_t, uint8_t> reported;
    int64_t entry = 0;
    while (::read(ends[0], &entry, sizeof entry) == sizeof entry) {
        reported[static_cast<int32_t>(entry >> 8)] = static_cast<uint8_t>(entry & 0xFF);
        if (reported.size() == 100) ::kill(children[0], SIGKILL);
        if (reported.size() == 200) ::kill(children[1], SIGKILL);
    }
    ::close(ends[0]);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    ASSERT_GT(reported.size(), std::min<size_t>(200, writers * transactions / 2));

    for (size_t t = 0; t < audited.size(); ++t) {
        // The next commit repairs what a killed writer left.
        ASSERT_EQ(insert(*audited[t], {"last", "x"}), 0);
        ASSERT_EQ(commit(), 0) << environment.logs();
        const ReadTrail read = trail(std::string(audited[t]->dd.name.view()), 100);
        ASSERT_EQ(read.fault, "") << audited[t]->dd.name.view();
        std::set<int32_t> seen;
        for (const ReadTransaction& transaction : read.committed()) {
            if (transaction.header.gati_first >= next_id - 10) continue;
            EXPECT_TRUE(seen.insert(transaction.header.gati_first).second)
                << "twice: " << transaction.header.gati_first;
            const std::string code = formatted("%08d", transaction.header.gati_first);
            for (const ReadImage& image : transaction.images) ASSERT_EQ(image.data.substr(0, 8), code);
        }
        for (const auto& [id, tables] : reported) {
            if (tables & (1 << t)) {
                EXPECT_TRUE(seen.contains(id)) << "missing " << id << " in " << t;
            }
        }
    }
}

TEST_F(ConcurrentWriters, TwoSessionsWritingTwoTablesInOppositeOrdersBothCommitEveryTime) {
    // A wait that the other could never end would show as a lock refused after half a minute: long enough for a
    // commit's syncs on a disk that other work keeps busy. The lock is asked for once a second, and here each of
    // those pauses lasts 2 ms.
    audit_lock_retry() = 15000;
    constexpr int kCommits = 150;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::vector<pid_t> children;
    for (const bool reversed : {false, true}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            std::vector<TableSpec*> order = {audited[0], audited[2]};
            if (reversed) std::reverse(order.begin(), order.end());
            for (int n = 0; n < kCommits; ++n) {
                for (TableSpec* each : order) insert(*each, {formatted("%08d", n), "x"});
                const int32_t id = (reversed ? 2 : 1) << 20 | n;
                session.stamp = {id, id, id};
                const int32_t result = layer->exec_session(session, D_COMMIT) == 0 ? id : -dbs_errno;
                if (::write(ends[1], &result, sizeof result) != sizeof result) ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(ends[1]);
    std::set<int32_t> committed;
    int32_t result = 0;
    while (::read(ends[0], &result, sizeof result) == sizeof result) {
        EXPECT_GT(result, 0) << "a commit failed with " << -result;
        committed.insert(result);
    }
    ::close(ends[0]);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(committed.size(), 2u * kCommits);
    for (TableSpec* each : {audited[0], audited[2]}) {
        const ReadTrail read = trail(std::string(each->dd.name.view()), 100);
        ASSERT_EQ(read.fault, "");
        EXPECT_EQ(read.committed().size(), 2u * kCommits);
    }
}

}  // namespace
}  // namespace tarv::test
