/*
 * Checks which sessions and libraries the roles of a user permit. Each test writes two role files,
 * loads them through the user record and asks RolePermissions. User record, settings and loaded
 * roles are shared by the process, so the fixture puts them back at the end.
 */
#include "builtins/permissions/permissions.h"

#include <gmock/gmock.h>

#include "builtins/permissions/session_roles.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "vm/harness/test_machine.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

class Permissions : public testing::Test {
protected:
    ~Permissions() override {
        forget();
        user_record() = saved_;
        settings().dem_and_ams_combined = 0;
    }

    // The roles are gathered first and freed afterwards, since freeing one during the walk would
    // destroy the element the loop stands on.
    static void forget() {
        std::vector<al_role*> loaded;
        for (al_role& role : role_get(RoleType::kSession)) loaded.push_back(&role);
        for (al_role* role : loaded) role_free(*role);
    }

    /// Loads "r1" and "r2", whose entries are given.
    void load(const std::string& first, const std::string& second) {
        vm.environment.write("lib/roles/session/r/r1", "r1\n" + first);
        vm.environment.write("lib/roles/session/r/r2", "r2\n" + second);
        user_record().usertype = 'N';
        user_record().roles = "r1:r2";
        ASSERT_TRUE(load_session_roles());
    }

    test::TestMachine vm;
    RolePermissions permissions;
    // Taken when the fixture is built, before load() changes the type and roles.
    UserRecord saved_ = user_record();
};

TEST_F(Permissions, OfSessionsHoldOnlyInTheirWindowsForEveryUser) {
    // The last field is the window, and "tdsls" has none, so it grants nothing. "tccom" holds in
    // any company, "tc" only in 100.
    load("tccom:*:2:00002400\ntdsls:*:31\n", "tc:100:29:00002400\n");
    mir_process& process = *current_process();
    process.program_mode = 0;
    EXPECT_TRUE(permissions.allowed_to_start_session_in_company("tdsls4100m000", 100)) << "not named after a session";
    process.program_mode = 0x41;
    for (const char type : {'N', 'S'}) {
        user_record().usertype = type;
        EXPECT_TRUE(permissions.allowed_to_start_session_in_company("tccom1100m000", 200)) << type;
        EXPECT_TRUE(permissions.allowed_to_start_session_in_company("tcmcs0100m000", 100)) << type;
        EXPECT_FALSE(permissions.allowed_to_start_session_in_company("tcmcs0100m000", 200)) << type;
        EXPECT_FALSE(permissions.allowed_to_start_session_in_company("tdsls4100m000", 100)) << type << ": no window";
        EXPECT_TRUE(permissions.allowed_to_start_session_in_company("otdsls4100m000", 100)) << type << ": an object";
    }
    // The session refused in the loop is now allowed: the switch of the process goes before the
    // roles.
    process.ams_disabled = true;
    EXPECT_TRUE(permissions.allowed_to_start_session_in_company("tdsls4100m000", 100));
}

TEST_F(Permissions, OfLibrariesAreDecidedInEachRoleByTheFirstKeyThatIsThere) {
    struct Case {
        const char* second_role;
        bool allowed;
    };
    // The first role refuses the library by its full name, so the second decides. There "ltc" is
    // looked at before "l*", whatever "l*" says. An entry with a window does not grant a library.
    for (const Case& test : {Case{"", false}, Case{"l*::1\n", true}, Case{"ltc::1\nl*::0\n", true},
                             Case{"ltc::0\nl*::1\n", false}, Case{"ltc::1:00002400\n", false}}) {
        load("ltccomdll0001::0\nltccom::1\n", test.second_role);
        EXPECT_EQ(permissions.lib_permission("otccomdll0001"), test.allowed) << test.second_role;
        EXPECT_TRUE(permissions.lib_permission("otccom1100dll")) << "ltccom: in the first role";
        user_record().usertype = 'S';
        EXPECT_TRUE(permissions.lib_permission("otccomdll0001")) << "a super user";
        // Without this the roles of one case would still be loaded in the next.
        forget();
    }
}

TEST_F(Permissions, AreNotSwitchedOffWhereTheInstallationHasNoManagerOfItsOwn) {
    mir_process& process = *current_process();
    for (const int combined : {0, 29000}) {
        settings().dem_and_ams_combined = combined;
        // Set beforehand, so that the test sees ams_init clear it.
        process.ams_disabled = true;
        RolePermissions::ams_init(true, process);
        EXPECT_FALSE(process.ams_disabled) << combined;
    }
}

}  // namespace
}  // namespace tarv::builtins
