/*
 * Runs the nt_ account and group calls against a PostgreSQL server and checks both the codes they
 * return and, over a separate direct connection, the roles they leave in the catalogs. Accounts
 * and groups are kept as server roles, so the cases also cover roles that belong to others and
 * names that are refused. After refusals the catalogs are counted again, since a call that reports
 * an error must not leave half of its work behind.
 */
#include <gmock/gmock.h>

#include "driver/accounts/accounts.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using namespace accounts;

struct Accounts : testing::Test {
    void SetUp() override {
        // ALTER SYSTEM only writes the setting to the configuration file, and the reload makes the
        // server apply it. They are separate calls because ALTER SYSTEM cannot run inside a
        // transaction block.
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
    }

    int64_t count(const std::string& query) const { return direct.number(query); }
    // Both names are spliced into the SQL unescaped, so they must hold no quote, and both roles
    // must exist or pg_has_role raises an error.
    bool member(const std::string& account, const std::string& group) const {
        return direct.execute("SELECT pg_has_role('" + account + "', '" + group + "', 'MEMBER')").value(0, 0) == "t";
    }

    // Constructed before the connection and destroyed after it, because members follow their
    // declaration order.
    Environment environment;
    DirectConnection direct;
};

TEST_F(Accounts, AreAddedIntoTheirGroupAndLogOnWithTheirPasswordsWhichNeverReachTheServer) {
    EXPECT_EQ(nt_user_exists(nullptr, "clerk"), 0);
    // The password holds both kinds of quote to test escaping. The group is given as Staff but
    // found as staff below, so its name is folded to lower case.
    EXPECT_EQ(nt_user_add(nullptr, "clerk", "se'sa\"me", "Staff", "Staff of the shop"), 0u);
    EXPECT_EQ(nt_user_exists(nullptr, "clerk"), 1);
    EXPECT_EQ(nt_local_group_exists(nullptr, "staff"), 1);
    EXPECT_TRUE(member("clerk", "staff"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'staff' AND NOT rolcanlogin AND "
                    "shobj_description(oid, 'pg_authid') = 'Staff of the shop'"),
              1);
    EXPECT_EQ(nt_user_add(nullptr, "clerk", "x", "staff", ""), kUserExists);

    // A wrong old password changes nothing, as the next call still succeeds with the first one. A
    // null old password skips the comparison, but the account must still exist.
    EXPECT_EQ(nt_user_change_password(nullptr, "clerk", "wrong", "new"), kInvalidPassword);
    EXPECT_EQ(nt_user_change_password(nullptr, "clerk", "se'sa\"me", "new"), 0u);
    EXPECT_EQ(nt_user_change_password(nullptr, "clerk", nullptr, "newer"), 0u);
    EXPECT_EQ(nt_user_change_password(nullptr, "nobody", nullptr, "newer"), kUserNotFound);

    EXPECT_EQ(nt_local_group_del_member(nullptr, "staff", "clerk"), 0u);
    EXPECT_FALSE(member("clerk", "staff"));
    // Removing an absent member is an error, whereas adding a present one succeeds.
    EXPECT_EQ(nt_local_group_del_member(nullptr, "staff", "clerk"), kMemberNotInGroup);
    EXPECT_EQ(nt_local_group_add_member(nullptr, "staff", "clerk"), 0u);
    EXPECT_EQ(nt_local_group_add_member(nullptr, "staff", "clerk"), 0u) << "a member already";
    EXPECT_TRUE(member("clerk", "staff"));
    EXPECT_EQ(nt_local_group_add_member(nullptr, "nogroup", "clerk"), kGroupNotFound);

    EXPECT_EQ(nt_local_group_delete(nullptr, "staff"), 0u);
    EXPECT_EQ(nt_local_group_exists(nullptr, "staff"), 0);
    EXPECT_EQ(nt_local_group_delete(nullptr, "staff"), kGroupNotFound);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'staff'"), 0);

    const std::string log = environment.read("db/server.log");
    // The first secret starts after the apostrophe, so it is found whether or not that quote was
    // doubled. The short one is searched with its quotes, since the bare word could occur in other
    // log text.
    for (const char* secret : {"sa\"me", "newer", "'new'"}) EXPECT_THAT(log, testing::Not(testing::HasSubstr(secret)));
}

