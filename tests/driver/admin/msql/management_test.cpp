/*
 * Runs the msql administration functions as the login sa and checks their effect from two sides.
 * The functions themselves work over an ODBC connection that they keep between calls, so tests
 * that want another login or setting disconnect first. A direct PostgreSQL connection then reads
 * the catalogs, where a login or a group is a role, a database's dbo is a schema such as
 * tardb.dbo, and belonging to a group is role membership. The calls that make, change or look up
 * such things return 0 for success or presence and 1 otherwise, and the reason for a failure is
 * fetched separately as the last error.
 */
#include "driver/admin/msql/management.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "driver/admin/msql/session.h"
#include "platform/event_log.h"
#include "platform/file.h"
#include "support/files.h"
#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"

namespace tarv::msql_admin {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kAdministrator = "sa";
// The quote, semicolon and dashes would end a string literal and start a comment if the password
// were put into a statement unquoted. As each test connects with it, the quoting is exercised
// throughout.
constexpr const char* kSecret = "Ad'min;--";

// Gives each test an installed driver, a connected sa and a second way into the server that does
// not pass through the functions under test.
struct Management : testing::Test {
    void SetUp() override {
        test::install_driver(environment);
        // The session is a temporary that is closed again at once; it is opened for its side
        // effect. The GRANT below names msql_sysadmin and would fail if this connection had not
        // come first.
        ASSERT_EQ(test::OdbcSession("Driver={SQL Server};UID=tarv;PWD={unused};", "").connected.sqlstate, "");
        // sa is a sysadmin of the stand-in and no superuser of the server: a login with CREATEROLE in the sysadmins'
        // role, which the environment's own account's first connection makes; the server's administrator lets the role
        // mark what it makes with its kind.
        test::superuser().make_account(kAdministrator, kSecret, "CREATEROLE");
        test::superuser().execute(std::string("GRANT msql_sysadmin TO ") + kAdministrator +
                                  "; GRANT SET ON PARAMETER tarv.kind TO msql_sysadmin");
        // Logging each statement gives the search for passwords in the server's log something to
        // find. The reload makes the setting take effect, and it is sent separately because ALTER
        // SYSTEM cannot run together with other statements in one string.
        test::superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        test::superuser().execute("SELECT pg_reload_conf()");
        ASSERT_EQ(msqlConnect("(local)", kAdministrator, kSecret), 0) << last_error();
    }
    // The connection is held behind the functions and not by the fixture, so it would outlast the
    // test. This also runs after tests that have already lost or closed their connection.
    void TearDown() override { msqlDisconnect(); }

    // The number comes first, so a test can match an error by its beginning, such as "18456 ". The
    // functions' result says only that something failed, which is why the assertions append this
    // text.
    static std::string last_error() {
        std::string message, source, number;
        msqlGetLastError(message, source, number);
        return number + " " + source + ": " + message;
    }
    // Asks over the direct connection, so a mistake in the functions under test cannot also hide
    // in the check.
    int64_t count(const std::string& query) const { return direct.number(query); }

    /// A database of the group's name, owned by the group's login, with the group and a user in it.
    void install(const std::string& group, const std::string& user, const std::string& password) const {
        // The order is needed: the login takes the new database as its default, ownership needs
        // both, and the user needs its login and the group. For tardb this gives a login tardb and
        // a group tardbg. A failed assertion leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(
            msqlCreateDatabase(group, {group, "/data/" + group + ".mdf", 800}, {group + "_log", "/l.ldf", 100}, true),
            0)
            << last_error();
        ASSERT_EQ(msqlAddLogin(group, "group's", group), 0) << last_error();
        ASSERT_EQ(msqlSetDatabaseOwner(group, group), 0) << last_error();
        ASSERT_EQ(msqlAddGroup(group + "g", group), 0) << last_error();
        ASSERT_EQ(msqlAddLogin(user, password, "master"), 0) << last_error();
        ASSERT_EQ(msqlAddUser(user, user, group + "g", group), 0) << last_error();
    }

    // Declared before the direct connection, so it is constructed first and destroyed last: the
    // connection closes while the environment still stands.
    test::Environment environment;
    test::DirectConnection direct;
};

