/*
 * Takes the driver's sessions through connect, transaction commands, statement failures, logon and
 * close against a real database. A test first sets what the driver reads, environment variables
 * and files in the environment's lib folder, then calls connect, or attach followed by a session
 * request, with resource lines as text. Outcomes are read from return codes, from dbs_errno and
 * from the log files. The environment variables belong to the whole process, so the fixture takes
 * back the two that these tests set.
 */
#include <cstdlib>
#include <filesystem>

#include "driver/msql/msql_test.h"
#include "driver/msql/session.h"
#include "driver/msql/settings.h"
#include "env/settings/variables.h"
#include "env/users/password.h"
#include "standins/oci/password_server.h"
#include "support/files.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

class Sessions : public MsqlTest {
protected:
    // A variable set by one test would still be there for the next one in the same process.
    // Unsetting a name that was not set is no error, so this runs after any test of the fixture.
    ~Sessions() override {
        for (const char* name : {"MSQL_DUMP_MESG", "MSQL_PRINT_ERROR"}) ::unsetenv(name);
    }
};

/// The driver manager keeps the folder of its drivers' file from its first use in a process: every environment names
/// one that outlives them all, so that the driver "SQL Server" still loads once the first environment is gone.
TEST(DriverManagerFiles, OutliveTheEnvironmentThatFirstNamedThem) {
    std::string first;
    {
        // The block ends this environment before the second one is made, which is the situation
        // under test.
        const tarv::test::Environment one;
        const char* folder = std::getenv("ODBCSYSINI");
        ASSERT_NE(folder, nullptr);
        // A copy, because the pointer from getenv may not outlast a later change of the variable.
        first = folder;
    }
    const tarv::test::Environment two;
    const char* folder = std::getenv("ODBCSYSINI");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder, first);
    // An equal name is not enough: the file in the folder must have outlived the environment that
    // was destroyed above.
    EXPECT_TRUE(std::filesystem::exists(first + "/odbcinst.ini"));
}

/// The connection is gone underneath the session, so that its rollback fails: the session is closed all the same, and
/// keeps no connection.
TEST_F(Sessions, CloseEveryStepEvenWhenTheRollbackFails) {
    connect();
    msql_session_data& data = msql_session_of(session());
    ASSERT_TRUE(data.connection.is_open());
    // Disconnects directly through ODBC, without the layer. The handle stays allocated but has no
    // connection, so the rollback within close_session has nothing to run on.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDisconnect(data.connection.hdbc)));
    EXPECT_EQ(dbs_layer().close_session(session()), -1);
    EXPECT_EQ(session().layer_data, nullptr) << "no connection is left behind";
}

/// The group's connection is gone underneath its pending work: the abort ends with its rollback, claims no abort of the
/// group, and leaves the session's own work for the next one.
TEST_F(Sessions, AFailedRollbackOfTheGroupsWorkEndsTheAbort) {
    // The trace goes to a file of its own, so the checks below search that text alone.
    connect("dbslog:01000\ndbslog_name:" + environment.path("abort.log") + "\n");
    msql_connection* group = msql_group_connection(session());
    ASSERT_NE(group, nullptr) << environment.logs();
    // The flag stands in for a real change in the group's transaction and gives the abort
    // something to roll back. The failed rollback must not clear it, as the last check asks.
    group->state |= kMsqlUncommitted;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDisconnect(group->hdbc)));
    EXPECT_EQ(dbs_layer().exec_session(session(), transaction_command_word(D_ABORT)), -1);
    const std::string log = environment.read("abort.log");
    EXPECT_THAT(log, Not(HasSubstr("Group Transaction Aborted"))) << log;
    // The log names a connection by its handle narrowed to an int, so the expected text is built
    // by the same casts. Its absence shows that the session's own rollback was not tried.
    const std::string own =
        formatted(" ROLLBACK conn id %d ",
                  static_cast<int>(reinterpret_cast<intptr_t>(msql_session_of(session()).connection.hdbc)));
    EXPECT_THAT(log, Not(HasSubstr(own))) << "the session's rollback waits for the group's";
    EXPECT_TRUE(group->has_work());
}

TEST_F(Sessions, CommitAndAbortAnOpenSessionAndRefuseAClosedOne) {
    connect();
    // No statement has run since the connect, and the commit succeeds all the same.
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
    EXPECT_EQ(end(D_START_TRANS), 0);
    EXPECT_EQ(end(D_ABORT), 0);
    // This session was not connected, so a command on it gives -1. It gets a name because the
    // logged message quotes it.
    dbs_session never;
    never.name = "never";
    EXPECT_EQ(dbs_layer().exec_session(never, transaction_command_word(D_COMMIT)), -1);
    EXPECT_THAT(environment.logs(), HasSubstr("MSQL connection does not exist for the session never"));
    // The open session refuses a prepare too, but as an illegal state and not as a missing
    // connection.
    EXPECT_EQ(dbs_layer().exec_session(session(), transaction_command_word(D_PREPARE)), -1);
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
}

