#include "sql/plan/nodes/const_left_outer_join.h"

#include <gtest/gtest.h>

#include "sql/plan/parse/tree_data.h"

namespace tarv {
namespace {

// The node is made after mapping, so the calls that come before it stop the engine; none of them looks at the child.
TEST(ConstLeftOuterJoinDeathTest, TheCallsThatPrecedeItsMakingStopTheEngine) {
    SQLVTConstLeftOuterJoin node(nullptr, nullptr);
    SQLVTreeData data;
    SQLRetrySpecList specs;
    EXPECT_DEATH(node.BuildRetryFilter(data, 1, specs), "SQLVTConstLeftOuterJoin::BuildRetryFilter\\(\\) called");
    EXPECT_DEATH(node.IsForUpdate(), "SQLVTConstLeftOuterJoin::IsForUpdate\\(\\) called");
}

}  // namespace
}  // namespace tarv
