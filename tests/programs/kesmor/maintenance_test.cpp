/*
 * Runs the kesmor program against a PostgreSQL server that plays the Oracle database, then asks
 * the server's catalog whether roles, memberships and schemas really changed. SetUp makes the
 * administrator account and turns on the statement log and the trace, which the first test
 * searches for passwords. An operation prints its result as four tab-separated fields: the
 * account, the status, an error code and the text. Tests add a group before its users, since a
 * user is added to a group that exists.
 */
#include <gmock/gmock.h>

#include "env/users/password.h"
#include "support/environment.h"
#include "support/installation/worker.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr const char* kDba = "system";
constexpr const char* kDbaPassword = "Manager1";

struct Kesmor : testing::Test {
    // ALTER SYSTEM only writes the setting; the running server takes it up with pg_reload_conf().
    // They are separate calls because PostgreSQL refuses ALTER SYSTEM inside a transaction block,
    // which a string of several statements would be.
    void SetUp() override {
        superuser().make_account(kDba, kDbaPassword, "SUPERUSER");
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
        environment.append("lib/defaults/db_resource", "dbslog:07777\ndbslog_name:" + trace + "\n");
    }

    ProgramResult kesmor(std::vector<std::string> arguments) const { return environment.run("kesmor", arguments); }
    ProgramResult batch(const std::string& lines) const {
        environment.write("batch", lines);
        return kesmor({"-b", environment.path("batch")});
    }
    static std::vector<std::string> as_administrator(std::vector<std::string> arguments) {
        for (const char* word : {"-c", kDba, "-i", kDbaPassword}) arguments.push_back(word);
        return arguments;
    }
    // Asks the database "oracle", since schemas and tables belong to one database. Roles are
    // shared by the whole server, which is why direct, connected without that name, can count them
    // too.
    int64_t count(const std::string& query) const { return DirectConnection("oracle").number(query); }
    // The join yields no row when either role is missing, so the answer is false and not an error.
    // pg_has_role also counts membership that comes through another role.
    bool member(const std::string& account, const std::string& role) const {
        return count("SELECT count(*) FROM pg_roles r, pg_roles a WHERE r.rolname = '" + role + "' AND a.rolname = '" +
                     account + "' AND pg_has_role(a.oid, r.oid, 'MEMBER')") == 1;
    }

    // Declared first: trace needs its path while the members are initialised, and direct is
    // destroyed before the environment is.
    Environment environment;
    DirectConnection direct;
    std::string trace = environment.path("log/oracle.trace");
};