TEST_F(Sessions, AFailedStatementGoesToTheDumpFileWhichTheMessageNames) {
    al_setenv("MSQL_DUMP_MESG", environment.path("log/msql.dump"));
    connect();
    // The table is described to the driver but not created in the database, so counting its rows
    // has to fail.
    dbs_dd& dd = load(describe("tcbad001", {{"key", QDM_LONG}}));
    EXPECT_EQ(act(dd, T_NRROWS).retval, E_QDM_NO_TABLE) << "a missing table is no fatal statement";
    // The text is only reported and not run. The message is ended before the dump is read, so the
    // file is looked at when the report is complete.
    msql_log_fatal_sql("SELECT nothing");
    msql_mesg_end();
    const std::string dump = tarv::test::read_file(environment.path("log/msql.dump"));
    EXPECT_THAT(dump, HasSubstr("------ Log Fatal SQL Statement -----"));
    EXPECT_THAT(dump, HasSubstr("SQL\t: SELECT nothing"));
    EXPECT_THAT(environment.logs(), HasSubstr("See fatal SQL statement in '" + environment.path("log/msql.dump")));
}

TEST_F(Sessions, ADumpFileThatCannotBeOpenedIsToldOnceAndGivenUp) {
    // The test creates neither folder of this path, so the dump file cannot be opened.
    al_setenv("MSQL_DUMP_MESG", environment.path("missing/folder/msql.dump"));
    connect();
    msql_log_fatal_sql("SELECT one");
    msql_mesg_end();
    // By now the dump has been given up, and the statement has to appear in the ordinary log
    // instead.
    msql_log_fatal_sql("SELECT two");
    msql_mesg_end();
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Could not dump Messages/Sql Statement."));
    EXPECT_THAT(logs, HasSubstr("Log fatal SQL statement: SELECT two"));
    // The first and the last position are equal when the text occurs once, but also when it is
    // absent; the check two lines up rules out the latter.
    EXPECT_EQ(logs.find("Could not dump"), logs.rfind("Could not dump")) << "told once";
}

TEST_F(Sessions, TheDumpFileIsNamedAgainByAnotherEnvironmentOfTheProcess) {
    connect();
    // This statement is reported while the variable has no value. The driver must not hold on to
    // that state: after the variable is set in the second environment, the next statement has to
    // reach the new file.
    msql_log_fatal_sql("SELECT before");
    msql_mesg_end();
    const tarv::test::Environment other;
    al_setenv("MSQL_DUMP_MESG", other.path("log/msql.dump"));
    msql_log_fatal_sql("SELECT after");
    msql_mesg_end();
    EXPECT_THAT(tarv::test::read_file(other.path("log/msql.dump")), HasSubstr("SQL\t: SELECT after"));
}

TEST_F(Sessions, APrintedErrorNamesItsCallAndNumber) {
    al_setenv("MSQL_PRINT_ERROR", "1");
    connect();
    // The capture starts after the connect, so it holds only what the failing count prints, and it
    // ends before the checks, so their own output is not swallowed.
    testing::internal::CaptureStderr();
    dbs_dd& dd = load(describe("tcbad002", {{"key", QDM_LONG}}));
    EXPECT_EQ(act(dd, T_NRROWS).retval, E_QDM_NO_TABLE);
    const std::string printed = testing::internal::GetCapturedStderr();
    // SQL Server numbers an unknown object 208, and 42S02 is the ODBC state for a table that is
    // not found.
    EXPECT_THAT(printed, HasSubstr("sql_code 208 sqlstate 42S02"));
    EXPECT_THAT(printed, HasSubstr("dbs_errno 506"));
}

