#include <gtest/gtest.h>

#include "display/timeouts.h"
#include "vm/harness/test_machine.h"
#include "vm/settings.h"

namespace tarv {
namespace {

TEST(DisplayTimeout, WaitsForItsAnswerNoLongerThanItsSettingAllows) {
    const test::TestMachine vm;
    const struct {
        int32_t max_wait;
        int32_t timeout;
        int32_t taken;
    } cases[] = {{20, 60, 20},  {90, 60, 30},     {60, 60, 30},      {0, 600, 30},
                 {-5, 600, 30}, {4000, 6000, 30}, {3000, 6000, 3000}};
    for (const auto& [max_wait, timeout, taken] : cases) {
        settings().ds_max_wait = max_wait;
        EXPECT_EQ(ds_max_wait_seconds(timeout), taken) << max_wait << " of " << timeout;
    }
}

}  // namespace
}  // namespace tarv
