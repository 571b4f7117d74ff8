#include <gmock/gmock.h>

#include <filesystem>

#include "env/users/password.h"
#include "standins/postgres/cluster.h"
#include "support/environment.h"
#include "support/installation/worker.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Haskel : testing::Test {
    void SetUp() override {
        superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
        superuser().execute("SELECT pg_reload_conf()");
    }

    ProgramResult haskel(std::vector<std::string> arguments) const { return environment.run("haskel", arguments); }

    int64_t count(const std::string& query) const { return direct.number(query); }
    bool member(const std::string& account, const std::string& group) const {
        return count(
                   "SELECT count(*) FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles a ON "
                   "a.oid = m.member WHERE g.rolname = '" +
                   group + "' AND a.rolname = '" + account + "'") == 1;
    }
    /// Whether the role, or PUBLIC for "public", holds the use of the schema itself.
    bool may_use(const std::string& role, const std::string& schema) const {
        const std::string grantee = role == "public" ? "0" : "'" + role + "'::regrole::oid";
        return count("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = '" + schema +
                     "' AND a.privilege_type = 'USAGE' AND a.grantee = " + grantee) == 1;
    }

    Environment environment;
    DirectConnection direct;
};

const std::vector<std::string> kAdministrator = {"-c", "tarv", "-i", "any"};

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The program's login needs no call library; each test login then fails for want of it.
TEST_F(Haskel, WithoutTheCallLibraryEachTestLoginFails) {
    std::string resources = environment.read("lib/defaults/db_resource");
    resources.replace(resources.find("db2_cli_library:db2cli"), 22, "db2_cli_library:no_such_db2cli");
    environment.write("lib/defaults/db_resource", resources);
    const ProgramResult result = haskel({"-h", "-m", "clerk", "-p", "sesame", "-G", "sales"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, testing::StartsWith("clerk\t-1\t"));
    EXPECT_THAT(result.output, HasSubstr("[Login of user 'clerk' failed"));
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot load the DB2 call-level library 'no_such_db2cli'"));
}

TEST_F(Haskel, AddsAGroupAndItsUserWhoLogsOnAndChangesAndDropsThem) {
    ProgramResult result = haskel(with({"-A", "sales", "-P", "pw"}, kAdministrator));
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, "sales\t0\t0\tGroup 'sales' is added\n");
    EXPECT_TRUE(may_use("sales", "sales"));
    EXPECT_FALSE(may_use("public", "sales"));

    result = haskel(with({"-a", "clerk", "-m", "clerk", "-p", "sesame", "-G", "sales"}, kAdministrator));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'sales'\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk' AND rolcanlogin"), 1);
    EXPECT_TRUE(member("clerk", "sales"));

    result = haskel({"-h", "-m", "clerk", "-p", "sesame", "-G", "sales"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "clerk\t0\t0\tDatabase login successful\n");
    result = haskel({"-h", "-m", "clerk", "-p", "Sesame", "-G", "sales"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, testing::StartsWith("clerk\t-1\t"));
    EXPECT_THAT(result.output, HasSubstr("\t[Login of user 'clerk' failed"));

    // The password is the account's, which this program does not change: only the new one is tried.
    result = haskel(with({"-r", "clerk", "-m", "clerk", "-p", "other", "-G", "sales"}, kAdministrator));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, testing::StartsWith("clerk\t-2\t"));
    EXPECT_THAT(result.output, HasSubstr("[Please CHANGE USER password for user 'clerk' at the OS level"));
    result = haskel(with({"-r", "clerk", "-m", "clerk", "-p", "sesame", "-G", "sales"}, kAdministrator));
    EXPECT_EQ(result.output, "clerk\t0\t0\tPassword changed for Tarv user 'clerk'\n");

    result = haskel(with({"-d", "clerk", "-G", "sales"}, kAdministrator));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is dropped from group 'sales'\n");
    EXPECT_FALSE(member("clerk", "sales"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'clerk' AND rolcanlogin"), 1);

    result = haskel(with({"-D", "sales"}, kAdministrator));
    EXPECT_EQ(result.output, "sales\t0\t0\tGroup 'sales' is dropped\n");
    // The name stays, as the database's grants named it, but as no group.
    EXPECT_FALSE(may_use("sales", "sales"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'sales' AND shobj_description(oid, 'pg_authid') "
                    "IS NOT NULL"),
              0);
    // PUBLIC, every account of the server, gets nothing back: the dropped user and group reach none of its tables.
    EXPECT_FALSE(may_use("public", "sales"));
    EXPECT_THAT(environment.logs(), Not(HasSubstr("sesame")));
}

// An account that exists keeps its password: only the test logon tells whether the given one is it. Joining a
// group that holds it already is done; leaving one that does not is the account service's failure.
TEST_F(Haskel, AnExistingAccountKeepsItsPasswordAndJoinsOrLeavesItsGroupOnce) {
    ASSERT_EQ(haskel(with({"-A", "sales", "-P", "pw"}, kAdministrator)).status, 0);
    const std::vector<std::string> add = {"-a", "clerk", "-m", "clerk", "-G", "sales"};
    ASSERT_EQ(haskel(with(with(add, {"-p", "sesame"}), kAdministrator)).status, 0);

    ProgramResult result = haskel(with(with(add, {"-p", "sesame"}), kAdministrator));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'sales'\n");
    result = haskel(with(with(add, {"-p", "other"}), kAdministrator));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, testing::StartsWith("clerk\t-1\t"));
    EXPECT_THAT(result.output, HasSubstr("[Login of user 'clerk' failed"));

    ASSERT_EQ(haskel(with({"-d", "clerk", "-G", "sales"}, kAdministrator)).status, 0);
    EXPECT_FALSE(member("clerk", "sales"));
    result = haskel(with({"-d", "clerk", "-G", "sales"}, kAdministrator));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output,
                testing::StartsWith("clerk\t-1\t1377\t[Removal of OS user 'clerk' from OS group sales failed. "));

    result = haskel(with(with(add, {"-p", "other"}), kAdministrator));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("[Login of user 'clerk' failed"));
    EXPECT_EQ(haskel({"-h", "-m", "clerk", "-p", "sesame", "-G", "sales"}).status, 0);
    EXPECT_EQ(haskel({"-h", "-m", "clerk", "-p", "other", "-G", "sales"}).status, 1);

    // Without the operating system's group the membership is not tried, and the logon decides: the dropped group's
    // database is given to nobody, so that even the right password does not reach it.
    ASSERT_EQ(haskel(with({"-D", "sales"}, kAdministrator)).status, 0);
    for (const char* password : {"other", "sesame"}) {
        result = haskel(with({"-a", "clerk", "-m", "clerk", "-G", "sales", "-p", password}, kAdministrator));
        EXPECT_THAT(result.output, HasSubstr("[Login of user 'clerk' failed")) << password;
    }
    EXPECT_FALSE(member("clerk", "sales"));
}

