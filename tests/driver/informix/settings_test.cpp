// The settings step of the attach, against the runtime's settings and environment as a test holds them.
#include <gmock/gmock.h>

#include <map>
#include <string>

#include "driver/common/resources.h"
#include "driver/informix/settings.h"
#include "env/settings/variables.h"

namespace tarv::driver {
namespace {

// Runs the settings step on chosen resources and checks the option word, the limits and the
// variables it hands to the runtime. This map takes the place of the runtime's environment; the
// step reaches it only through has() and put(), so it stays apart from the process environment
// that al_getenv() reads. SetUp() clears the map and the resources before each test, which then
// sets its resources and calls check().
std::map<std::string, std::string> runtime_env;

bool has(const char* name) {
    return runtime_env.contains(name);
}

// Splits at the first equals sign, so a value may itself contain one: "A=b=c" stores "b=c" under
// A.
void put(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    runtime_env[assignment.substr(0, equals)] = assignment.substr(equals + 1);
}

class Settings : public testing::Test {
protected:
    void SetUp() override {
        inf_resources() = {};
        runtime_env.clear();
    }

    // The limits are applied after the check, in the order the tests rely on when they read both
    // results.
    void check() {
        inf_check_settings({&fetch_array, &close_switch, has, put});
        inf_apply_limits();
    }

    // Both start at 7, a value the step does not produce here, so a 0 or 1 afterwards shows that
    // it wrote them.
    int16_t fetch_array = 7;
    int32_t close_switch = 7;
};

TEST_F(Settings, TheDefaultOptionWordGainsOnlyTheBitsOfTheOtherResources) {
    check();
    EXPECT_EQ(inf_resources().inf_init, kInfAlwaysSet | kInfOptMsg | kInfRetainUpdateLocks);
    EXPECT_EQ(fetch_array, 0);
    EXPECT_EQ(close_switch, 0);
    EXPECT_EQ(runtime_env["OPTOFC"], "1");
    EXPECT_EQ(runtime_env["OPTMSG"], "1");
    // This one goes to the process environment and not through put(), hence the different lookup.
    EXPECT_EQ(al_getenv("NODEFDAC"), "yes");
}

TEST_F(Settings, LimitsAreRaisedToTheirFloors) {
    const struct {
        // The first three are set, the last three expected. A cursor limit of 3 rises to 10, 40
        // stays, and 0 or less becomes 255. A cache below 70 becomes 70, and a negative retained
        // count becomes 20 while 0 is kept.
        int32_t max_cursors, cache_length, retained, limit, cache, kept;
    } cases[] = {
        {3, 20, -4, 10, 70, 20},
        {0, 70, 5, 255, 70, 5},
        {-1, 100, 0, 255, 100, 0},
        {40, 69, 20, 40, 70, 20},
    };
    for (const auto& c : cases) {
        inf_resources() = {};
        inf_resources().inf_max_cursors = c.max_cursors;
        inf_resources().inf_prepare_cache_length = c.cache_length;
        inf_resources().inf_retained_cursors = c.retained;
        check();
        EXPECT_EQ(inf_session_statement_limit(), c.limit) << c.max_cursors;
        EXPECT_EQ(inf_resources().inf_prepare_cache_length, c.cache) << c.cache_length;
        EXPECT_EQ(inf_resources().inf_retained_cursors, c.kept);
    }
    dbs_settings().max_sql_buffer = 1000;
    check();
    EXPECT_EQ(dbs_settings().max_sql_buffer, 16000);
}

TEST_F(Settings, SharedConnectionFollowsBonusEnable) {
    const struct {
        int32_t bonus, init;
        // A bonus of 1 sets the bit and 0 clears it, whatever inf_init says; -1 leaves the bit as
        // inf_init has it.
        bool shared;
    } cases[] = {{1, 0, true}, {0, kInfSharedConnection, false}, {-1, kInfSharedConnection, true}, {-1, 0, false}};
    for (const auto& c : cases) {
        inf_resources() = {};
        inf_resources().bonus_enable = c.bonus;
        inf_resources().inf_init = c.init;
        check();
        EXPECT_EQ((inf_resources().inf_init & kInfSharedConnection) != 0, c.shared) << c.bonus << ' ' << c.init;
    }
}

TEST_F(Settings, ResourcesThatSwitchBitsOffClearThem) {
    inf_resources().optmsg = 0;
    inf_resources().supp_retain_upd_locks = 0;
    // The lock bit is set here and must still go, since its own resource is 0; the array bit has
    // no such opponent and stays.
    inf_resources().inf_init = kInfRetainUpdateLocks | kInfArrayInsert;
    inf_resources().inf_fetarrsize = 3;
    inf_resources().infenv_lock_timeout = -5;
    inf_resources().inf_flush_rows = -9;
    check();
    EXPECT_EQ(inf_resources().inf_init, kInfAlwaysSet | kInfArrayInsert);
    // A size of 3 gives 1 and the default gives 0: the runtime receives a switch, not the size.
    EXPECT_EQ(fetch_array, 1);
    EXPECT_EQ(inf_resources().infenv_lock_timeout, 0);
    EXPECT_EQ(inf_resources().inf_flush_rows, -1);
    EXPECT_FALSE(runtime_env.contains("OPTMSG"));
}

TEST_F(Settings, TheRuntimesOwnOptofcAndTheProcesssLockssfuStay) {
    // A variable the runtime already has is not overwritten, although the default would be "1".
    runtime_env["OPTOFC"] = "0";
    al_setenv("LOCKSSFU", "7");
    check();
    EXPECT_EQ(runtime_env["OPTOFC"], "0");
    EXPECT_FALSE(runtime_env.contains("LOCKSSFU"));
    EXPECT_EQ(al_getenv("LOCKSSFU"), "7");
}

TEST_F(Settings, OnlySetVariablesReachTheRuntime) {
    // Set but empty counts as not set, so the runtime gets no empty entry.
    al_setenv("INFORMIXDIR", "");
    al_setenv("INFORMIXSERVER", "ol_tarv");
    al_setenv("DB_LOCALE", "en_us.utf8");
    inf_put_environment(put);
    EXPECT_FALSE(runtime_env.contains("INFORMIXDIR"));
    EXPECT_EQ(runtime_env["INFORMIXSERVER"], "ol_tarv");
    EXPECT_EQ(runtime_env["DB_LOCALE"], "en_us.utf8");
}

}  // namespace
}  // namespace tarv::driver
