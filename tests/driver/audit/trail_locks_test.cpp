// The locks by which the audit servers of an environment take turns at a trail, and the descriptors that a process
// gives up when it has none left.

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <thread>
#include <vector>

#include "db/common/errors.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/trail_files.h"
#include "driver/common/errors.h"
#include "layer_fixture.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/programs.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

/// Whether someone waits for a lock on the file: the kernel lists each waiting lock with "->" before it.
bool lock_awaited(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    const std::string file = formatted(" %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
                                       static_cast<unsigned long long>(status.st_ino));
    const std::string locks = read_file("/proc/locks");
    for (const std::string_view line : split_lines(locks)) {
        if (line.find(" -> ") != std::string_view::npos && line.find(file) != std::string_view::npos) return true;
    }
    return false;
}

class TrailLocks : public LayerFixture {
protected:
    TrailLocks() {
        customers = &table("tccom001", 100, {{"cuno", 6, 4}});
        EXPECT_EQ(describe(*customers), 0);
        EXPECT_EQ(insert(*customers, {"C0"}), 0);
        EXPECT_EQ(commit(), 0);
    }
    ~TrailLocks() override { audit_lock_retry() = 600; }

    /// Another process's hold on the info header, as far as the locks can tell.
    platform::Descriptor hold_info_header() {
        platform::Result<platform::Descriptor> file =
            platform::open_file(info_path("tccom001", 100), {.access = platform::Access::kReadWrite});
        EXPECT_TRUE(file);
        EXPECT_TRUE(platform::lock_region(file->number(), platform::LockType::kExclusive, {0, 41}));
        return std::move(*file);
    }

    TableSpec* customers = nullptr;
};

/// The pauses skipped so far: the environment shortens each to a moment, and the clock counts the rest as passed.
std::chrono::nanoseconds skipped_pauses() {
    return platform::monotonic_time() - std::chrono::steady_clock::now().time_since_epoch();
}

TEST_F(TrailLocks, AHeldInfoHeaderFailsTheCommitAfterTheRetries) {
    audit_lock_retry() = 3;
    const platform::Descriptor held = hold_info_header();
    ASSERT_EQ(insert(*customers, {"C1"}), 0);
    const std::chrono::nanoseconds skipped_before = skipped_pauses();
    EXPECT_EQ(commit(), -1);
    // Four tries, a second apart: three pauses of a second, each of which lasted 2 ms of it.
    const std::chrono::nanoseconds paused = skipped_pauses() - skipped_before;
    EXPECT_GT(paused, 3 * std::chrono::milliseconds(990)) << "three pauses of a second";
    EXPECT_LT(paused, 4 * std::chrono::milliseconds(990)) << "no fourth pause";
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("Lock failed for tccom001100.inf, errno 253"));
    EXPECT_EQ(trail().committed().size(), 1u);
}

TEST_F(TrailLocks, WithoutALimitTheCommitWaitsUntilTheHolderLetsGo) {
    audit_lock_retry() = 0;
    platform::Descriptor held = hold_info_header();
    // The holder lets go once the commit waits for the header.
    std::thread holder([&] {
        EXPECT_TRUE(eventually([&] { return lock_awaited(info_path("tccom001", 100)); })) << "the commit did not wait";
        static_cast<void>(held.close());
    });
    ASSERT_EQ(insert(*customers, {"C1"}), 0);
    EXPECT_EQ(commit(), 0) << environment.logs();
    holder.join();
    EXPECT_EQ(trail().committed().size(), 2u);
}

TEST_F(TrailLocks, AnInfoFileRemovedByItsMakerWhileTheCommitWaitedIsMadeAfresh) {
    audit_lock_retry() = 0;
    TableSpec& items = table("tcitm001", 100, {{"item", 6, 4}});
    ASSERT_EQ(describe(items), 0);
    // Its maker has just created it, and will remove it again: its first transaction did not fit.
    const std::string path = info_path("tcitm001", 100);
    platform::Result<platform::Descriptor> made =
        platform::open_file(path, {.access = platform::Access::kReadWrite, .create = true});
    ASSERT_TRUE(made);
    ASSERT_TRUE(platform::lock_region(made->number(), platform::LockType::kExclusive, {0, 41}));
    std::thread maker([&] {
        EXPECT_TRUE(eventually([&] { return lock_awaited(path); })) << "the commit did not wait";
        EXPECT_TRUE(platform::remove_file(path));
        static_cast<void>(made->close());
    });
    ASSERT_EQ(insert(items, {"I1"}), 0);
    EXPECT_EQ(commit(), 0) << environment.logs();
    maker.join();
    const ReadTrail read = trail("tcitm001", 100);
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.committed().size(), 1u) << "the transaction is in the file that the name gives";
}