TEST_F(Kesmor, AddsAGroupAndItsUserWhoLogsOnAndChangesAndDropsThem) {
    ProgramResult result = kesmor(as_administrator({"-A", "shop", "-P", "GroupPw1"}));
    ASSERT_EQ(result.status, 0) << result.output << environment.logs();
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is added\n");
    EXPECT_TRUE(member("shop", "r_shop"));

    result = kesmor(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "shop"}));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'shop'\n");
    EXPECT_TRUE(member("clerk", "r_shop"));
    // An account that exists with that password is granted again, and nothing else.
    EXPECT_EQ(kesmor(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "shop"})).status, 0);
    EXPECT_THAT(kesmor(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Other9", "-G", "shop"})).output,
                HasSubstr("[Could not create Oracle user 'clerk'"));

    EXPECT_EQ(kesmor({"-h", "-m", "clerk", "-p", "Sesame1", "-G", "shop"}).output,
              "clerk\t0\t0\tDatabase login successful\n");
    result = kesmor({"-h", "-m", "clerk", "-p", "sesame1", "-G", "shop"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("[Login failed for user 'clerk'"));

    EXPECT_EQ(kesmor(as_administrator({"-r", "clerk", "-m", "clerk", "-p", "Second2", "-G", "shop"})).status, 0);
    EXPECT_EQ(kesmor({"-h", "-m", "clerk", "-p", "Second2", "-G", "shop"}).status, 0);
    // Without the administrator's options the user proves the right to the change with the old
    // password in -o.
    result = kesmor({"-r", "clerk", "-m", "clerk", "-p", "Third3", "-o", "Second2"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(kesmor({"-h", "-m", "clerk", "-p", "Third3", "-G", "shop"}).status, 0);

    // Without administrator mode nothing is changed: only a logon with the new password makes it a success.
    const std::string group = user_pwd_encrypt("GroupPw1", kCryptS2).text;
    // Fourth4 was never set, so its logon fails; Third3 has been the password since the change
    // above, so the second line succeeds. It also shows that a failed line does not end the batch.
    result = batch("-r clerk -m clerk -p " + user_pwd_encrypt("Fourth4", kCryptS2).text + " -G shop -P " + group +
                   " -n -x\n-r clerk -m clerk -p " + user_pwd_encrypt("Third3", kCryptS2).text + " -G shop -P " +
                   group + " -n -x\n");
    // A failed logon is an error of its own, without a text.
    EXPECT_THAT(result.output, HasSubstr("clerk\t-1\t540\t[]\n"));
    EXPECT_THAT(result.output, HasSubstr("clerk\t0\t0\tPassword changed for Tarv user 'clerk'"));

    result = kesmor(as_administrator({"-d", "clerk", "-G", "shop"}));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is dropped from group 'shop'\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk'"), 0);
    EXPECT_EQ(kesmor(as_administrator({"-d", "clerk", "-G", "shop"})).status, 0) << "one already gone";
    result = kesmor(as_administrator({"-D", "shop"}));
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'r_shop')"), 0);

    // Read after the last command so that it covers them all. The server's log holds the
    // statements because of SetUp, and Other9 and Fourth4 are searched for although they were
    // refused.
    const std::string logs = environment.logs() + environment.read("db/server.log") + read_file(trace);
    for (const char* secret : {"GroupPw1", "Sesame1", "Other9", "Second2", "Third3", "Fourth4", kDbaPassword})
        EXPECT_THAT(logs, Not(HasSubstr(secret))) << secret;
    // Proves that the trace was written and held a password statement; an empty trace would pass
    // the checks above.
    EXPECT_THAT(read_file(trace), HasSubstr("IDENTIFIED BY \"<<HIDDEN>>\""));
}

// The environment's own account, which is no superuser, administers the Oracle users: it makes a user's schema, drops
// a user with it and a group with what it owns, and stays a member of none of their roles.
TEST_F(Kesmor, TheEnvironmentsOwnAccountAdministersThemWithoutBeingASuperuser) {
    const auto as_owner = [](std::vector<std::string> arguments) {
        for (const char* word : {"-c", "tarv", "-i", "unused"}) arguments.push_back(word);
        return arguments;
    };
    ProgramResult result = kesmor(as_owner({"-A", "shop", "-P", "GroupPw1"}));
    ASSERT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is added\n");
    result = kesmor(as_owner({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "shop"}));
    ASSERT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'shop'\n");
    EXPECT_TRUE(member("clerk", "r_shop"));
    // The cast to regrole raises an error when the role does not exist, so this fits only after
    // the add; the counts after the drops compare names.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'clerk' AND nspowner = 'clerk'::regrole"), 1);
    EXPECT_EQ(kesmor(as_owner({"-r", "clerk", "-m", "clerk", "-p", "Second2", "-G", "shop"})).status, 0);
    EXPECT_EQ(kesmor({"-h", "-m", "clerk", "-p", "Second2", "-G", "shop"}).status, 0);

    // PostgreSQL refuses to drop a role that still owns something, so with this table the group's
    // drop succeeds only if it deals with what shop owns first.
    superuser("oracle").execute("CREATE TABLE shop.kept (k integer); ALTER TABLE shop.kept OWNER TO shop");
    EXPECT_EQ(kesmor(as_owner({"-d", "clerk", "-G", "shop"})).output,
              "clerk\t0\t0\tUser 'clerk' is dropped from group 'shop'\n");
    EXPECT_EQ(kesmor(as_owner({"-D", "shop"})).output, "shop\t0\t0\tGroup 'shop' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('shop', 'r_shop', 'clerk')"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname IN ('shop', 'clerk')"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_auth_members WHERE member = 'tarv'::regrole"), 0);
}

// An account of another database kind, such as one that the DB2 or Informix tool made, shares the server's roles but
// is no Oracle user: a drop finds no such user, which the command takes as done, and an add finds its name taken.
TEST_F(Kesmor, LeavesTheAccountsOfOtherDatabaseKindsAlone) {
    ASSERT_EQ(kesmor(as_administrator({"-A", "shop", "-P", "GroupPw1"})).status, 0);
    direct.make_account("anna", "Anna1pass");
    EXPECT_EQ(kesmor(as_administrator({"-d", "anna", "-G", "shop"})).output,
              "anna\t0\t0\tUser 'anna' is dropped from group 'shop'\n");
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'anna' AND rolcanlogin"), 1);
    // The password given is the one that anna has, which was enough for clerk in the first test.
    // Here it is not, because anna was never made as an Oracle user.
    const ProgramResult added = kesmor(as_administrator({"-a", "anna", "-m", "anna", "-p", "Anna1pass", "-G", "shop"}));
    EXPECT_EQ(added.status, 1) << added.output;
    EXPECT_THAT(added.output, HasSubstr("[Could not create Oracle user 'anna' ORA-01920"));
    EXPECT_FALSE(member("anna", "r_shop"));
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'anna' AND rolcanlogin"), 1);
}

// A client whose character set differs from the server's logs on with the configuration error 402, which is a logon
// all the same: the session began, and the operation goes on through it.
TEST_F(Kesmor, ALogonWhoseCharacterSetDiffersFromTheServersStillServes) {
    environment.append("lib/defaults/db_resource", "nls_lang:AMERICAN_AMERICA.WE8ISO8859P1\n");
    const ProgramResult added = kesmor(as_administrator({"-A", "shop", "-P", "GroupPw1"}));
    EXPECT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(added.output, "shop\t0\t0\tGroup 'shop' is added\n");
    EXPECT_TRUE(member("shop", "r_shop"));
}

TEST_F(Kesmor, RefusesHostileNamesAndPasswords) {
    // Taken after SetUp, so system is in the count; an equal number at the end shows that the
    // refused commands neither added nor dropped a role.
    const int64_t roles = direct.number("SELECT count(*) FROM pg_roles");
    // A double quote would end the password in IDENTIFIED BY "..." and let the rest be read as
    // SQL. The other rows put a space into the group's name and a semicolon into the name after
    // -m.
    const struct {
        std::vector<std::string> arguments;
        const char* text;
    } cases[] = {
        {{"-A", "shop", "-P", "pw\" ; DROP USER system --"}, "may not hold a double quote"},
        {{"-A", "sh op", "-P", "pw"}, "Invalid name 'sh op'"},
        {{"-a", "t", "-m", "x;DROP USER system", "-p", "pw", "-G", "shop"}, "Invalid name 'x;DROP USER system'"},
    };
    for (const auto& [arguments, text] : cases) {
        const ProgramResult result = kesmor(as_administrator(arguments));
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.output, HasSubstr(text)) << result.output;
    }
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles"), roles);
}

