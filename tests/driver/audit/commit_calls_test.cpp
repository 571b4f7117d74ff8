// What a commit to a trail that is already open asks of the operating system.

#include <gmock/gmock.h>

#include <algorithm>

#include "layer_fixture.h"
#include "support/failing_system_calls.h"

namespace tarv::test {
namespace {

using testing::Contains;
using testing::Not;
using CommitCalls = LayerFixture;

// A stat marks a file's times as seen, so that its next write stamps a fine-grained time and dirties the inode: the
// commit's syncs would then write the inode beside the data, each time.
TEST_F(CommitCalls, AskNoFileForItsStatusAndSyncTwice) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 30}});
    ASSERT_EQ(describe(customers), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(insert(customers, {"C" + std::to_string(i), "name"}), 0);
        std::vector<std::string> names;
        {
            const FailingSystemCalls calls(0);
            ASSERT_EQ(commit(), 0) << environment.logs();
            names = calls.names();
        }
        if (i == 0) continue;
        for (const char* status : {"stat", "fstat", "lstat"}) EXPECT_THAT(names, Not(Contains(status))) << i;
        EXPECT_EQ(std::ranges::count(names, "fdatasync"), 2) << i;
    }
    EXPECT_EQ(trail().committed().size(), 3u);
}

}  // namespace
}  // namespace tarv::test