TEST_F(TrailLocks, TheLocksOfACommitAreReleasedWhetherItSucceedsOrNot) {
    ::setenv("AUDITLOG", "10", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    ASSERT_EQ(insert(*customers, {"C1"}), 0);
    ASSERT_EQ(commit(), 0);
    audit_lock_retry() = 1;
    { const platform::Descriptor held = hold_info_header(); }
    TableSpec& broken = table("tccom002", 100, {{"srep", 6, 4}});
    ASSERT_EQ(describe(broken), 0);
    environment.write("trails/atccom/acom002100.inf", "1   not a trail");
    ASSERT_EQ(insert(*customers, {"C2"}), 0);
    ASSERT_EQ(insert(broken, {"S1"}), 0);
    EXPECT_EQ(commit(), -1);
    const ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.sequences[0].transactions.size(), 3u);
    EXPECT_EQ(read.sequences[0].transactions[2].header.status, kTranVoid | kTranHasIdentifier)
        << "the transaction written before the failure is void";
    audit_close_log();
    EXPECT_THAT(platform::read_file(log_path).value_or(""), HasSubstr("*** TRAN HDR in get_tran_hdr() ***"))
        << "the header that is voided is read first";
    static_cast<void>(platform::remove_file(log_path));
    { const platform::Descriptor held = hold_info_header(); }
}

/// Uses up the descriptors of the process but `spare`.
std::vector<platform::Descriptor> leave_descriptors(size_t spare) {
    std::vector<platform::Descriptor> taken;
    while (platform::Result<platform::Descriptor> more = platform::open_file("/dev/null"))
        taken.push_back(std::move(*more));
    taken.resize(taken.size() - std::min(spare, taken.size()));
    return taken;
}

TEST_F(TrailLocks, WithoutDescriptorsACommitTakesTheFilesOfTheOldestUnlockedTable) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks probe memory through a pipe of their own, which they cannot make here.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    ::setenv("AUDITLOG", "1", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    TableSpec* items = &table("tcitm001", 100, {{"item", 6, 4}});
    ASSERT_EQ(describe(*items), 0);
    ASSERT_EQ(insert(*items, {"I0"}), 0);
    ASSERT_EQ(commit(), 0);
    const auto forget_files = [&] {
        session.tables.clear();
        items->dd.layer_data.reset();
        items = &table("tcitm001", 100, {{"item", 6, 4}});
        ASSERT_EQ(describe(*items), 0);
    };

    forget_files();
    int alone = 0;
    {
        const std::vector<platform::Descriptor> taken = leave_descriptors(0);
        ASSERT_EQ(insert(*items, {"I1"}), 0);
        alone = commit();
    }
    EXPECT_EQ(alone, 0) << environment.logs();

    forget_files();
    int beside_a_locked_one = 0;
    {
        const std::vector<platform::Descriptor> taken = leave_descriptors(0);
        ASSERT_EQ(insert(*customers, {"C1"}), 0);
        ASSERT_EQ(insert(*items, {"I2"}), 0);
        beside_a_locked_one = commit();
    }
    EXPECT_EQ(beside_a_locked_one, -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("Error !! Current is Also LRU !!!"));
    audit_close_log();
    EXPECT_THAT(platform::read_file(log_path).value_or(""),
                AllOf(HasSubstr("In close_lru_handler current handler is also LRU! ERROR !!\n"),
                      Not(HasSubstr("Repairing a cut close"))))
        << "a sound sequence opened again is left alone";
    static_cast<void>(platform::remove_file(log_path));

    ASSERT_EQ(insert(*customers, {"C3"}), 0);
    ASSERT_EQ(insert(*items, {"I3"}), 0);
    EXPECT_EQ(commit(), 0) << environment.logs();
    EXPECT_EQ(trail().committed().size(), 2u) << "the first and the last; the failed one is void";
    EXPECT_EQ(trail("tcitm001", 100).committed().size(), 3u);
}

TEST_F(TrailLocks, ATableWhoseCursorsWereAllDetachedIsTheFirstToGiveUpItsFiles) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    TableSpec& items = table("tcitm001", 100, {{"item", 6, 4}});
    TableSpec& lines = table("tdsls401", 100, {{"line", 6, 4}});
    ASSERT_EQ(describe(items), 0);
    ASSERT_EQ(describe(lines), 0);
    ASSERT_EQ(insert(items, {"I0"}), 0);
    ASSERT_EQ(insert(lines, {"L0"}), 0);
    ASSERT_EQ(commit(), 0);
    // The lines were written last, but nobody has a cursor on them any more.
    ASSERT_EQ(layer->detach_cursor(cursor(lines)), 0);
    // The customers' files are closed, to be opened again without a descriptor to spare.
    customers->dd.layer_data.reset();
    ASSERT_EQ(describe(*customers), 0);
    int result = 0;
    {
        const std::vector<platform::Descriptor> taken = leave_descriptors(0);
        ASSERT_EQ(insert(*customers, {"C1"}), 0);
        result = commit();
    }
    EXPECT_EQ(result, 0) << environment.logs();
    const auto handler_of = [](const TableSpec& spec) { return dynamic_cast<AuditDd&>(*spec.dd.layer_data).handler; };
    EXPECT_EQ(handler_of(lines), nullptr) << "the detached table gave up its files";
    EXPECT_NE(handler_of(items), nullptr);
    EXPECT_EQ(trail().committed().size(), 2u);
}

}  // namespace
}  // namespace tarv::test
