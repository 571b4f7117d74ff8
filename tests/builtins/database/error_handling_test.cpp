// What the runtime does when the database connection is lost under a database built-in.

#include <gtest/gtest.h>

#include "builtins/database/error_handling.h"
#include "vm/harness/test_machine.h"
#include "vm/process/scheduler_state.h"
#include "vm/process/stopping.h"

namespace tarv::builtins {
namespace {

TEST(ErrorHandling, ALostConnectionStopsTheRuntimeAndKeepsTheDisplay) {
    const test::TestMachine vm;
    ASSERT_FALSE(display_kept_at_stop());
    db_connection_lost();
    EXPECT_TRUE(display_kept_at_stop());
    EXPECT_EQ(scheduler_state().stop, StopCause::kFailure);
}

}  // namespace
}  // namespace tarv::builtins
