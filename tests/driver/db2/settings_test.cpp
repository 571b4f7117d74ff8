/*
 * Checks how the resource text given to attach and two environment variables end up in the
 * driver's global settings. Each case attaches with its own text and then reads the settings back,
 * so whatever attach should see has to be in place before it.
 */
#include "driver/db2/calls/settings.h"

#include <cstdlib>

#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/db2/db2_test.h"
#include "env/settings/variables.h"
#include "text/store_mode.h"

namespace tarv::driver::test {
namespace {

/// The variables that a case sets are not the environment's own, so each case takes them back.
class Settings : public Db2Test {
protected:
    // A destructor also runs after a failed ASSERT, so the variables never leak into the next
    // case.
    ~Settings() override {
        for (const char* name : {"DB2_EXPLAIN", "DB2INSTANCE"}) ::unsetenv(name);
    }
};

TEST_F(Settings, AreBroughtWithinTheirBounds) {
    al_setenv("DB2_EXPLAIN", "");
    al_setenv("DB2INSTANCE", "");
    ASSERT_EQ(attach("db2_opt_rows:0\ndb2_hints:03\ndb2_retained_cursors:200\ndb2_max_open_handles:-5\n"
                     "max_sql_buffer:1000\ndb2_max_array_size:-1\ndb2_max_ret_rows:-7\n"),
              0)
        << environment.logs();
    const Db2Settings& settings = db2_settings();
    // Bit 01 of the hints goes with db2_opt_rows: 03 loses it when that is 0, and only 02 is left.
    EXPECT_EQ(settings.hints, 02) << "no rows to optimise for, so no hint for them";
    EXPECT_EQ(settings.max_open_handles, 100);
    EXPECT_EQ(settings.retained_cursors, 100);
    EXPECT_EQ(settings.array_size, 1);
    EXPECT_EQ(settings.max_ret_rows, 0);
    EXPECT_TRUE(settings.explain);
    EXPECT_EQ(settings.instance, "");
    EXPECT_EQ(dbs_settings().max_sql_buffer, 32000);
}

TEST_F(Settings, ABoundTextIsAtMostAsLongAsTheLongestStringColumn) {
    ASSERT_EQ(attach(""), 0) << environment.logs();
    // The limit depends on the store mode of the running process, so the case works out its
    // expectation instead of fixing one number.
    const int32_t longest = TSSmbstore_mode() == StoreMode::kUtfT ? 32672 : 254;
    EXPECT_EQ(dbs_properties().max_column_size, longest);
    EXPECT_EQ(dbs_properties().max_string_length, longest);
}

TEST_F(Settings, TakeWhatTheResourcesGiveWithinTheBounds) {
    ASSERT_EQ(attach("db2_opt_rows:5\ndb2_hints:0\ndb2_max_array_size:50\nmax_sql_buffer:64000\n"), 0)
        << environment.logs();
    const Db2Settings& settings = db2_settings();
    // The reverse of the case above: the hints are given as 0, but 5 rows to optimise for switch
    // bit 01 on.
    EXPECT_EQ(settings.hints, 01);
    EXPECT_EQ(settings.array_size, 50);
    // Not named in the resources, so this is the default. The 64000 below is kept, which shows
    // 32000 to be a lower bound only.
    EXPECT_EQ(settings.retained_cursors, 20);
    EXPECT_FALSE(settings.explain);
    EXPECT_EQ(dbs_settings().max_sql_buffer, 64000);
}

TEST_F(Settings, AResourceAddedAgainKeepsItsValueAndIsLogged) {
    ASSERT_EQ(attach("db2_opt_rows:5\n"), 0) << environment.logs();
    int32_t other = 0;
    // attach has already registered this name. Adding it again still returns 0, so only the log
    // tells that the entry was ignored.
    EXPECT_EQ(dbs_res_add({.name = "db2_opt_rows", .value = &other, .default_text = "9"}), 0);
    EXPECT_EQ(other, 0) << "the first entry stays, and the second default is not applied";
    EXPECT_NE(environment.logs().find("Resource 'db2_opt_rows' already exists (ignored)"), std::string::npos)
        << environment.logs();
}

}  // namespace
}  // namespace tarv::driver::test