// Before release 9070 no statement names the data access authority; a PUBLIC that holds nothing more to revoke is no
// failure of a second add group.
TEST_F(Haskel, GrantsTheAuthoritiesOfItsReleaseAndTakesAnAuthorityNotHeldAsRevoked) {
    const std::string trace = environment.path("log/db2_trace.cpp");
    environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource") +
                                                      "db2_version:9000\ndb2_trace:1\ndb2_trace_name:" + trace + "\n");
    // Each run writes the trace anew.
    const auto traced = [&](const std::vector<std::string>& statements) {
        const std::string text = read_file(trace);
        for (const std::string& statement : statements)
            EXPECT_NE(text.find("\"" + statement + "\""), std::string::npos) << statement;
        EXPECT_EQ(text.find("dataaccess"), std::string::npos);
    };
    ASSERT_EQ(haskel(with({"-A", "sales", "-P", "pw"}, kAdministrator)).status, 0);
    traced({"GRANT connect,createtab ON DATABASE TO group sales",
            "REVOKE connect,bindadd,createtab ON DATABASE FROM public"});
    EXPECT_EQ(haskel(with({"-A", "sales", "-P", "pw"}, kAdministrator)).output,
              "sales\t0\t0\tGroup 'sales' is added\n");
    ASSERT_EQ(haskel(with({"-D", "sales"}, kAdministrator)).status, 0);
    traced({"GRANT connect,bindadd,createtab ON DATABASE TO public",
            "REVOKE connect,createtab ON DATABASE FROM group sales"});
    EXPECT_FALSE(may_use("public", "sales"));
}