TEST_F(Management, FindsTheServersVersionSortOrderAndDataRoot) {
    // The starting values differ from the expected ones. The minor version is really 0, so it
    // starts at -1 to show that the call has written it.
    int32_t major = 0, minor = -1;
    msqlGetVersionMajor(major);
    msqlGetVersionMinor(minor);
    EXPECT_EQ(major, 15);
    EXPECT_EQ(minor, 0);
    std::string sort_order, root;
    EXPECT_EQ(msqlGetSortOrder(sort_order), 0);
    EXPECT_EQ(sort_order, "Latin1_General_BIN2");
    EXPECT_EQ(msqlSortOrderIsNotBinary(), 0);
    msqlGetDataRoot(root);
    EXPECT_EQ(root, environment.path("db"));
    EXPECT_EQ(msqlListInstalledInstances(), NameList{"(local)"});
    EXPECT_EQ(msqlListAvailableServers(), NameList{"tarvdsn"});
}

TEST_F(Management, ASortOrderThatIsNotBinaryIsSaid) {
    // The collation is settled while connecting: the variable is gone again before the question is
    // asked, and the answer is still 1. The connection from SetUp was made without the variable
    // and has to be given up first.
    msqlDisconnect();
    ::setenv("TARV_MSQL_COLLATION", "Latin1_General_CI_AS", 1);
    ASSERT_EQ(msqlConnect("(local)", kAdministrator, kSecret), 0) << last_error();
    ::unsetenv("TARV_MSQL_COLLATION");
    EXPECT_EQ(msqlSortOrderIsNotBinary(), 1);
}

TEST_F(Management, AWrongPasswordOrAnotherServerIsRefusedWithTheServersError) {
    msqlDisconnect();
    // Both attempts start without a connection and must leave none behind; the second shows that
    // the last error is replaced by the newer one.
    EXPECT_EQ(msqlConnect("(local)", kAdministrator, "wrong"), 1);
    EXPECT_THAT(last_error(), testing::StartsWith("18456 "));
    EXPECT_EQ(msqlConnect("elsewhere\\inst", kAdministrator, kSecret), 1);
    EXPECT_THAT(last_error(), HasSubstr("was not found"));
    EXPECT_FALSE(msqlIsConnected());
}

TEST_F(Management, MakesADatabaseWithItsOwnerGroupAndUserWhoThenWorksInIt) {
    direct.execute("SELECT 1");
    install("tardb", "clerk", "it's open");
    EXPECT_EQ(msqlDatabaseExists("tardb"), 0);
    EXPECT_EQ(msqlLoginExists("clerk"), 0);
    EXPECT_EQ(msqlGroupExists("tardbg", "tardb"), 0);
    EXPECT_EQ(msqlUserExists("clerk", "tardb"), 0);
    EXPECT_EQ(msqlUserExists("tardbg", "tardb"), 1) << "a group is no user";
    std::string owner;
    EXPECT_EQ(msqlGetDatabaseOwner("tardb", owner), 0);
    EXPECT_EQ(owner, "tardb");
    // Ownership has to reach the schema as well as the answer of msqlGetDatabaseOwner, since
    // PostgreSQL decides by the schema's owner who may manage it.
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb.dbo' AND nspowner = 'tardb'::regrole"),
              1);
    // A group must be a role that cannot log in; this is one of the things that set it apart from
    // a user.
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'tardbg' AND NOT rolcanlogin"), 1);
    EXPECT_EQ(
        count("SELECT count(*) FROM pg_auth_members WHERE roleid = 'tardbg'::regrole AND member = 'clerk'::regrole"),
        1);
    EXPECT_EQ(count("SELECT has_schema_privilege('clerk', 'tardb.dbo', 'USAGE')::int"), 1);
    EXPECT_EQ(count("SELECT has_schema_privilege('tardbg', 'tardb.dbo', 'CREATE')::int"), 1);
    std::string size;
    EXPECT_EQ(msqlGetDatabaseFigure("tardb", DatabaseFigure::kDataSize, size), 0);
    // The size is that of the data file given in install, not the 100 of the log, and it comes
    // back as text.
    EXPECT_EQ(size, "800");

    // The owner makes a table, which the user may use once the group has its rights.
    test::OdbcSession owner_session("Driver={SQL Server};UID=tardb;PWD=group's", "tardb");
    ASSERT_TRUE(owner_session.connected.ok()) << owner_session.connected.message;
    ASSERT_TRUE(owner_session.run("CREATE TABLE dbo.t (k INTEGER NOT NULL)").ok());
    ASSERT_TRUE(owner_session.run("INSERT INTO dbo.t (k) VALUES (7)").ok());
    // The user reads through a session of its own, which sees the row only once it is committed.
    ASSERT_TRUE(owner_session.commit().ok());
    test::OdbcSession user_session("Driver={SQL Server};UID=clerk;PWD={it's open}", "tardb");
    ASSERT_TRUE(user_session.connected.ok()) << user_session.connected.message;
    // A query that fails yields the single value -1, which cannot be confused with the 7 in the
    // table. The user may enter the database at this point, but entering does not bring rights on
    // its tables.
    EXPECT_EQ(user_session.integers("SELECT a.k FROM dbo.t a"), std::vector<int32_t>{-1}) << "no right yet";
    EXPECT_EQ(msqlGrantTablePrivileges("tardb", "t", "tardbg"), 0) << last_error();
    // The same session is used as before the grant: the right reaches the user through the group,
    // without logging on again.
    EXPECT_EQ(user_session.integers("SELECT a.k FROM dbo.t a"), std::vector<int32_t>{7});
    EXPECT_EQ(msqlGrantTablePrivileges("tardb", "nosuch", "tardbg"), 1);
    EXPECT_EQ(msqlGrantAllTablesPrivileges("tardb", "clerk"), 0) << last_error();

    // A login outside the database may not enter it.
    direct.make_account("stranger", "x");
    test::OdbcSession stranger("Driver={SQL Server};UID=stranger;PWD=x", "tardb");
    EXPECT_EQ(stranger.connected.native, 4060);
}

