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

struct Gostel : testing::Test {
    ProgramResult gostel(std::vector<std::string> arguments) const { return environment.run("gostel", arguments); }
    ProgramResult batch(const std::string& lines) const {
        environment.write("batch", lines);
        return gostel({"-b", environment.path("batch")});
    }

    int64_t count(const std::string& query) const { return direct.number(query); }
    bool holds(const std::string& role, const char* privilege) const {
        return count(std::string("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = "
                                 "'sales.informix' AND a.privilege_type = '") +
                     privilege + "' AND a.grantee = '" + role + "'::regrole::oid") == 1;
    }
    bool member(const std::string& account, const std::string& group) const {
        return direct.execute("SELECT pg_has_role('" + account + "', '" + group + "', 'MEMBER')").value(0, 0) == "t";
    }

    Environment environment;
    DirectConnection direct;
};

std::vector<std::string> as_administrator(std::vector<std::string> arguments) {
    for (const char* word : {"-c", "tarv", "-i", "any"}) arguments.push_back(word);
    return arguments;
}

TEST_F(Gostel, AddsAGroupAndItsUserWhoLogsOnAndChangesAndDropsThem) {
    ProgramResult result = gostel(as_administrator({"-A", "sales", "-P", "GroupPw1"}));
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, "sales\t0\t0\tGroup 'sales' is added\n");
    // DBA: every right on the database and its tables, but no membership in its owner, the environment's account,
    // which would make the group's account the server's superuser.
    EXPECT_FALSE(member("sales", "tarv"));
    EXPECT_TRUE(holds("sales", "CREATE"));
    direct.execute("CREATE TABLE \"sales.informix\".later (k integer)");
    direct.execute("SET search_path = \"sales.informix\"");
    EXPECT_EQ(count("SELECT count(*) FROM sysusers WHERE username = 'sales' AND usertype = 'D'"), 1);
    direct.execute("RESET search_path");
    EXPECT_EQ(direct.execute("SELECT has_table_privilege('sales', '\"sales.informix\".later', 'DELETE')").value(0, 0),
              "t");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr' AND NOT rolcanlogin"), 1);

    result = gostel(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "sales"}));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is added to group 'sales'\n");
    EXPECT_TRUE(holds("clerk", "USAGE"));
    EXPECT_TRUE(holds("clerk", "CREATE"));
    EXPECT_TRUE(member("clerk", "salesr"));
    EXPECT_TRUE(member("clerk", "tarv-informix"));

    EXPECT_EQ(gostel({"-h", "-m", "clerk", "-p", "Sesame1", "-G", "sales"}).output,
              "clerk\t0\t0\tDatabase login successful\n");
    result = gostel({"-h", "-m", "clerk", "-p", "sesame1", "-G", "sales"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output,
                StartsWith("clerk\t-1\t-951\t[Login failed for clerk.  DBMS user clerk could not login"));

    // As the administrator, and as the account itself with its current password.
    EXPECT_EQ(gostel(as_administrator({"-r", "clerk", "-m", "clerk", "-p", "Other2", "-G", "sales"})).status, 0);
    EXPECT_EQ(gostel({"-h", "-m", "clerk", "-p", "Other2", "-G", "sales"}).status, 0);
    result = gostel({"-r", "clerk", "-m", "clerk", "-p", "Third3", "-o", "wrong"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("Change NT user password failed for user 'clerk'"));
    EXPECT_EQ(gostel({"-r", "clerk", "-m", "clerk", "-p", "Third3", "-o", "Other2"}).status, 0);
    EXPECT_EQ(gostel({"-h", "-m", "clerk", "-p", "Third3", "-G", "sales"}).status, 0);

    // Without administrator mode nothing is changed: only a logon with the new password makes it a success.
    const std::string keep = user_pwd_encrypt("GroupPw1", kCryptS2).text;
    result = batch("-r clerk -m clerk -p " + user_pwd_encrypt("Fourth4", kCryptS2).text + " -G sales -P " + keep +
                   " -n -x\n");
    EXPECT_THAT(result.output, HasSubstr("clerk\t-1\t-951\t[Login failed for clerk."));

    result = gostel(as_administrator({"-d", "clerk", "-G", "sales"}));
    EXPECT_EQ(result.output, "clerk\t0\t0\tUser 'clerk' is dropped from group 'sales'\n");
    EXPECT_FALSE(holds("clerk", "USAGE"));
    EXPECT_FALSE(member("clerk", "salesr"));
    result = gostel(as_administrator({"-D", "sales"}));
    EXPECT_EQ(result.output, "sales\t0\t0\tGroup 'sales' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 0);
    EXPECT_FALSE(holds("sales", "USAGE"));
    EXPECT_EQ(direct.execute("SELECT has_table_privilege('sales', '\"sales.informix\".later', 'SELECT')").value(0, 0),
              "f");
}

// An earlier release made a group the database's DBA by membership in its owner, the environment's account: the
// administrator's next connection to the database turns that into the DBA's rights.
// The DBA of another database, a member too, gets no right on this one, and is converted on its own database.
TEST_F(Gostel, ADbaOfAnEarlierReleaseLosesTheOwnersRoleAndKeepsItsRights) {
    for (const std::string group : {"sales", "north"}) {
        ASSERT_EQ(gostel(as_administrator({"-A", group, "-P", "GroupPw1"})).status, 0);
        direct.execute("REVOKE USAGE, CREATE ON SCHEMA \"" + group + ".informix\" FROM " + group + "; GRANT tarv TO " +
                       group);
        ASSERT_TRUE(member(group, "tarv"));
    }
    EXPECT_EQ(gostel(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "sales"})).status, 0);
    EXPECT_FALSE(member("sales", "tarv"));
    EXPECT_TRUE(holds("sales", "CREATE"));
    EXPECT_EQ(gostel({"-h", "-m", "clerk", "-p", "Sesame1", "-G", "sales"}).status, 0);
    EXPECT_FALSE(holds("north", "USAGE"));
    EXPECT_TRUE(member("north", "tarv"));

    EXPECT_EQ(gostel(as_administrator({"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "north"})).status, 0);
    EXPECT_FALSE(member("north", "tarv"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_namespace WHERE nspname = 'north.informix' AND has_schema_privilege("
                    "'north', oid, 'CREATE')"),
              1);
    EXPECT_FALSE(holds("north", "USAGE"));
}

TEST_F(Gostel, RefusesInformixAndHostileNamesAndAGroupThatOwnsTables) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"-A", "informix", "-P", "x"}, "informix\t-1\t-1\t[Informix group can not be 'informix'.  ]\n"},
        {{"-a", "t", "-m", "informix", "-p", "x", "-G", "g"},
         "informix\t-1\t-1\t[Informix user can not be 'informix'.  ]\n"},
        {{"-A", "sa\"les", "-P", "x"}, "sa\"les\t-1\t-1\tInvalid name 'sa\"les'\n"},
        {{"-a", "t", "-m", "o\"; drop role tarv; --", "-p", "x", "-G", "g"},
         "o\"; drop role tarv; --\t-1\t-1\tInvalid name 'o\"; drop role tarv; --'\n"},
    };
    const int64_t roles = count("SELECT count(*) FROM pg_roles");
    for (const auto& [arguments, line] : cases) {
        EXPECT_EQ(gostel(as_administrator(arguments)).output, line) << arguments.back();
    }
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles"), roles);

    ASSERT_EQ(gostel(as_administrator({"-A", "sales", "-P", "GroupPw1"})).status, 0);
    // Only the superuser gives a table away to a role that it is no member of.
    superuser().execute("CREATE TABLE \"sales.informix\".owned (k integer)");
    superuser().execute("ALTER TABLE \"sales.informix\".owned OWNER TO sales");
    const ProgramResult refused = gostel(as_administrator({"-D", "sales"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("[Group 'sales' still has objects in the database. "));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 1);
    EXPECT_TRUE(holds("sales", "CREATE"));
    EXPECT_THAT(read_file(environment.path("db/server.log")), Not(HasSubstr("GroupPw1")));

    // A check that cannot tell does not stop the drop: its failure is in the log only.
    superuser().execute("DROP TABLE \"sales.informix\".owned");
    direct.execute("ALTER VIEW \"sales.informix\".systables RENAME TO systables_kept");
    const ProgramResult unchecked = gostel(as_administrator({"-D", "sales"}));
    direct.execute("ALTER VIEW \"sales.informix\".systables_kept RENAME TO systables");
    EXPECT_EQ(unchecked.status, 0) << unchecked.output;
    EXPECT_EQ(unchecked.output, "sales\t0\t0\tGroup 'sales' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Check to see if user has objects failed. User 'sales' SQL "));
}

// A user who holds the resource privilege already is granted only the group's role again.
TEST_F(Gostel, AUserWhoHoldsResourceIsGrantedOnlyTheRole) {
    superuser().execute("ALTER SYSTEM SET log_statement = 'all'");
    superuser().execute("SELECT pg_reload_conf()");
    ASSERT_EQ(gostel(as_administrator({"-A", "sales", "-P", "GroupPw1"})).status, 0);
    const std::vector<std::string> add = {"-a", "clerk", "-m", "clerk", "-p", "Sesame1", "-G", "sales"};
    ASSERT_EQ(gostel(as_administrator(add)).status, 0);
    const auto granted = [&](const std::string& statement) {
        const std::string log = environment.read("db/server.log");
        size_t found = 0;
        for (size_t at = log.find(statement); at != std::string::npos; at = log.find(statement, at + 1)) ++found;
        return found;
    };
    const std::string resource = "format('GRANT CREATE ON SCHEMA %I TO %I', current_schema(), 'clerk')";
    const std::string role = "GRANT \"salesr\" TO \"clerk\"";
    ASSERT_EQ(granted(resource), 1u) << environment.read("db/server.log");
    ASSERT_EQ(granted(role), 1u);
    EXPECT_EQ(gostel(as_administrator(add)).output, "clerk\t0\t0\tUser 'clerk' is added to group 'sales'\n");
    EXPECT_EQ(granted(resource), 1u);
    EXPECT_EQ(granted(role), 2u);
}

// A batch line that stops at an option error keeps administrator mode and the users and groups files. The group's
// account stores a row in its database, whose tables the driver grants only to their maker; once the table's use is
// granted to the group's role, the user that the line added, as the product user, reads it.
TEST_F(Gostel, AUserAddedToTheUsersFileLogsOnThroughTheDriverAndReadsItsGroupsTable) {
    const auto tagged = [](const char* password) { return user_pwd_encrypt(password, kCryptS2).text; };
    const std::string administrator = " -c tarv -i " + tagged("any") + " -x\n";
    const ProgramResult added = batch("-F -A sales -P " + tagged("GroupPw1") + administrator +
                                      "-F -a newu -m clerk -p " + tagged("Sesame1") + " -G sales" + administrator);
    EXPECT_EQ(added.output,
              "sales\t-1\t-1\tIllegal option: x\nsales\t0\t0\tGroup 'sales' is added\n"
              "newu\t-1\t-1\tIllegal option: x\nnewu\t0\t0\tUser 'newu' is added to group 'sales'\n");
    const std::string users = environment.read("lib/informix/inf_users");
    const std::string line = users.substr(users.find("\nnewu:") + 1);
    ASSERT_THAT(line, testing::MatchesRegex("newu:clerk:\\$2S\\$.*:sales\n"));
    const std::string groups = environment.read("lib/informix/inf_groups");
    const size_t group = groups.find("\nsales:");
    ASSERT_NE(group, std::string::npos) << groups;
    const std::string group_password = groups.substr(group + 7, groups.find('\n', group + 1) - group - 7);

    environment.write("lib/tabledef6.2", "*:*:informix\n");
    environment.write("lib/informix/inf_users", "tarv:sales:" + group_password + ":sales\n");
    const ProgramResult stored = store_and_read_a_row(environment);
    ASSERT_EQ(stored.output, "by the clerk\n") << stored.errors << environment.logs();
    const std::string table = "\"sales.informix\".tttadv999000";
    EXPECT_EQ(count("SELECT count(*) FROM pg_tables WHERE schemaname = 'sales.informix' AND tableowner = 'sales' AND "
                    "tablename = 'tttadv999000'"),
              1);

    environment.write("lib/informix/inf_users", "tarv" + line.substr(line.find(':')));
    EXPECT_THAT(read_the_row(environment).output, HasSubstr("Error 1272")) << "no select privilege yet";
    direct.execute("GRANT SELECT ON " + table + " TO salesr");
    const ProgramResult read = read_the_row(environment);
    EXPECT_EQ(read.output, "by the clerk\n") << read.errors << environment.logs();
}

}  // namespace
}  // namespace tarv::test