// A batch line that stops at an option error keeps administrator mode and the users and groups files. The group's
// account stores a row in its schema; the user that the line added, as the product user, reads it through the role.
TEST_F(Kesmor, AUserAddedToTheUsersFileLogsOnThroughTheDriverAndReadsItsGroupsTable) {
    const auto tagged = [](const char* password) { return user_pwd_encrypt(password, kCryptS2).text; };
    // The illegal -x stands last, so the options before it have been read when the line stops;
    // each line therefore prints the error and then its result.
    const std::string administrator = std::string(" -c ") + kDba + " -i " + tagged(kDbaPassword) + " -x\n";
    const ProgramResult added = batch("-F -A shop -P " + tagged("GroupPw1") + administrator +
                                      "-F -a newu -m clerk -p " + tagged("Sesame1") + " -G shop" + administrator);
    EXPECT_EQ(added.output,
              "shop\t-1\t-1\tIllegal option: x\nshop\t0\t0\tGroup 'shop' is added\n"
              "newu\t-1\t-1\tIllegal option: x\nnewu\t0\t0\tUser 'newu' is added to group 'shop'\n");
    const std::string users = environment.read("lib/ora/ora_users");
    // The + 1 skips the line break. If the entry is not found, npos + 1 wraps to 0 and line
    // becomes the whole file, which the pattern below then judges.
    const std::string line = users.substr(users.find("\nnewu:") + 1);
    ASSERT_THAT(line, testing::MatchesRegex("newu:clerk:\\$2S\\$.*:shop\n"));
    const std::string groups = environment.read("lib/ora/ora_groups");
    const size_t group = groups.find("\nshop:");
    ASSERT_NE(group, std::string::npos) << groups;
    // The text searched for, line break included, has 6 characters. Found at 10 with the next line
    // break at 30, the password starts at 16 and is 30 - 10 - 6 = 14 long.
    const std::string group_password = groups.substr(group + 6, groups.find('\n', group + 1) - group - 6);

    environment.write("lib/tabledef6.2", "*:*:oracle\n");
    // The driver logs on by the entry of the product user tarv, so this one makes it shop with the
    // group's password, and the row is stored by the group's own account.
    environment.write("lib/ora/ora_users", "tarv:shop:" + group_password + ":shop\n");
    const ProgramResult stored = store_and_read_a_row(environment);
    ASSERT_EQ(stored.output, "by the clerk\n") << stored.errors << environment.logs();
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'shop' AND tableowner = 'shop'"), 1);

    // Keeps everything from the first colon of newu's entry and puts tarv in front:
    // newu:clerk:...:shop becomes tarv:clerk:...:shop. The read then goes through clerk, who does
    // not own the table.
    environment.write("lib/ora/ora_users", "tarv" + line.substr(line.find(':')));
    const ProgramResult read = read_the_row(environment);
    EXPECT_EQ(read.output, "by the clerk\n") << read.errors << environment.logs();
}

