// The ids of Java queues, which begin again at 1 past the highest and then pass over those in use.
#include <gmock/gmock.h>

#include <set>

#include "builtins/java/java_queues.h"

namespace tarv::builtins {
namespace {

TEST(JavaQueueIds, BeginAgainAtOnePastTheHighestAndThenSkipThoseInUse) {
    std::set<int32_t> in_use{1, 2, 4, kLastQueueId};
    const auto used = [&](int32_t id) { return in_use.contains(id); };
    JavaQueueIds ids{.counter = kLastQueueId - 2};
    // before the wrap, ids are not looked up: the highest is given although the set holds it
    EXPECT_EQ(next_java_queue_id(ids, used), kLastQueueId - 1);
    EXPECT_EQ(next_java_queue_id(ids, used), kLastQueueId);
    EXPECT_FALSE(ids.wrapped);
    EXPECT_EQ(next_java_queue_id(ids, used), 3);
    EXPECT_TRUE(ids.wrapped);
    EXPECT_EQ(next_java_queue_id(ids, used), 5);
    ids.counter = kLastQueueId - 1;
    EXPECT_EQ(next_java_queue_id(ids, used), 3) << "the highest is in use, and 1 and 2 after it";
}

}  // namespace
}  // namespace tarv::builtins
