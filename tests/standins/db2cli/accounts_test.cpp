#include <gmock/gmock.h>

#include "standins/db2cli/session.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

/// A connection as an account: the sqlcode of its logon, and then its statements, each committed when it succeeds.
struct Logon : CliSession {
    using CliSession::CliSession;

    int32_t execute(const std::string& sql) {
        const int32_t code = CliSession::execute(sql);
        code == 0 ? commit() : rollback();
        return code;
    }
};

struct Accounts : testing::Test {
    void SetUp() override {
        direct.make_account("clerk", "sesame");
        direct.make_account("reader", "open \"sesame\"; --");
    }

    bool may(const std::string& role, const std::string& privilege, const std::string& on) {
        return direct.execute("SELECT has_" + on + "_privilege('" + role + "', " + privilege + ")").value(0, 0) == "t";
    }

    Environment environment;
    DirectConnection direct;
};

TEST_F(Accounts, LogOnWithTheirPasswordsWhileOnlyTheOwnerIsTrustedAndMakesAMissingDatabase) {
    const std::string too_long(64, 'c');
    const struct {
        const char *database, *user, *password;
        int32_t sqlcode;
    } cases[] = {
        {"absent", "clerk", "sesame", -1013},  // only the owner's first use makes a database
        {"own", "tarv", "anything", 0},
        {"own", "clerk", "sesame", -1060},  // PUBLIC may not connect to a new database
        {"granted", "clerk", "sesame", 0},
        {"GRANTED", "CLERK", "sesame", 0},  // names fold to lower case
        {"own", "clerk", "Sesame", -30082},
        {"own", "clerk", "", -30082},
        {"own", "nobody", "sesame", -30082},
        {"granted", "reader", "open \"sesame\"; --", 0},
        {"own", too_long.c_str(), "sesame", -30082},
    };
    {
        Logon owner("granted", "tarv", "");
        ASSERT_EQ(owner.execute("GRANT CONNECT ON DATABASE TO USER clerk"), 0);
        ASSERT_EQ(owner.execute("GRANT CONNECT ON DATABASE TO USER reader"), 0);
    }
    for (const auto& [database, user, password, sqlcode] : cases) {
        const Logon logon(database, user, password);
        EXPECT_EQ(logon.sqlcode, sqlcode) << database << " " << user << ": " << logon.refusal;
        EXPECT_THAT(logon.refusal, testing::Not(testing::HasSubstr("sesame")));
    }
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'absent'"), 0);
}

TEST_F(Accounts, AreGrantedAndRevokedTheAuthoritiesOfTheDatabase) {
    Logon owner("own", "tarv", "");
    ASSERT_EQ(owner.sqlcode, 0) << owner.refusal;
    EXPECT_EQ(owner.execute("REVOKE CONNECT,CREATETAB,BINDADD ON DATABASE FROM PUBLIC"), -556);
    EXPECT_EQ(Logon("own", "clerk", "sesame").sqlcode, -1060);

    EXPECT_EQ(owner.execute("GRANT CONNECT ON DATABASE TO USER clerk"), 0);
    {
        Logon clerk("own", "clerk", "sesame");
        ASSERT_EQ(clerk.sqlcode, 0) << clerk.refusal;
        EXPECT_EQ(clerk.execute("CREATE TABLE own.c (k INTEGER NOT NULL)"), -551);
    }
    EXPECT_EQ(owner.execute("GRANT CREATETAB ON DATABASE TO USER clerk"), 0);
    EXPECT_EQ(Logon("own", "clerk", "sesame").execute("CREATE TABLE own.c (k INTEGER NOT NULL)"), 0);

    // DATAACCESS reaches the tables that exist and those that are made later.
    EXPECT_EQ(owner.execute("CREATE TABLE own.before (k INTEGER NOT NULL)"), 0);
    EXPECT_EQ(owner.execute("GRANT CONNECT,DATAACCESS ON DATABASE TO USER reader"), 0);
    EXPECT_EQ(owner.execute("CREATE TABLE own.after (k INTEGER NOT NULL)"), 0);
    for (const char* table : {"'own.before'", "'own.after'"}) {
        EXPECT_TRUE(may("reader", std::string(table) + ", 'SELECT'", "table")) << table;
        EXPECT_TRUE(may("reader", std::string(table) + ", 'DELETE'", "table")) << table;
    }
    EXPECT_EQ(owner.execute("REVOKE DATAACCESS ON DATABASE FROM USER reader"), 0);
    EXPECT_FALSE(may("reader", "'own.before', 'SELECT'", "table"));

    EXPECT_EQ(owner.execute("REVOKE CONNECT ON DATABASE FROM USER clerk"), 0);
    EXPECT_EQ(Logon("own", "clerk", "sesame").sqlcode, -1060);
    EXPECT_EQ(owner.execute("REVOKE CONNECT ON DATABASE FROM USER clerk"), -556);
    EXPECT_EQ(owner.execute("REVOKE DATAACCESS ON DATABASE FROM USER stranger"), -556);
    EXPECT_EQ(owner.execute("GRANT SUPERPOWERS ON DATABASE TO USER clerk"), -104);
    EXPECT_EQ(owner.execute("GRANT CONNECT ON DATABASE TO USER " + std::string(64, 'u')), -104);
}

