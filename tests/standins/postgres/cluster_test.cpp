#include "standins/postgres/cluster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"

namespace tarv::postgres {
namespace {

using testing::HasSubstr;

// Each call of a first start fails once, in a cluster of its own, and each such start costs a whole initdb. The calls
// are dealt out in turns to cases that ctest runs side by side: every kTurns-th call from the case's own on.
constexpr int kTurns = 8;

/// Whether the `failing`th of these calls came in a later round of the wait for the server, where the first round
/// made the same calls up to it. Each round polls for the server's end first, and nothing polls before the server
/// runs. The rounds go on until the server answers, so the busier the machine, the more of them; the failure of a
/// call in a later round repeats that of the same call in the first.
bool repeats_a_round_of_the_wait(const std::vector<std::string>& names, int failing) {
    const auto made = names.begin() + failing;
    const auto first_round = std::find(names.begin(), made, "poll");
    const auto second_round = std::find(first_round + (first_round != made), made, "poll");
    if (second_round == made) return false;
    const auto last_round =
        std::find(std::make_reverse_iterator(made), std::make_reverse_iterator(second_round), "poll");
    const auto round = last_round.base() - 1;
    return made - round <= second_round - first_round && std::equal(round, made, first_round);
}

class ClusterFirstStart : public testing::TestWithParam<int> {};

TEST_P(ClusterFirstStart, AFailedCallIsReportedAndLeavesNoHalfMadeData) {
    for (int failing = GetParam() + 1;; failing += kTurns) {
        SCOPED_TRACE(failing);
        const test::Environment environment;
        Outcome started;
        bool failed = false, repeated = false;
        std::string failed_call;
        {
            const test::FailingSystemCalls faults(failing);
            started = Cluster().start();
            failed = faults.failed();
            failed_call = faults.failed_call();
            repeated = failed && repeats_a_round_of_the_wait(faults.names(), failing);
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
        if (repeated) break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEighthCall, ClusterFirstStart, testing::Range(0, kTurns));

}  // namespace
}  // namespace tarv::postgres