// A database group of a name that a login, another kind's role or one of the server's own holds is refused: its
// members would get what that role has.
TEST_F(Management, AGroupNeverTakesARoleThatBringsOtherRights) {
    install("tardb", "clerk", "pw");
    // Neither of these two roles can log in, so that alone must not make them pass for groups:
    // r_shop carries the mark of another kind, and staff carries no kind at all.
    direct.execute("CREATE ROLE r_shop NOLOGIN; ALTER ROLE r_shop SET tarv.kind = 'oracle'");
    direct.execute("CREATE ROLE staff NOLOGIN; COMMENT ON ROLE staff IS 'staff'");
    // PostgreSQL keeps logins and groups in one set of role names for the whole server. The list
    // therefore covers the administrator, an ordinary login, a predefined role of PostgreSQL and
    // the two roles made above.
    for (const char* taken : {"sa", "clerk", "pg_read_all_data", "r_shop", "staff"}) {
        EXPECT_EQ(msqlAddGroup(taken, "tardb"), 1) << taken;
        EXPECT_THAT(last_error(), HasSubstr("already exists")) << taken;
    }
    // The group of the same name in another database is the same role, taken again.
    ASSERT_EQ(msqlCreateDatabase("other", {"other", "/data/other.mdf", 800}, {"other_log", "/o.ldf", 100}, true), 0)
        << last_error();
    EXPECT_EQ(msqlAddGroup("tardbg", "other"), 0) << last_error();
}

