#include "standins/postgres/cluster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"

namespace tarv::postgres {
namespace {

using testing::HasSubstr;

// Each call of a first start fails once, in a cluster of its own, and each such start costs a whole initdb. The calls
// are dealt out in turns to cases that ctest runs side by side: every kTurns-th call from the case's own on.
constexpr int kTurns = 8;

class ClusterFirstStart : public testing::TestWithParam<int> {};

TEST_P(ClusterFirstStart, AFailedCallIsReportedAndLeavesNoHalfMadeData) {
    for (int failing = GetParam() + 1;; failing += kTurns) {
        SCOPED_TRACE(failing);
        const test::Environment environment;
        Outcome started;
        bool failed = false;
        std::string failed_call;
        {
            const test::FailingSystemCalls faults(failing);
            started = Cluster().start();
            failed = faults.failed();
            failed_call = faults.failed_call();
        }
        SCOPED_TRACE(failed_call);
        if (started) {
            EXPECT_EQ(started->sqlstate, kCannotConnect);
            EXPECT_THAT(started->message, HasSubstr(environment.path("db")));
        }
        // The data have their name only when they are whole, and whatever was left, the next start goes on from it.
        const std::string data = environment.path("db/data");
        EXPECT_EQ(platform::file_exists(data), platform::file_exists(data + "/PG_VERSION"));
        const Outcome restarted = Cluster().start();
        EXPECT_FALSE(restarted) << restarted->message;
        EXPECT_FALSE(Cluster().stop());
        if (!failed) {
            EXPECT_FALSE(started) << started->message;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEighthCall, ClusterFirstStart, testing::Range(0, kTurns));

}  // namespace
}  // namespace tarv::postgres