TEST_F(Sessions, ProfilingFillsTheDriversTwoLogs) {
    connect("msql_odbc_prof_all:1\nmsql_odbc_query_timeout:0\n");
    dbs_dd& dd = load(describe("tcbad003", {{"key", QDM_LONG}}));
    EXPECT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
    EXPECT_EQ(act(dd, T_NRROWS).retval, 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    // The session is closed before the folder is read, so that logs written as late as the close
    // are counted.
    EXPECT_EQ(dbs_layer().close_session(session()), 0) << environment.logs();
    bool statistics = false, queries = false;
    for (const auto& entry : std::filesystem::directory_iterator(environment.path("log"))) {
        const std::string name = entry.path().filename().string();
        // Only the start of each name is compared. The order of a directory's entries is
        // unspecified, so both flags are gathered over the whole folder.
        statistics = statistics || name.starts_with("odbcP");
        queries = queries || name.starts_with("odbcQ");
    }
    EXPECT_TRUE(statistics) << environment.logs();
    EXPECT_TRUE(queries) << environment.logs();
}

TEST_F(Sessions, ConnectThroughADataSourceName) {
    environment.write("lib/odbc/odbc.ini", "[tarvdsn]\nDriver = SQL Server\nServer = (local)\n");
    // The host given here differs from the data source's server, so a connection that works shows
    // that the data source decides.
    connect("msql_dsn:tarvdsn\nmsql_serverhost:nowhere\n");
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
}

/// The password of the users file, deciphered, holds the characters that would end a value or add an attribute.
TEST_F(Sessions, AWordOfPasswordConnectsAndIsInNoLog) {
    const std::string password = "se;cr}et";
    const tarv::test::ProgramResult enciphered = environment.run("encrypt", {}, password + "\n");
    ASSERT_EQ(enciphered.status, 0) << enciphered.errors;
    // The enciphered text is the last line of the program's output, without the blanks around it.
    const std::string text = std::string(trim(split_lines(enciphered.output).back()));
    environment.write("lib/msql/msql_users", "tarv:tarv:" + text + ":tarv\n");
    connect("dbslog:01777\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
    // In an ODBC connection string, braces keep a semicolon from ending the value. The log keeps
    // the braces and masks what is between them.
    EXPECT_THAT(environment.logs(), HasSubstr("PWD={*****}"));
    EXPECT_THAT(environment.logs(), Not(HasSubstr("cr}et")));
}

/// On a server that checks passwords, a wrong one refuses the logon as a database that is not on, and no log holds it.
TEST_F(Sessions, AWrongPasswordOnAServerThatChecksItIsRefused) {
    // Declared first and alive to the end of the test, so it is there for the attach, the logon
    // and the detach.
    const tarv::test::PasswordServer server;
    const std::string wrong = "not-the-secret";
    environment.write("lib/msql/msql_users", "tarv:tarv:" + *user_pwd_encode_plain(wrong) + ":tarv\n");
    // The attach succeeds although the password is wrong: the refusal comes with the session
    // request that follows.
    ASSERT_EQ(attach("dbslog:01777\ndbslog_name:" + environment.path("log/dbs.log") + "\n"), 0) << environment.logs();
    EXPECT_EQ(AttachedDriver::call(AttSessionRequest{"main"}).retval, E_QDM_DATABASE_OFF);
    dbs_detach_server();
    const std::string logs = environment.logs();
    // SQL Server gives 18456 for a failed login, so the refusal did not come from an earlier step
    // on the driver's side.
    EXPECT_THAT(logs, HasSubstr("18456")) << "the logon reached the server";
    EXPECT_THAT(logs, Not(HasSubstr(wrong)));
    EXPECT_THAT(logs, Not(HasSubstr(tarv::test::kPassword)));
}

/// The server checks the password, which holds the characters that would end a value or add an attribute.
TEST_F(Sessions, APasswordOfBracesAndSemicolonsLogsOnWhereTheServerChecksIt) {
    const tarv::test::PasswordServer server;
    const std::string password = "se;cr}et";
    {
        // A direct libpq link logs on with the old password and gives the role the new one, before
        // the driver connects.
        PGconn* link = PQconnectdb(
            (std::string(::getenv("TARV_POSTGRES")) + " user=tarv password=" + tarv::test::kPassword).c_str());
        ASSERT_EQ(PQstatus(link), CONNECTION_OK) << PQerrorMessage(link);
        // The password holds no quote, so it can stand in the literal as it is. The result is
        // freed without a look at it; if the change failed, the connect below would be refused.
        PQclear(PQexec(link, "ALTER ROLE tarv PASSWORD 'se;cr}et'"));
        PQfinish(link);
    }
    environment.write("lib/msql/msql_users", "tarv:tarv:" + *user_pwd_encode_plain(password) + ":tarv\n");
    connect("dbslog:01777\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
    dbs_detach_server();
    EXPECT_THAT(environment.logs(), Not(HasSubstr("cr}et")));
}

TEST_F(Sessions, ACatalogThatCannotBeLeavesNoConnection) {
    const std::string empty = "T5UVW81Jz*lJ!r\\yYf@U?CWcEMl,{i3t";
    environment.write("lib/msql/msql_groups", "bad-name:" + empty + "\n");
    // The last field of the user's line names the group's database, and there is none of that
    // name.
    environment.write("lib/msql/msql_users", "tarv:tarv:" + empty + ":bad-name\n");
    // The attach does not need the database yet; the session request is the first to fail.
    ASSERT_EQ(attach(), 0) << environment.logs();
    EXPECT_NE(AttachedDriver::call(AttSessionRequest{"main"}).retval, 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Database 'bad-name' does not exist."));
}

}  // namespace
}  // namespace tarv::driver::test
