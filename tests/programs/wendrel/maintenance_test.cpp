#include <gmock/gmock.h>

#include "env/users/password.h"
#include "support/environment.h"
#include "support/installation/worker.h"
#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr const char* kAdministratorPassword = "s'a; --secret";

struct Wendrel : testing::Test {
    void SetUp() override {
        install_driver(environment);
        ASSERT_EQ(OdbcSession("Driver={SQL Server};UID=tarv;PWD={unused};", "").connected.sqlstate, "");
        // sa is a sysadmin of the stand-in and no superuser of the server: a login with CREATEROLE in the sysadmins'
        // role, which the environment's own account's first connection makes; the server's administrator lets the role
        // mark what it makes with its kind.
        superuser().make_account("sa", kAdministratorPassword, "CREATEROLE");
        superuser().execute("GRANT msql_sysadmin TO sa; GRANT SET ON PARAMETER tarv.kind TO msql_sysadmin");
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
        const OdbcSession session(std::string("Driver={SQL Server};UID=sa;PWD={") + kAdministratorPassword + "};", "");
        ASSERT_EQ(session.connected.sqlstate, "") << session.connected.message;
        ASSERT_EQ(session.run("CREATE DATABASE [shop]").sqlstate, "");
    }

    ProgramResult wendrel(std::vector<std::string> arguments) const { return environment.run("wendrel", arguments); }
    ProgramResult batch(const std::string& lines) const {
        environment.write("batch", lines);
        return wendrel({"-b", environment.path("batch")});
    }
    static std::vector<std::string> as_administrator(std::vector<std::string> arguments) {
        for (const char* word : {"-c", "sa", "-i", kAdministratorPassword}) arguments.push_back(word);
        return arguments;
    }
    static std::string enciphered(const std::string& password) { return user_pwd_encrypt(password, kCryptS2).text; }
    int64_t logins(const std::string& name) const {
        return direct.number("SELECT count(*) FROM pg_roles WHERE rolname = '" + name + "' AND rolcanlogin");
    }

    Environment environment;
    DirectConnection direct;
};