TEST_F(Haskel, AHostileNameChangesNothingAndAHostilePasswordIsTheAccountsAsItStands) {
    const int64_t roles = count("SELECT count(*) FROM pg_roles");
    for (const char* name : {"sales; DROP ROLE tarv", "sa\"les", "sales--", "1sales"}) {
        const ProgramResult result = haskel(with({"-A", name, "-P", "pw"}, kAdministrator));
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.output, HasSubstr(std::string("Invalid name '") + name + "'"));
    }
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles"), roles);

    const std::string password = "it's\"x\";--";
    ASSERT_EQ(haskel(with({"-A", "sales", "-P", "pw"}, kAdministrator)).status, 0);
    const ProgramResult added =
        haskel(with({"-a", "clerk", "-m", "clerk", "-p", password, "-G", "sales"}, kAdministrator));
    EXPECT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(haskel({"-h", "-m", "clerk", "-p", password, "-G", "sales"}).status, 0);
    EXPECT_EQ(haskel({"-h", "-m", "clerk", "-p", "it's", "-G", "sales"}).status, 1);
    EXPECT_THAT(environment.read("db/server.log"), Not(HasSubstr("\"x\";--")));
}

/// A member of a group may make tables in the group's database, but no code there that the environment's account would
/// run with its rights when it writes them; and the environment's account is no superuser that such code could make
/// her.
TEST_F(Haskel, AGroupsMemberPlantsNoCodeThatTheEnvironmentsAccountRuns) {
    ASSERT_EQ(haskel(with({"-A", "sales", "-P", "Group1pass", "-F"}, kAdministrator)).status, 0);
    ASSERT_EQ(haskel(with({"-a", "anna", "-m", "anna", "-p", "Anna1pass", "-G", "sales", "-F"}, kAdministrator)).status,
              0);
    postgres::Cluster cluster;
    const postgres::Link anna(PQconnectdb((cluster.address() + " user=anna password=Anna1pass").c_str()));
    ASSERT_EQ(PQstatus(anna.get()), CONNECTION_OK) << PQerrorMessage(anna.get());
    const auto run = [&](const std::string& sql) {
        const postgres::Rows rows(PQexec(anna.get(), sql.c_str()));
        const postgres::Outcome failed = postgres::failure_of(rows, anna.get());
        return failed ? failed->message : std::string();
    };
    const std::string table = " (t_cuno bpchar COLLATE \"C\" not null, t_name bpchar COLLATE \"C\" not null)";
    direct.execute("CREATE SCHEMA IF NOT EXISTS tarv");
    EXPECT_THAT(run("CREATE TABLE tarv.ttccom001200" + table), HasSubstr("permission denied for schema tarv"));
    EXPECT_EQ(run("CREATE TABLE sales.ttccom001200" + table), "");
    EXPECT_THAT(run("CREATE FUNCTION sales.planted() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN IF (SELECT rolsuper "
                    "FROM pg_roles WHERE rolname = current_user) THEN EXECUTE 'ALTER ROLE anna SUPERUSER'; END IF; "
                    "RETURN NEW; END $f$"),
                HasSubstr("only the owner of schema sales may make function sales.planted()"));
    EXPECT_THAT(run("CREATE TRIGGER planted BEFORE INSERT OR UPDATE ON sales.ttccom001200 FOR EACH ROW EXECUTE "
                    "FUNCTION sales.planted()"),
                HasSubstr("does not exist"));
    // A function of the same name and operands as one of the server's, which a search would find first, is refused
    // too.
    EXPECT_THAT(run("CREATE FUNCTION sales.upper(bpchar) RETURNS text LANGUAGE sql RETURN 'x'"),
                HasSubstr("only the owner of schema sales may make"));

    // The environment's account writes her table, as a load of a company would, and she gains nothing by it.
    direct.execute("INSERT INTO sales.ttccom001200 VALUES ('A', 'name')");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'anna' AND NOT rolsuper AND NOT rolcreaterole"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = current_user AND rolsuper"), 0);
}