// PUBLIC is every account of the server, of every database kind: it gets no right on a database's schema, neither
// when the database is made nor by a grant, and what an earlier release gave it is taken at the owner's next use.
TEST_F(Accounts, PublicHoldsNoRightOnAnyDatabase) {
    const auto public_rights = [&](const std::string& schema) {
        return direct.number("SELECT count(*) FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = '" +
                             schema + "' AND a.grantee = 0");
    };
    {
        Logon owner("own", "tarv", "");
        ASSERT_EQ(owner.sqlcode, 0) << owner.refusal;
        EXPECT_EQ(public_rights("own"), 0);
        EXPECT_EQ(owner.execute("GRANT CONNECT,CREATETAB,BINDADD,DATAACCESS ON DATABASE TO PUBLIC"), 0);
        EXPECT_EQ(public_rights("own"), 0);
        EXPECT_EQ(owner.execute("CREATE TABLE own.t (k INTEGER NOT NULL)"), 0);
    }
    EXPECT_EQ(Logon("own", "clerk", "sesame").sqlcode, -1060);
    EXPECT_FALSE(may("clerk", "'own', 'CREATE'", "schema"));
    EXPECT_FALSE(may("clerk", "'own.t', 'SELECT'", "table"));

    // As an earlier release left the environment's database and one that it made for an installation.
    direct.execute(
        "CREATE SCHEMA made; INSERT INTO db2.databases VALUES ('made', '', 'UTF-8', 'en_US', 'IDENTITY', 2, "
        "4096); GRANT USAGE, CREATE ON SCHEMA own, made TO PUBLIC");
    ASSERT_TRUE(may("clerk", "'made', 'CREATE'", "schema"));
    EXPECT_EQ(Logon("own", "clerk", "sesame").sqlcode, 0);  // before the owner has been back, nothing changed
    EXPECT_EQ(Logon("own", "tarv", "").sqlcode, 0);
    EXPECT_EQ(public_rights("own"), 0);
    EXPECT_EQ(public_rights("made"), 0);
    EXPECT_EQ(Logon("own", "clerk", "sesame").sqlcode, -1060);
    EXPECT_EQ(Logon("made", "clerk", "sesame").sqlcode, -1060);

    // Either right alone is taken too.
    direct.execute("GRANT CREATE ON SCHEMA own TO PUBLIC");
    EXPECT_EQ(Logon("own", "tarv", "").sqlcode, 0);
    EXPECT_EQ(public_rights("own"), 0);
}

TEST_F(Accounts, ATableGrantToAnUnknownGroupMakesARoleWithoutLogin) {
    Logon owner("own", "tarv", "");
    ASSERT_EQ(owner.execute("CREATE TABLE own.t (k INTEGER NOT NULL)"), 0);
    EXPECT_EQ(owner.execute("GRANT SELECT, INSERT, UPDATE, DELETE ON own.t TO group Staff"), 0);
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'staff' AND NOT rolcanlogin"), 1);
    EXPECT_TRUE(may("staff", "'own.t', 'UPDATE'", "table"));
    EXPECT_EQ(owner.execute("REVOKE UPDATE ON own.t FROM group staff"), 0);
    EXPECT_FALSE(may("staff", "'own.t', 'UPDATE'", "table"));
    EXPECT_TRUE(may("staff", "'own.t', 'SELECT'", "table"));
}

}  // namespace
}  // namespace tarv::test