TEST_F(Wendrel, AddsAGroupAndItsUserWhoLogsOnAndChangesAndDropsThem) {
    ProgramResult result = wendrel(as_administrator({"-A", "shop", "-P", "GroupPw1"}));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is added\n");
    EXPECT_EQ(logins("shop"), 1);
    EXPECT_THAT(wendrel(as_administrator({"-A", "shop", "-P", "GroupPw1"})).output,
                HasSubstr("[Add group failed. Group 'shop' already exists in '.'"));

    result = wendrel(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "it's N'x'", "-G", "shop"}));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'shop'\n");
    EXPECT_EQ(logins("clerk"), 1);

    EXPECT_EQ(wendrel({"-h", "-m", "clerk", "-p", "it's N'x'", "-G", "shop"}).output,
              "clerk\t0\t0\tDatabase login successful\n");
    result = wendrel({"-h", "-m", "clerk", "-p", "wrong", "-G", "shop"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, StartsWith("clerk\t-1\t"));
    EXPECT_THAT(result.output, HasSubstr("[MSQL logon failed. Connect error "));

    // The kept connection serves only the same password: a wrong one after the right one fails, and so does adding
    // that login's user with another password.
    const std::string right = enciphered("it's N'x'"), wrong = enciphered("wrong");
    result = batch("-h -m clerk -p " + right + " -G shop\n-h -m clerk -p " + wrong + " -G shop\n-a other -m clerk -p " +
                   wrong + " -G shop -c sa -i " + enciphered(kAdministratorPassword) + "\n");
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> split;
        for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
            split.push_back(result.output.substr(at, end - at));
        return split;
    }();
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], "clerk\t0\t0\tDatabase login successful");
    EXPECT_THAT(lines[1], HasSubstr("MSQL logon failed."));
    EXPECT_THAT(lines[2], HasSubstr("Login for user 'clerk' already exists in '.' and has a different password!"));

    EXPECT_EQ(wendrel(as_administrator({"-r", "clerk", "-m", "clerk", "-p", "Second2"})).status, 0);
    EXPECT_EQ(wendrel({"-h", "-m", "clerk", "-p", "Second2", "-G", "shop"}).status, 0);
    result = wendrel({"-r", "clerk", "-m", "clerk", "-p", "Third3", "-o", "wrong"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(wendrel({"-r", "clerk", "-m", "clerk", "-p", "Third3", "-o", "Second2"}).status, 0);
    EXPECT_EQ(wendrel({"-h", "-m", "clerk", "-p", "Third3", "-G", "shop"}).status, 0);

    result = wendrel(as_administrator({"-d", "clerk", "-G", "shop"}));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is dropped from group 'shop'\n");
    EXPECT_EQ(logins("clerk"), 0);
    EXPECT_THAT(wendrel(as_administrator({"-d", "clerk", "-G", "shop"})).output,
                HasSubstr("[Drop user failed. Login 'clerk' does not exist in server '.'"));
    result = wendrel(as_administrator({"-D", "shop"}));
    EXPECT_EQ(result.output, "shop\t0\t0\tGroup 'shop' is dropped\n");
    EXPECT_EQ(logins("shop"), 0);

    const std::string log = environment.read("db/server.log");
    for (const char* secret : {"it's N", "Second2", "Third3", "GroupPw1", "--secret"})
        EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
}

// The environment's own account, which is no superuser, administers the logins and users of a database that it made:
// the group's login owns the database, its user may enter it and no more once dropped, and the account stays a member
// of none of their roles; the database returns to sa, a sysadmin that is no superuser either.
TEST_F(Wendrel, TheEnvironmentsOwnAccountAdministersThemWithoutBeingASuperuser) {
    const OdbcSession owner("Driver={SQL Server};UID=tarv;PWD={unused};", "");
    ASSERT_EQ(owner.connected.sqlstate, "") << owner.connected.message;
    ASSERT_EQ(owner.run("CREATE DATABASE [mart]").sqlstate, "");
    const auto as_owner = [](std::vector<std::string> arguments) {
        for (const char* word : {"-c", "tarv", "-i", "unused"}) arguments.push_back(word);
        return arguments;
    };
    ProgramResult result = wendrel(as_owner({"-A", "mart", "-P", "GroupPw1"}));
    ASSERT_EQ(result.output, "mart\t0\t0\tGroup 'mart' is added\n");
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'mart.dbo' AND nspowner = "
                            "'mart'::regrole"),
              1);
    result = wendrel(as_owner({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "mart"}));
    ASSERT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'mart'\n");
    const std::string enters =
        "SELECT count(*) FROM pg_roles WHERE rolname = 'clerk' AND has_schema_privilege('clerk', "
        "'mart.dbo', 'USAGE') AND pg_has_role('clerk', 'martg', 'MEMBER')";
    EXPECT_EQ(direct.number(enters), 1);
    EXPECT_EQ(wendrel(as_owner({"-r", "clerk", "-m", "clerk", "-p", "Second2"})).status, 0);
    EXPECT_EQ(wendrel({"-h", "-m", "clerk", "-p", "Second2", "-G", "mart"}).status, 0);
    EXPECT_EQ(wendrel(as_owner({"-d", "clerk", "-G", "mart"})).output,
              "clerk\t0\t0\tUser 'clerk' is dropped from group 'mart'\n");
    EXPECT_EQ(logins("clerk"), 0);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_auth_members WHERE member = 'tarv'::regrole"), 0);
    // The database group goes and the database passes to sa.
    EXPECT_EQ(wendrel(as_owner({"-D", "mart"})).output, "mart\t0\t0\tGroup 'mart' is dropped\n");
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'martg'"), 0);
    EXPECT_EQ(
        direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'mart.dbo' AND nspowner = 'sa'::regrole"), 1);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_auth_members WHERE member = 'sa'::regrole AND roleid <> "
                            "'msql_sysadmin'::regrole"),
              0);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_auth_members WHERE member = 'tarv'::regrole"), 0);
}

