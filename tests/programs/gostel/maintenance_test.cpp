#include <gmock/gmock.h>

#include "env/users/password.h"
#include "support/environment.h"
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
    EXPECT_TRUE(member("sales", "tarv"));  // DBA: a member of the database's owner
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
    EXPECT_FALSE(member("sales", "tarv"));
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
    direct.execute("CREATE TABLE \"sales.informix\".owned (k integer)");
    direct.execute("ALTER TABLE \"sales.informix\".owned OWNER TO sales");
    const ProgramResult refused = gostel(as_administrator({"-D", "sales"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("[Group 'sales' still has objects in the database. "));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 1);
    EXPECT_TRUE(member("sales", "tarv"));
    EXPECT_THAT(read_file(environment.path("db/server.log")), Not(HasSubstr("GroupPw1")));

    // A check that cannot tell stops the drop as well, and says why in the log.
    direct.execute("DROP TABLE \"sales.informix\".owned");
    direct.execute("ALTER VIEW \"sales.informix\".systables RENAME TO systables_kept");
    const ProgramResult unchecked = gostel(as_administrator({"-D", "sales"}));
    direct.execute("ALTER VIEW \"sales.informix\".systables_kept RENAME TO systables");
    EXPECT_EQ(unchecked.status, 1);
    EXPECT_THAT(unchecked.output, HasSubstr("[Group 'sales' could not be checked for objects in the database. "));
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 1);
    EXPECT_TRUE(member("sales", "tarv"));
    EXPECT_THAT(environment.logs(), HasSubstr("Check to see if user has objects failed. User 'sales' SQL "));

    EXPECT_EQ(gostel(as_administrator({"-D", "sales"})).output, "sales\t0\t0\tGroup 'sales' is dropped\n");
    EXPECT_EQ(count("SELECT count(*) FROM pg_roles WHERE rolname = 'salesr'"), 0);
}

}  // namespace
}  // namespace tarv::test