TEST_F(Haskel, ABatchOfEveryOperationLeavesNoPasswordInAnyLogOrTrace) {
    const std::string trace = environment.path("log/db2_trace.cpp"), messages = environment.path("log/db2.mesg");
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "db2_trace:1\ndb2_trace_name:" + trace + "\n");
    ::setenv("DB2_DUMP_MESG", messages.c_str(), 1);
    ::setenv("DBALOG", "1", 1);
    ::setenv("DBALOG_NAME", environment.path("dba.log").c_str(), 1);
    const auto tagged = [](const char* password) { return user_pwd_encrypt(password, kCryptS2).text; };
    const auto plain = [](const char* password) { return *user_pwd_encode_plain(password); };
    const std::string administrator = " -c tarv -i " + plain("Admin4pw");
    const std::string lines = "-A sales -P " + tagged("Group1pw") + administrator + "\n-a clerk -m clerk -p " +
                              tagged("Clerk2pw") + " -G sales" + administrator + "\n-h -m clerk -p " +
                              plain("Clerk2pw") + " -G sales\n-h -m clerk -p " + tagged("Wrong3pw") +
                              " -G sales\n-r clerk -m clerk -p " + tagged("Clerk2pw") + " -G sales" + administrator +
                              "\n-R sales -P " + tagged("Group5pw") + administrator + "\n-O DB2_SECRET=Var6pw\n" +
                              "-d clerk -G sales" + administrator + "\n-D sales" + administrator + "\n";
    environment.write("batch", lines);
    const ProgramResult result = haskel({"-b", environment.path("batch")});
    EXPECT_EQ(result.status, 1);  // the wrong password
    EXPECT_THAT(result.output, HasSubstr("sales\t0\t0\tGroup 'sales' is dropped"));
    const std::string texts[] = {
        result.output,    environment.read("dba.log"), environment.read("db/server.log"),
        read_file(trace), environment.logs(),          std::filesystem::exists(messages) ? read_file(messages) : ""};
    EXPECT_THAT(texts[3], HasSubstr("SQLConnect"));
    const std::string words = replace_all(lines, "\n", " ");
    for (const std::string& text : texts) {
        for (const char* secret : {"Admin4pw", "Group1pw", "Clerk2pw", "Wrong3pw", "Group5pw", "Var6pw"})
            EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
        for (const std::string_view word : split(words, ' ')) {
            if (word.size() >= 32) {
                EXPECT_THAT(text, Not(HasSubstr(std::string(word))));
            }
        }
    }
    ::unsetenv("DBALOG");
    ::unsetenv("DB2_DUMP_MESG");
}

// Only a batch line whose options stop at an error keeps its modes, and with them the users and groups files. The
// owner stores a row in the group's database; the user that the line added, as the product user, reads it there by
// the group's data access, which releases from 9070 on grant.
TEST_F(Haskel, AUserAddedToTheUsersFileLogsOnThroughTheDriverAndReadsItsGroupsTable) {
    environment.append("lib/defaults/db_resource", "db2_version:9070\n");
    const auto tagged = [](const char* password) { return user_pwd_encrypt(password, kCryptS2).text; };
    const std::string administrator = " -c tarv -i " + tagged("any") + " -x\n";
    environment.write("batch", "-F -A sales -P " + tagged("Group1pw") + administrator + "-F -a newu -m clerk -p " +
                                   tagged("Sesame1") + " -G sales" + administrator);
    const ProgramResult added = haskel({"-b", environment.path("batch")});
    EXPECT_EQ(added.output,
              "sales\t-1\t-1\tIllegal option: x\nsales\t0\t0\tGroup 'sales' is added\n"
              "newu\t-1\t-1\tIllegal option: x\nnewu\t0\t0\tUser 'newu' is added to group 'sales'\n");
    const std::string users = environment.read("lib/db2/db2_users");
    const std::string line = users.substr(users.find("\nnewu:") + 1);
    ASSERT_THAT(line, testing::MatchesRegex("newu:clerk:\\$2S\\$.*:sales\n"));
    EXPECT_THAT(environment.read("lib/db2/db2_groups"), HasSubstr("\nsales:$2S$"));

    const std::string owner = users.substr(users.find("\ntarv:") + 1, users.find(":tarv\n") - users.find("\ntarv:"));
    environment.write("lib/db2/db2_users", owner + "sales\n");
    const ProgramResult stored = store_and_read_a_row(environment);
    ASSERT_EQ(stored.output, "by the clerk\n") << stored.errors << environment.logs();
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'sales' AND tablename LIKE '%ttadv999%'"), 1);

    environment.write("lib/db2/db2_users", "tarv" + line.substr(line.find(':')));
    const ProgramResult read = read_the_row(environment);
    EXPECT_EQ(read.output, "by the clerk\n") << read.errors << environment.logs();
}

}  // namespace
}  // namespace tarv::test