TEST_F(Management, RemovesWhatItMadeAndNeverTheLoginSa) {
    install("tardb", "clerk", "pw");
    // Things have to go in the reverse order of their making. The group cannot be dropped before
    // its user, and the owner's login cannot be dropped while it owns the database, so
    // msqlDropDatabaseAndOwner removes those two together.
    EXPECT_EQ(msqlDropGroup("tardbg", "tardb"), 1) << "the group has a member";
    EXPECT_EQ(msqlDropUser("clerk", "tardb"), 0) << last_error();
    EXPECT_EQ(msqlDropGroup("tardbg", "tardb"), 0) << last_error();
    EXPECT_EQ(msqlDropLogin("tardb"), 1) << "it owns the database";
    EXPECT_EQ(msqlDropDatabaseAndOwner("tardb"), 0) << last_error();
    EXPECT_EQ(msqlDatabaseExists("tardb"), 1);
    EXPECT_EQ(msqlLoginExists("tardb"), 1);
    // Dropping the user took clerk out of the database but left the login, which needs a call of
    // its own.
    EXPECT_EQ(msqlLoginExists("clerk"), 0);
    EXPECT_EQ(msqlDropLogin("clerk"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname IN ('tardb', 'tardbg', 'clerk')"), 0);

    // No other owner is set here, so the database belongs to sa, who made it. Dropping it with its
    // owner must then remove the database and leave the login.
    ASSERT_EQ(msqlCreateDatabase("other", {"o", "/o.mdf", 1}, {"l", "/l.ldf", 1}, false), 0);
    EXPECT_EQ(msqlDropDatabaseAndOwner("other"), 0) << last_error();
    EXPECT_EQ(msqlLoginExists("sa"), 0);
    EXPECT_EQ(msqlDropDatabase("other"), 1);
    EXPECT_THAT(last_error(), HasSubstr("'other' was not found"));
}

// sa administers as a sysadmin that is no superuser: it joins the roles of what it changes only for the statement's
// while, and a membership that its administrator gave it before stays.
TEST_F(Management, TheAdministratorIsNoSuperuserAndKeepsOnlyTheMembershipsItHad) {
    ASSERT_EQ(msqlAddLogin("kept", "kept's", "master"), 0) << last_error();
    // This membership is given from outside before the functions do anything, so they have to tell
    // it apart from those they add for themselves.
    direct.execute("GRANT kept TO sa");
    install("tardb", "clerk", "pw");
    // PostgreSQL lets an account that is no superuser hand over ownership only to a role it can
    // act as. Here sa is already in kept, and tidying up after the statement must not revoke that.
    ASSERT_EQ(msqlSetDatabaseOwner("tardb", "kept"), 0) << last_error();
    ASSERT_EQ(msqlSetDatabaseOwner("tardb", "tardb"), 0) << last_error();
    const std::string memberships = "SELECT count(*) FROM pg_auth_members WHERE member = 'sa'::regrole";
    // Two in all, and the same two by name in the next check, mean that nothing is left over from
    // tardb, tardbg or clerk. Had the membership in kept been revoked along the way, the count
    // would be 1.
    EXPECT_EQ(count(memberships), 2);
    EXPECT_EQ(count(memberships + " AND roleid IN ('kept'::regrole, 'msql_sysadmin'::regrole)"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'sa' AND NOT rolsuper"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb.dbo' AND nspowner = 'tardb'::regrole"),
              1);
}

// A user outside its group has none of the group's rights, so the installation would not work.
TEST_F(Management, AUserWhoseMembershipFailsIsNotAdded) {
    install("tardb", "clerk", "pw");
    // The login is made first, so that the missing group is what the call fails on; the error must
    // name that group.
    ASSERT_EQ(msqlAddLogin("other", "pw", ""), 0) << last_error();
    EXPECT_EQ(msqlAddUser("", "other", "nosuchg", "tardb"), 1);
    EXPECT_THAT(last_error(), HasSubstr("nosuchg"));
}

// Asking for the diagnostic of a failed call can itself fail: that is reported, and the error before it stays.
TEST_F(Management, ADiagnosticThatCannotBeReadLeavesTheLastErrorAsItWas) {
    // Puts a known error in place, so that a later change to it would show.
    ASSERT_EQ(msqlDropDatabase("nosuch"), 1);
    const std::string before = last_error();
    ASSERT_THAT(before, HasSubstr("'nosuch' was not found"));
    // A null handle has no diagnostic record to read, so the look-up itself fails.
    record_odbc_failure(SQL_HANDLE_STMT, nullptr, SQL_ERROR, Failure::kReported);
    EXPECT_EQ(last_error(), before);
    // If the log cannot be read, the empty text makes the match fail instead of ending the test
    // with an exception.
    EXPECT_THAT(platform::read_file(platform::event_log_path()).value_or(""),
                HasSubstr("DMOErrorHandler(): Error 65535"));
}

TEST_F(Management, TheRecoveryModelHoldsTruncationAndBulkCopy) {
    ASSERT_EQ(msqlCreateDatabase("tardb", {"d", "/d.mdf", 1}, {"l", "/l.ldf", 1}, true), 0);
    bool truncates = false;
    EXPECT_EQ(msqlGetTruncateLog("tardb", truncates), 0);
    EXPECT_TRUE(truncates) << "a new database truncates its log";
    // Reads the stored model anew at each step, past the function that has just changed it.
    const auto model = [&] {
        return std::string(
            direct.execute("SELECT recovery FROM msql.databases WHERE name = 'tardb'").value(0, 0).value_or(""));
    };
    struct Step {
        bool truncate;  // else bulk copy
        bool on;
        std::string_view model;
    };
    // Two switches share one stored model, and truncation outranks bulk copy. The steps build on
    // each other: truncation off gives FULL, bulk copy on gives BULK_LOGGED, and truncation off
    // again changes nothing. Bulk copy off returns to FULL, truncation on gives SIMPLE, and bulk
    // copy on cannot move it from there.
    for (const Step& step :
         {Step{true, false, "FULL"}, Step{false, true, "BULK_LOGGED"}, Step{true, false, "BULK_LOGGED"},
          Step{false, false, "FULL"}, Step{true, true, "SIMPLE"}, Step{false, true, "SIMPLE"}}) {
        const int result = step.truncate ? msqlSetTruncateLog("tardb", step.on) : msqlSetBulkCopy("tardb", step.on);
        EXPECT_EQ(result, 0) << last_error();
        EXPECT_EQ(model(), step.model) << step.truncate << step.on;
    }
    EXPECT_EQ(msqlSetTruncateLog("nosuch", true), 1);
    EXPECT_EQ(msqlCheckDatabase("tardb"), 0);
    EXPECT_EQ(msqlCheckDatabase("nosuch"), 1);
    EXPECT_EQ(msqlDumpTransactionNoLog("nosuch"), 0) << "a failed look-up is only reported";
    EXPECT_EQ(msqlDumpTransactionNoLog("tardb"), 0) << last_error();
}

TEST_F(Management, HostileNamesAreRefusedAndAPasswordWithQuotesLogsOn) {
    // The names break the rule in different ways: a bracket that would close a quoted name, a
    // second statement, a space, 200 letters, a letter outside ASCII, a leading digit, a comment
    // sign.
    const std::string names[] = {"a]b", "x; DROP LOGIN sa", "two words", std::string(200, 'n'),
                                 "",    "n\xc3\xa4me",      "9lives",    "--x"};
    for (const std::string& name : names) {
        EXPECT_EQ(msqlAddLogin(name, "pw", ""), 1) << name;
        EXPECT_EQ(msqlCreateDatabase(name, {"d", "/d", 1}, {"l", "/l", 1}, true), 1) << name;
        EXPECT_THAT(last_error(), HasSubstr("no SQL Server identifier")) << name;
    }
    EXPECT_EQ(msqlAddLogin("quoter", "say \"hi\"", ""), 1) << "a double quote is refused";
    // The roles left out of the count are those that exist before the test does anything. Zero
    // means that the refusals came before any role was made, not after.
    EXPECT_EQ(
        count("SELECT count(*) FROM pg_roles WHERE rolname NOT IN ('tarv', 'postgres', 'sa', 'msql_sysadmin') AND "
              "rolname !~ '^pg_'"),
        0);

    const std::string password = "it's; --]}{ n\xc3\xa4h";
    ASSERT_EQ(msqlAddLogin("quoter", password, ""), 0) << last_error();
    // Inside the braces of a connection string a closing brace is written twice, so the password's
    // ]}{ appears as ]}}{ here. The other signs stand as they are.
    test::OdbcSession logged_on("Driver={SQL Server};UID=quoter;PWD={it's; --]}}{ n\xc3\xa4h}", "");
    EXPECT_TRUE(logged_on.connected.ok()) << logged_on.connected.message;
    EXPECT_EQ(msqlChangeLoginPassword("quoter", "", "new one"), 0) << last_error();
    // An old password that is given must be the right one. The refused change leaves "new one" in
    // force, as the next call proves by using it.
    EXPECT_EQ(msqlChangeLoginPassword("quoter", "wrong", "newer"), 1);
    EXPECT_EQ(msqlChangeLoginPassword("quoter", "new one", "newest"), 0) << last_error();
    EXPECT_EQ(msqlChangeLoginPassword("nosuch", "", "x"), 1);

    // SetUp has the server log each statement, so a password sent in plain text would stand here.
    // The list covers one used to connect, one given to a new login and one set by a change.
    const std::string log = environment.read("db/server.log");
    for (const std::string& secret : {std::string(kSecret), password, std::string("newest")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(Management, ConfigurationValuesStayWithinTheirLimits) {
    EXPECT_EQ(msqlSetConfigValue(104, -5, ConfigMode::kSet), 0);
    EXPECT_EQ(msqlSetConfigValue(1544, 1, ConfigMode::kSet), 1);
    EXPECT_THAT(last_error(), HasSubstr("less than allowed minimum"));
    EXPECT_EQ(msqlSetConfigValue(503, 70000, ConfigMode::kSet), 1);
    EXPECT_THAT(last_error(), HasSubstr("greater than allowed maximum"));
    // Reads the value in use from the server, because the calls below also return 0 when they
    // deliberately change nothing.
    const auto value = [&] {
        return count("SELECT value_in_use FROM msql.configurations WHERE configuration_id = 1505");
    };
    EXPECT_EQ(msqlSetConfigValue(1505, 2048, ConfigMode::kSet), 0) << last_error();
    EXPECT_EQ(value(), 2048);
    // A one-sided mode ignores a value on the wrong side and still succeeds: 1000 would lower 2048
    // and 4096 would raise it, so both leave it alone. The 1024 that follows does lower it and is
    // taken.
    EXPECT_EQ(msqlSetConfigValue(1505, 1000, ConfigMode::kRaiseOnly), 0);
    EXPECT_EQ(value(), 2048);
    EXPECT_EQ(msqlSetConfigValue(1505, 4096, ConfigMode::kLowerOnly), 0);
    EXPECT_EQ(value(), 2048);
    EXPECT_EQ(msqlSetConfigValue(1505, 1024, ConfigMode::kLowerOnly), 0);
    EXPECT_EQ(value(), 1024);
    EXPECT_EQ(msqlSetConfigValue(7, 1, ConfigMode::kSet), 1);
}

TEST_F(Management, TheServiceIsTheEnvironmentsServer) {
    EXPECT_EQ(MSSQLServerDoesExist(), 0);
    EXPECT_EQ(MSSQLServerIsRunning(), 0);
    // Shutting down also ends the functions' own connection, so the second call has nothing to
    // work through and fails.
    EXPECT_EQ(msqlShutdownServer(), 0) << last_error();
    EXPECT_FALSE(msqlIsConnected());
    EXPECT_EQ(msqlShutdownServer(), 1);
    // The server still answers the direct connection: the shutdown is kept as a row in a table,
    // and the refused second call has added none.
    EXPECT_EQ(count("SELECT count(*) FROM msql.shutdowns"), 1);

    const std::string empty = environment.path("tmp/empty");
    // Here 1 means yes. Nothing in the test makes the file beforehand, and afterwards it exists,
    // readable and writable by its owner alone: the call makes it when it is missing. Where it
    // cannot be made, as in a directory that does not exist, the answer is 0, the same as for a
    // file with content.
    EXPECT_EQ(msqlFileIsEmpty(empty), 1);
    EXPECT_EQ(std::filesystem::status(empty).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    test::write_file(empty, "x");
    EXPECT_EQ(msqlFileIsEmpty(empty), 0);
    EXPECT_EQ(msqlFileIsEmpty(environment.path("no/such/dir/file")), 0);

    // With false as the last argument no process is left over, and msqlWaitProcess returns 0. With
    // true one is kept, and the wait returns 1.
    EXPECT_EQ(msqlStartProcess("/bin/true", true, false), 0);
    EXPECT_EQ(msqlWaitProcess(), 0) << "nothing is kept after a wait";
    EXPECT_EQ(msqlStartProcess("/bin/true", true, true), 0);
    EXPECT_EQ(msqlWaitProcess(), 1);
    // A program that does not exist is reported by the start itself, even though nothing is waited
    // for or kept here.
    EXPECT_EQ(msqlStartProcess(environment.path("bin/nosuch") + " -x", false, false), 1);
    EXPECT_THAT(last_error(), HasSubstr("could not be started"));
}

}  // namespace
}  // namespace tarv::msql_admin