// The users, logins and roles of the other database kinds share the server's roles: none is an account or a group
// here, none is changed, and the name that one holds is taken.
TEST_F(Accounts, LeaveTheRolesOfOtherDatabaseKindsAlone) {
    direct.make_account("anna", "Anna1pass");
    // A role without login and with a comment looks like a group made by nt_user_add; the
    // tarv.kind setting tells it apart.
    direct.execute("CREATE ROLE r_shop NOLOGIN; COMMENT ON ROLE r_shop IS 'staff'; GRANT r_shop TO anna");
    direct.execute("ALTER ROLE anna SET tarv.kind = 'oracle'; ALTER ROLE r_shop SET tarv.kind = 'oracle'");
    EXPECT_EQ(nt_user_exists(nullptr, "anna"), 0);
    EXPECT_EQ(nt_local_group_exists(nullptr, "r_shop"), 0);
    EXPECT_EQ(nt_user_add(nullptr, "anna", "mine", "staff", ""), kUserExists);
    EXPECT_EQ(nt_local_group_add(nullptr, "anna", ""), kUserExists);
    EXPECT_EQ(nt_user_change_password(nullptr, "anna", nullptr, "mine"), kUserNotFound);
    EXPECT_EQ(nt_local_group_del_member(nullptr, "r_shop", "anna"), kGroupNotFound);
    EXPECT_EQ(nt_local_group_delete(nullptr, "r_shop"), kGroupNotFound);
    EXPECT_TRUE(member("anna", "r_shop"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('anna', 'r_shop')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member WHERE "
                    "r.rolname = 'anna'"),
              1);
}

// A role that brings the server's own rights, the environment's account or a predefined role, becomes no account
// and no group, and nobody is made its member: joining it would give the server's rights to whoever joins.
TEST_F(Accounts, NeverJoinARoleThatBringsTheServersRights) {
    const struct {
        const char *account, *group;
        uint32_t refused;
    } cases[] = {
        {"clerk", "tarv", kUserExists},  // the environment's own account, a superuser
        {"clerk", "pg_read_all_data", kAccessDenied},
        {"pg_monitor", "staff", kAccessDenied},
    };
    for (const auto& [account, group, refused] : cases) {
        EXPECT_EQ(nt_user_add(nullptr, account, "Sesame1", group, ""), refused) << account << " " << group;
    }
    EXPECT_EQ(nt_local_group_add(nullptr, "pg_read_all_data", ""), kAccessDenied);
    EXPECT_EQ(nt_local_group_add(nullptr, "tarv", ""), kUserExists);
    // The refusals above that name clerk concern the group, yet the account must not have been
    // made first.
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 0);
    EXPECT_EQ(nt_user_exists(nullptr, "clerk"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE shobj_description(oid, 'pg_authid') IS NOT NULL"), 0);
}

TEST_F(Accounts, RefuseWhatTheirLimitsDoNotAllow) {
    const std::string long_name(129, 'n');
    EXPECT_EQ(nt_user_add(nullptr, "clerk", "fifteen chars!!", "staff", ""), kInvalidPassword);
    EXPECT_EQ(nt_user_add(nullptr, long_name.c_str(), "x", "staff", ""), kInvalidAccountName);
    EXPECT_EQ(nt_user_add(long_name.c_str(), "clerk", "x", "staff", ""), kInvalidComputerName);
    EXPECT_EQ(nt_user_add("elsewhere", "clerk", "x", "staff", ""), kDomainControllerNotFound);
    // Success here also shows that the refused calls above, which named staff, did not create the
    // group.
    EXPECT_EQ(nt_local_group_add(nullptr, "staff", ""), 0u);
    EXPECT_EQ(nt_local_group_add(nullptr, "staff", ""), kGroupExists);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 0);
}

}  // namespace
}  // namespace tarv::test
