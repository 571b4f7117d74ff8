// A commit whose Nth call of the operating system fails, for rising N: it reports the failure or the success that
// it had, the trail stays readable with exactly the transactions reported, and the next commit works.

#include <gmock/gmock.h>

#include <fstream>

#include "db/common/commands.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/refusal_log.h"
#include "driver/common/errors.h"
#include "layer_fixture.h"
#include "platform/clock.h"
#include "support/failing_system_calls.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using CommitFaults = LayerFixture;

TEST_F(CommitFaults, OfAnExistingTrailLeaveExactlyTheReportedTransactions) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 30}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(insert(customers, {"C0", "first"}), 0);
    ASSERT_EQ(commit(), 0);
    size_t reported = 1;
    for (int failing = 1;; ++failing) {
        ASSERT_EQ(insert(customers, {formatted("F%d", failing), "failing"}), 0);
        bool failed = false;
        int result = 0;
        {
            const FailingSystemCalls calls(failing);
            result = commit();
            failed = calls.failed();
        }
        if (result == 0) ++reported;
        const ReadTrail read = trail();
        ASSERT_EQ(read.fault, "") << "call " << failing;
        ASSERT_EQ(read.committed().size(), reported) << "call " << failing;
        ASSERT_EQ(insert(customers, {formatted("N%d", failing), "next"}), 0);
        ASSERT_EQ(commit(), 0) << "after call " << failing << environment.logs();
        ++reported;
        ASSERT_EQ(trail().committed().size(), reported) << "after call " << failing;
        if (!failed) break;
    }
}

TEST_F(CommitFaults, NameTheTableTheSessionAndTheSequenceOfTheWriteThatFailed) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 1000}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(insert(customers, {"C0", "first"}), 0);
    ASSERT_EQ(commit(), 0);
    // A specification newer than the trail's settings, which each try writes into the info header; read before the
    // tries, as a process reads it once.
    environment.write("lib/audit_spec", "tccom:*:TOSEQ 20\n");
    audit_forget_spec();
    static_cast<void>(audit_spec());
    for (int failing = 1;; ++failing) {
        {
            std::fstream info(info_path("tccom001", 100), std::ios::binary | std::ios::in | std::ios::out);
            info.seekp(33);
            info.write("    ", 4);
        }
        // Each try starts as a new process does, so that the Nth call is the same call whatever the last try left.
        session.tables.clear();
        session.layer_data.reset();
        layer->attach_session(session);
        customers.dd.layer_data.reset();
        ASSERT_EQ(describe(customers), 0);
        for (int i = 0; i < 101; ++i) ASSERT_EQ(insert(customers, {formatted("C%07d", i), "x"}), 0);
        // Failures that end alike are logged once a period.
        platform::pause(kRefusalPeriod);
        bool failed = false;
        {
            const FailingSystemCalls calls(failing);
            static_cast<void>(commit());
            failed = calls.failed();
        }
        if (!failed) break;
    }
    const std::string logs = environment.logs();
    for (const char* message :
         {"write tran hdr. failed. Table tccom001100, Seq 000\n",
          "write oflow to seq. failed. Sess. first Tbl tccom001100 Seq 000\n",
          "write mem to seq. failed. Sess first table tccom001100 Seq 0\n",
          "write_audit_data() failed. Table tccom001100. Seq 000\n",
          "Write seq hdr to Seq file failed. Table tccom001100. Seq 000\n",
          "Write seq hdr to Info file failed. Table tccom001100.\n",
          "Update curr_offset in Info file failed. Table tccom001100.\n", "Error while writing tran. header\n",
          "Error while writing seq. header to sequence file\n", "Error while writing seq. header to info. file\n",
          "Error writing info file header\n", "Update audit_spec changes in Info file failed. Table tccom001100.\n"})
        EXPECT_THAT(logs, testing::HasSubstr(message));
}

TEST_F(CommitFaults, OfTheFirstCommitLeaveNoTrailOrAReadableOne) {
    for (int failing = 1;; ++failing) {
        const std::string name = formatted("tcf%05d", failing);
        TableSpec& fresh = table(name, 100, {{"cuno", 6, 8}});
        ASSERT_EQ(describe(fresh), 0);
        ASSERT_EQ(insert(fresh, {"C1"}), 0);
        bool failed = false;
        int result = 0;
        {
            const FailingSystemCalls calls(failing);
            result = commit();
            failed = calls.failed();
        }
        const ReadTrail read = trail(name, 100);
        if (result == 0) {
            ASSERT_EQ(read.fault, "") << "call " << failing;
            ASSERT_EQ(read.committed().size(), 1u) << "call " << failing;
        }
        ASSERT_EQ(insert(fresh, {"C2"}), 0);
        ASSERT_EQ(commit(), 0) << "after call " << failing << environment.logs();
        const ReadTrail after = trail(name, 100);
        ASSERT_EQ(after.fault, "") << "after call " << failing;
        ASSERT_EQ(after.committed().size(), result == 0 ? 2u : 1u) << "after call " << failing;
        if (!failed) break;
    }
}

}  // namespace
}  // namespace tarv::test