// The tablespaces that the resources name are set for the group's account and each user; a group whose role exists
// is added again, and one whose role is gone is dropped with its account.
TEST_F(Kesmor, SetsTheTablespacesAndTakesARoleThatExistsOrIsGone) {
    environment.append("lib/defaults/db_resource", "ora_default_tablespace:USERS\nora_temporary_tablespace:TEMP\n");
    ASSERT_EQ(kesmor(as_administrator({"-A", "shop", "-P", "GroupPw1"})).status, 0);
    ProgramResult result = kesmor(as_administrator({"-A", "shop", "-P", "GroupPw1"}));
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is added\n") << "ORA-01921 for the role";
    ASSERT_EQ(kesmor(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "shop"})).status, 0);
    EXPECT_EQ(count("SELECT count(*) FROM oracle.user_rows WHERE username IN ('shop', 'clerk') AND "
                    "default_tablespace = 'USERS' AND temporary_tablespace = 'TEMP'"),
              2);
    const std::string log = read_file(trace);
    for (const char* statement :
         {"ALTER USER shop DEFAULT TABLESPACE USERS", "ALTER USER clerk TEMPORARY TABLESPACE TEMP",
          "GRANT query rewrite TO clerk", "GRANT connect, resource, R_shop TO shop"})
        EXPECT_THAT(log, HasSubstr(statement));

    // The resource now stands in the file twice, and the later line has to win: USERS was accepted
    // above, NOWHERE does not exist.
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "ora_default_tablespace:NOWHERE\n");
    result = kesmor(as_administrator({"-a", "other", "-m", "other", "-p", "Sesame1", "-G", "shop"}));
    EXPECT_THAT(result.output, StartsWith("other\t-1\t1959\t[Could not set default tablespace for Oracle user "
                                          "'other' ORA-00959"));

    // The role is taken away in both places that know it, the server's roles and the table
    // oracle.user_rows.
    DirectConnection("oracle").execute("DROP ROLE r_shop; DELETE FROM oracle.user_rows WHERE username = 'r_shop'");
    result = kesmor(as_administrator({"-D", "shop"}));
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'shop'"), 0);
}

}  // namespace
}  // namespace tarv::test
