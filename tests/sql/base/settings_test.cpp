#include "sql/base/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

TEST(SQLSettings, DefaultUntilTheClientRegistersItsResources) {
    EXPECT_EQ(sql_resource_cacherows(), -1);
    EXPECT_EQ(sql_resource_rds_full(), 5);
    EXPECT_FALSE(sql_resource_compat_roles());
    test::sql_settings().tarv_sql_cacherows = 2;
    test::sql_settings().tarv_sql_compat_roles = 7;
    test::sql_settings().tt_sql_trace = 0x4010;
    EXPECT_EQ(sql_resource_cacherows(), 2);
    EXPECT_TRUE(sql_resource_compat_roles());
    EXPECT_EQ(sql_resource_tt_sql_trace(), 0x4010);
}

TEST(SQLSettings, SoftCloseDelayIsOffAtMinusOneAndNeverNegative) {
    EXPECT_EQ(sql_resource_soft_close_delay(), kSoftCloseOff);
    for (const auto& [configured, delay] : {std::pair{-1, -1}, {-5, 0}, {0, 0}, {30, 30}}) {
        test::sql_settings().tarv_sql_soft_close_delay = configured;
        EXPECT_EQ(sql_resource_soft_close_delay(), delay) << configured;
    }
}

TEST(SQLSettings, EnvironmentSwitchesTurnOffOnlyForNonZeroNumbers) {
    struct Row {
        const char* value;
        int32_t setting;
    };
    constexpr Row kTable[] = {{nullptr, 1}, {"abc", 1}, {"0", 1}, {"2", 0}, {"-1", 0}};
    for (const Row& row : kTable) {
        if (row.value) {
            setenv("TARV_SQL_CLB", row.value, 1);
            setenv("DISABLE_COMBO_OPTIMIZATION", row.value, 1);
        } else {
            unsetenv("TARV_SQL_CLB");
            unsetenv("DISABLE_COMBO_OPTIMIZATION");
        }
        sql_reset_environment_switches_for_test();
        EXPECT_EQ(sql_clb_setting(), row.setting) << (row.value ? row.value : "unset");
        EXPECT_EQ(sql_disable_combo_optimization(), row.setting);
        setenv("TARV_SQL_CLB", "5", 1);
        EXPECT_EQ(sql_clb_setting(), row.setting) << "read once";
    }
}

}  // namespace
}  // namespace tarv
