/*
 * Checks the text of the statements that create, index, lock, count, clear and drop from a table
 * description, without running them. `table` writes the storage parameters, attaches the driver
 * and loads a description, and `text` turns that into a statement or into "<refused>" when the
 * builder returns none. The reason for a refusal is then found in dbs_errno. Names and parameters
 * from the configuration go into the statement as text, so several cases check that anything but a
 * plain value is refused.
 */
#include "driver/msql/ddl_text.h"

#include "driver/framework/dictionary/catalog.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/msql_test.h"
#include "driver/msql/settings.h"
#include "driver/support/descriptions.h"

namespace tarv::driver::test {
namespace {

using testing::StartsWith;

class DdlText : public MsqlTest {
protected:
    /// The table xyz001 of company 100, with index 1 unique and index 2 allowing duplicates.
    const dbs_dd& table(std::string_view storage = "") {
        // The file is written before the attach so that the driver finds these parameters. The
        // default empty text leaves a file without any.
        environment.write("lib/msql/msql_storage_param", std::string(storage));
        EXPECT_EQ(attach(), 0) << environment.logs();
        TableDescription description =
            describe("txyz001", {{"key", QDM_LONG}, {"name", QDM_STRING, 10}, {"day", QDM_DATE}});
        // Parts are positions in the column list counted from 0, so 1 is `name`, the column that
        // index 2 covers in the statements below.
        description.indexes.push_back({.nr = 2, .dupl = 1, .active = 1, .parts = {1}});
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        return *dbs_dd_get("txyz001", 100);
    }

    static std::string text(const dbs_dd& dd, MsqlStatementKind kind, int32_t argument = 0) {
        return msql_build_table_statement(dd, kind, argument).value_or("<refused>");
    }
};

TEST_F(DdlText, WritesTheTableItsGrantAndItsIndexes) {
    const dbs_dd& dd = table();
    // The physical name is the owner, a "t", the table's name and the company in three digits:
    // "dbo." + "t" + "txyz001" + "100".
    EXPECT_EQ(dd.phys_name, "dbo.ttxyz001100");
    EXPECT_THAT(text(dd, MsqlStatementKind::kCreateTable),
                StartsWith("CREATE TABLE dbo.ttxyz001100 (t_key INTEGER NOT NULL,t_name VARCHAR(10) NOT NULL,t_day "
                           "DATETIME NOT NULL"));
    EXPECT_EQ(text(dd, MsqlStatementKind::kGrantTable),
              "GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.ttxyz001100 TO \"tarvg\"");
    // Index 1 becomes a primary key constraint, so it is added and dropped through ALTER TABLE,
    // while index 2 has its own CREATE INDEX and DROP INDEX.
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 1),
              "ALTER TABLE dbo.ttxyz001100 ADD CONSTRAINT Ittxyz001100_1a PRIMARY KEY CLUSTERED  (t_key)");
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 2),
              "CREATE NONCLUSTERED INDEX Ittxyz001100_2a ON dbo.ttxyz001100 (t_name)");
    EXPECT_EQ(text(dd, MsqlStatementKind::kDropPrimaryIndex, 1),
              "ALTER TABLE dbo.ttxyz001100 DROP CONSTRAINT Ittxyz001100_1a");
    EXPECT_EQ(text(dd, MsqlStatementKind::kDropIndex, 2), "DROP INDEX dbo.ttxyz001100.Ittxyz001100_2a");
    // The condition 1=2 selects no rows; the statement is there for the lock that its table hint
    // asks for.
    EXPECT_EQ(text(dd, MsqlStatementKind::kLockTable, kTabLockX),
              "SELECT count(*) from dbo.ttxyz001100 (TABLOCKX) where 1=2");
    EXPECT_EQ(text(dd, MsqlStatementKind::kCountRows), "SELECT count(*) FROM dbo.ttxyz001100 (NOLOCK)");
    EXPECT_EQ(text(dd, MsqlStatementKind::kClearTable), "DELETE from dbo.ttxyz001100");
    // The description has no index 7, which is reported as a bad key and not as an illegal state.
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 7), "<refused>");
    EXPECT_EQ(dbs_errno, E_QDM_BAD_KEY);
}

TEST_F(DdlText, ClearsTheReferenceCountersAndRefusesWhatItCannotWrite) {
    const dbs_dd& dd = table();
    // The condition passes over rows whose counters are both 0 already, so they are not rewritten.
    EXPECT_EQ(text(dd, MsqlStatementKind::kClearRefcnt),
              "UPDATE dbo.ttxyz001100 SET t_Refcntd=0, t_Refcntu=0 where t_Refcntd != 0 or t_Refcntu != 0");
    EXPECT_EQ(text(dd, MsqlStatementKind::kLockTable, kTabLock),
              "SELECT count(*) from dbo.ttxyz001100 (TABLOCK) where 1=2");
    // 3 is not a lock mode the builder accepts. It must refuse rather than write a statement
    // without a lock.
    EXPECT_EQ(text(dd, MsqlStatementKind::kLockTable, 3), "<refused>");
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(environment.logs(), HasSubstr("Error in lock table dbo.ttxyz001100."));
    // 11 names no statement kind. The builder refuses it and the name function still returns a
    // printable text.
    EXPECT_EQ(text(dd, static_cast<MsqlStatementKind>(11)), "<refused>");
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_STREQ(msql_statement_kind_name(static_cast<MsqlStatementKind>(11)), "UNKNOWN");
    EXPECT_STREQ(msql_statement_kind_name(MsqlStatementKind::kDropPrimaryIndex), "MSQL_DROP_PRIMARY_INDEX");

    dbs_dd& nameless = *dbs_dd_get("txyz001", 100);
    // Without an owner before the dot the name cannot be split into its two parts, which both
    // index statements need.
    nameless.phys_name = "ttxyz001100";
    EXPECT_EQ(text(nameless, MsqlStatementKind::kCreateIndex, 2), "<refused>");
    EXPECT_EQ(text(nameless, MsqlStatementKind::kDropIndex, 2), "<refused>");
    msql_mesg_end();
    EXPECT_THAT(environment.logs(), HasSubstr("Table name format <owner>.<table>"));
}