// Drop user fails only while the database user stays: one already gone, and the login after it, are no failure.
// An account of another database kind, such as one that the DB2 or Informix tool made, shares the server's roles but
// is no login of this server: a drop finds no login and leaves the account.
TEST_F(Wendrel, LeavesTheAccountsOfOtherDatabaseKindsAlone) {
    direct.make_account("anna", "Anna1pass");
    const ProgramResult dropped = wendrel(as_administrator({"-d", "anna", "-G", "shop"}));
    EXPECT_EQ(dropped.status, 1);
    EXPECT_THAT(dropped.output, HasSubstr("Drop user failed. Login 'anna' does not exist in server"));
    EXPECT_EQ(logins("anna"), 1);
}

TEST_F(Wendrel, DropUserFailsWhileTheDatabaseUserStays) {
    ASSERT_EQ(wendrel(as_administrator({"-A", "shop", "-P", "GroupPw1"})).status, 0);
    for (const char* user : {"clerk", "gone"}) {
        const ProgramResult added = wendrel(as_administrator({"-a", user, "-m", user, "-p", "Pw1", "-G", "shop"}));
        ASSERT_EQ(added.status, 0) << added.output;
    }
    direct.execute(
        "CREATE FUNCTION pg_temp.keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF old.name = 'clerk' THEN RAISE "
        "EXCEPTION 'kept'; END IF; RETURN old; END $$");
    direct.execute("CREATE TRIGGER keep BEFORE DELETE ON msql.principals FOR EACH ROW EXECUTE FUNCTION pg_temp.keep()");
    ProgramResult result = wendrel(as_administrator({"-d", "clerk", "-G", "shop"}));
    direct.execute("DROP TRIGGER keep ON msql.principals");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, StartsWith("clerk\t-1\t"));
    EXPECT_THAT(result.output, HasSubstr("[Drop user 'clerk' in '.:shop' failed : error "));
    EXPECT_EQ(logins("clerk"), 1);
    EXPECT_EQ(direct.number("SELECT count(*) FROM msql.principals WHERE name = 'clerk'"), 1);

    direct.execute("DELETE FROM msql.principals WHERE name = 'gone'");
    result = wendrel(as_administrator({"-d", "gone", "-G", "shop"}));
    EXPECT_EQ(result.output, "gone\t0\t0\tUser 'gone' is dropped from group 'shop'\n");
    EXPECT_EQ(logins("gone"), 0);
}

// Each check before a change names what it missed, and an operation that fails changes nothing; a login that exists
// with the given password gets only its database user, and one of the group's name stops add group.
TEST_F(Wendrel, SaysWhatIsMissingAndKeepsALoginThatExists) {
    const struct {
        std::vector<std::string> arguments;
        const char* text;
    } kCases[] = {
        {{"-A", "nodb", "-P", "x"}, "[Add group failed. Database 'nodb' does not exist in '.' ]"},
        {{"-D", "nodb"}, "[Drop group failed. Database 'nodb' does not exist in '.' ]"},
        {{"-D", "shop"}, "[Drop group failed. Group 'shopg' does not exist in server '.' ]"},
        {{"-a", "clerk", "-m", "clerk", "-p", "x", "-G", "shop"},
         "[Add user 'clerk' failed. Group 'shopg' does not exist in database '.:shop' ]"},
        {{"-r", "nobody", "-m", "nobody", "-p", "x"},
         "[Change password failed. Login 'nobody' does not exist in server '.' ]"},
    };
    const int64_t roles = direct.number("SELECT count(*) FROM pg_roles");
    for (const auto& [arguments, text] : kCases) {
        const ProgramResult result = wendrel(as_administrator(arguments));
        EXPECT_EQ(result.status, 1) << text;
        EXPECT_THAT(result.output, testing::EndsWith(std::string("\t-1\t-1\t") + text + "\n")) << result.output;
    }
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles"), roles);

    const OdbcSession session(std::string("Driver={SQL Server};UID=sa;PWD={") + kAdministratorPassword + "};", "");
    ASSERT_EQ(session.run("CREATE LOGIN [clerk] WITH PASSWORD = N'Pw1'").sqlstate, "");
    ASSERT_EQ(session.run("CREATE DATABASE [taken]").sqlstate, "");
    ASSERT_EQ(session.run("CREATE LOGIN [taken] WITH PASSWORD = N'Pw2'").sqlstate, "");
    ProgramResult result = wendrel(as_administrator({"-A", "taken", "-P", "Pw2"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("[Add group failed adding login 'taken' to '.' failed : error "));
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'takeng'"), 0);

    ASSERT_EQ(wendrel(as_administrator({"-A", "shop", "-P", "GroupPw1"})).status, 0);
    result = wendrel(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Pw1", "-G", "shop"}));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'shop'\n");
    EXPECT_EQ(direct.number("SELECT count(*) FROM msql.logins WHERE name = 'clerk' AND default_database = 'master'"),
              1);
    EXPECT_EQ(direct.number("SELECT count(*) FROM msql.principals WHERE name = 'clerk'"), 1);
}

TEST_F(Wendrel, ReadsTheServerFromItsVariableWithDoubledBackslashesMadeOne) {
    ::setenv("MSQL_SERVERHOST", "nohost\\\\inst", 1);
    const ProgramResult result = wendrel(as_administrator({"-A", "shop", "-P", "x"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("to server 'nohost\\inst'"));
    ::unsetenv("MSQL_SERVERHOST");
}

// A batch line that stops at an option error keeps administrator mode and the users and groups files. The group's
// login, the database's owner, stores a row there; the user that the line added, as the product user, reads it as a
// member of the database group.
TEST_F(Wendrel, AUserAddedToTheUsersFileLogsOnThroughTheDriverAndReadsItsGroupsTable) {
    const std::string administrator = " -c sa -i " + enciphered(kAdministratorPassword) + " -x\n";
    const ProgramResult added = batch("-F -A shop -P " + enciphered("GroupPw1") + administrator +
                                      "-F -a newu -m clerk -p " + enciphered("Sesame1") + " -G shop" + administrator);
    EXPECT_EQ(added.output,
              "shop\t-1\t-1\tIllegal option: x\nshop\t0\t0\tGroup 'shop' is added\n"
              "newu\t-1\t-1\tIllegal option: x\nnewu\t0\t0\tUser 'newu' is added to group 'shop'\n");
    const std::string users = environment.read("lib/msql/msql_users");
    const std::string line = users.substr(users.find("\nnewu:") + 1);
    ASSERT_THAT(line, testing::MatchesRegex("newu:clerk:\\$2S\\$.*:shop\n"));
    const std::string groups = environment.read("lib/msql/msql_groups");
    const size_t group = groups.find("\nshop:");
    ASSERT_NE(group, std::string::npos) << groups;
    const std::string group_password = groups.substr(group + 6, groups.find('\n', group + 1) - group - 6);

    environment.write("lib/tabledef6.2", "*:*:msql\n");
    environment.write("lib/msql/msql_users", "tarv:shop:" + group_password + ":shop\n");
    const ProgramResult stored = store_and_read_a_row(environment);
    ASSERT_EQ(stored.output, "by the clerk\n") << stored.errors << environment.logs();
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_tables WHERE schemaname = 'shop.dbo' AND tableowner = 'shop'"), 1);

    environment.write("lib/msql/msql_users", "tarv" + line.substr(line.find(':')));
    const ProgramResult read = read_the_row(environment);
    EXPECT_EQ(read.output, "by the clerk\n") << read.errors << environment.logs();
}

}  // namespace
}  // namespace tarv::test