TEST_F(DdlText, WithoutPrimaryKeysMakesTheFirstIndexAUniqueClusteredOne) {
    const dbs_dd& dd = table();
    // The builder reads the setting when it writes the statement, so a change after the attach
    // takes effect. It is put back at the end because the settings are shared.
    msql_settings().disable_primarykey = 1;
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 1),
              "CREATE UNIQUE CLUSTERED INDEX Ittxyz001100_1a ON dbo.ttxyz001100 (t_key)");
    msql_settings().disable_primarykey = 0;
}

TEST_F(DdlText, TakesTheClusterFillFactorAndFileGroupOfAnIndex) {
    // The fields are the table, the company or *, the object (I2 for index 2) and its parameters.
    // The file group is written in brackets.
    const dbs_dd& dd = table("txyz001:*:I2:CLUSTER 2 FILLFACTOR 80 FILEGROUP fg1\n");
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 2),
              "CREATE CLUSTERED INDEX Ittxyz001100_2a ON dbo.ttxyz001100 (t_name) WITH FILLFACTOR=80 ON [fg1]");
}

TEST_F(DdlText, TakesTheClusteredIndexOfTheTableFromTheTablesParameters) {
    // SQL Server allows one clustered index per table. Giving that place to index 2 must therefore
    // make the primary key NONCLUSTERED, or the two statements would conflict.
    const dbs_dd& dd = table("txyz001:*:T:CLUSTER 2\n");
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 2),
              "CREATE CLUSTERED INDEX Ittxyz001100_2a ON dbo.ttxyz001100 (t_name)");
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateIndex, 1),
              "ALTER TABLE dbo.ttxyz001100 ADD CONSTRAINT Ittxyz001100_1a PRIMARY KEY NONCLUSTERED  (t_key)");
}

/// Each of these would change the statement, or add one; none is run.
TEST_F(DdlText, RefusesParametersThatWouldChangeTheStatement) {
    struct Case {
        const char* storage;
        MsqlStatementKind kind;
        int32_t argument;
    };
    // The cases are text after a number, a fill factor just above 100, one below 0, and a bracket
    // that would close the quoting of a file group, for an index and for a table.
    const Case cases[] = {
        {"txyz001:*:I2:FILLFACTOR 80;DROP\n", MsqlStatementKind::kCreateIndex, 2},
        {"txyz001:*:I2:FILLFACTOR 101\n", MsqlStatementKind::kCreateIndex, 2},
        {"txyz001:*:I2:FILLFACTOR -1\n", MsqlStatementKind::kCreateIndex, 2},
        {"txyz001:*:I2:FILEGROUP fg];DROP\n", MsqlStatementKind::kCreateIndex, 2},
        {"txyz001:*:T:FILEGROUP a]\n", MsqlStatementKind::kCreateTable, 0},
    };
    for (const Case& c : cases) {
        const dbs_dd& dd = table(c.storage);
        EXPECT_EQ(text(dd, c.kind, c.argument), "<refused>") << c.storage;
        EXPECT_EQ(dbs_errno, E_QDM_CONFIG) << c.storage;
        msql_mesg_end();
        // `table` attaches anew in each round, so the driver is detached here and the next file of
        // parameters is read.
        dbs_detach_server();
    }
}

TEST_F(DdlText, RefusesACollationThatIsNoPlainName) {
    const dbs_dd& dd = table();
    msql_settings().native_collation = "Latin1_General_BIN";
    EXPECT_THAT(text(dd, MsqlStatementKind::kCreateTable),
                testing::HasSubstr("VARCHAR(10) COLLATE Latin1_General_BIN"));
    // The collation is written into the column definition without quotes, so this text would end
    // the column list and begin a second statement.
    msql_settings().native_collation = "x NOT NULL);DROP TABLE y;--";
    EXPECT_EQ(text(dd, MsqlStatementKind::kCreateTable), "<refused>");
    msql_settings().native_collation.clear();
    msql_mesg_end();
}

TEST(PlainNames, AreLettersDigitsAndUnderscores) {
    EXPECT_TRUE(msql_is_plain_name("tarv"));
    EXPECT_TRUE(msql_is_plain_name("Latin1_General_BIN2"));
    // A digit is allowed in a name but not at its start, and an empty name is refused too.
    for (const char* name : {"", "1abc", "a b", "a\"b", "a]b", "a;b", "a-b"})
        EXPECT_FALSE(msql_is_plain_name(name)) << name;
}

}  // namespace
}  // namespace tarv::driver::test
