/*
 * Checks the schemas that the driver builds from the dictionaries sent to it, and beside them its
 * SQL trace, its database instance and its table of column ids. The schema tests send a table
 * description to an attached driver, then ask for the schema by table name and company. Schemas
 * sit in a cache that outlasts a test, so it is cleared around each use. The last two tests need
 * no attached driver.
 */
#include "driver/agent/schema.h"

#include <gmock/gmock.h>

#include "driver/agent/column_ids.h"
#include "driver/agent/database_instance.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "support/environment.h"

namespace tarv::driver::test {
namespace {

using testing::ElementsAre;

// Holds the environment in a base class, because bases are built in the order they are listed:
// named before AttachedDriver, it exists before the driver attaches and is destroyed after it.
struct InEnvironment {
    tarv::test::Environment environment;
};

class ServerSchema : public testing::Test, protected InEnvironment, protected AttachedDriver {
protected:
    // Cleared at both ends, so that no schema passes from one test to the next. The destructor's
    // body runs before the bases are destroyed, while the driver is still attached.
    ServerSchema() { sql_schema_cache_clear(); }
    ~ServerSchema() override { sql_schema_cache_clear(); }

    // A failed ASSERT leaves this helper alone, not the test that called it, so the test goes on
    // without its dictionary.
    void load(const TableDescription& description) { ASSERT_EQ(send(description), 0) << environment.logs(); }

    // Gives each column as "name type length depth", with " mb" for a multibyte one: a
    // QDM_MBSTRING of 12 called "name" becomes "name 2 12 1 mb".
    static std::vector<std::string> columns(const SQLSchema& schema) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < schema.GetNumCols(); ++i) {
            const ColumnDescriptor& d = schema.GetColumnDescriptor(i);
            texts.push_back(d.name + " " + std::to_string(d.type) + " " + std::to_string(d.length) + " " +
                            std::to_string(d.depth) + (d.multibyte ? " mb" : ""));
        }
        return texts;
    }
};

TEST_F(ServerSchema, HasTheClientsColumnsInNameOrderAndAPseudoTimeStamp) {
    load(describe("tccom001", {{"key", QDM_LONG},
                               {"no.te", QDM_RAW, 600},
                               {"amnt", QDM_LONG, 0, kColumnArray, 2},
                               {"desc", QDM_STRING, 10, kColumnMultiLanguage, 3},
                               {"name", QDM_MBSTRING, 12},
                               {"day", QDM_DATE},
                               {"pict", QDM_BLOB, 49}}));
    const SQLSchemaPtr schema = sql_schema_get_dd("tccom001", 100);
    // The order differs from that of the description, where "key" stands first. An array or
    // multi-language column shows its element count as the depth, the blob's 49 is shown as 0, and
    // rcd_utc comes last at index 7.
    EXPECT_THAT(columns(*schema), ElementsAre("amnt 1 0 2", "day 8 0 1", "desc 512 10 3", "key 1 0 1", "name 2 12 1 mb",
                                              "no.te 256 600 1", "pict 1024 0 1", "rcd_utc 16 0 1"));
    EXPECT_FALSE(schema->HasOwnTimeStamp());
    const dbs_column& added = *schema->GetDBSBaseColumn(7);
    EXPECT_EQ(added.db_name, dbs_properties().column_prefix + "rcd_utc");
    EXPECT_EQ(added.flags, kColBase);
    EXPECT_EQ(schema->GetDBSBaseColumn(5)->db_name, "t_no_te_1") << "a split column is its first part";
    // The addresses are compared: the schema refers to the driver's own dictionary, not to a copy
    // of it.
    EXPECT_EQ(&schema->GetDBSDD(), dbs_dd_get("tccom001", 100));
    EXPECT_EQ(schema->FindColumnIndex("key"), 3);
    EXPECT_DEATH(schema->FindColumnIndex("Refcntd"),
                 "in file \\\\db\\\\lib\\\\sql\\\\schema\\\\sqlschemaserver, line [0-9]+\\.\n"
                 "Internal error:\nColumn name Refcntd not found");
}

TEST_F(ServerSchema, KeepsATablesOwnTimeStamp) {
    load(describe("tccom001", {{"key", QDM_LONG}, {"rcd_utc", QDM_TIME}}));
    const SQLSchemaPtr schema = sql_schema_get_dd("tccom001", 100);
    // Two columns, not three: a described rcd_utc takes the place of the added one.
    EXPECT_THAT(columns(*schema), ElementsAre("key 1 0 1", "rcd_utc 16 0 1"));
    EXPECT_TRUE(schema->HasOwnTimeStamp());
    EXPECT_EQ(schema->GetDBSBaseColumn(1), schema->GetDBSDD().rcd_utc);
}

TEST_F(ServerSchema, IsCachedByNameOnceBuilt) {
    // The failed lookup leaves nothing behind that would hide the dictionary loaded next.
    EXPECT_THROW(sql_schema_get_dd("tccom001", 100), SQLSchemaExNotExists);
    EXPECT_EQ(dbs_errno, 513) << "the client is to send the dictionary";
    load(describe("tccom001", {{"key", QDM_LONG}}));
    const SQLSchemaPtr first = sql_schema_get_dd("tccom001", 100);
    EXPECT_EQ(sql_schema_get_dd("tccom001", 100), first);
    EXPECT_EQ(sql_schema_get("tccom001"), first);
    // Without a company the lookup can answer from the cache, but it cannot build a schema, so an
    // uncached name stops the process. EXPECT_DEATH runs that in a child process.
    EXPECT_DEATH(sql_schema_get("tccom002"), "SQLSchema::SQLSchema\\(TableName\\) not implemented in server code");
    EXPECT_DEATH(first->GetPseudoCol(0), "SQLSchema::GetPseudoCol \\(server\\) not implemented");
    EXPECT_DEATH(first->GetPseudoColByName("rcd_utc"),
                 "sqlschemaserver.*\n.*\nSQLSchema::GetPseudoColByName \\(server\\)");
    EXPECT_DEATH(first->GetDDColumn(0), "sqlschemaserver.*\n.*\nSQLSchema::GetDDColumn not implemented in server code");
}

struct TracingEnvironment : InEnvironment {
    // Runs before the AttachedDriver base of DriverTrace is built, so the resource is in place
    // when the driver attaches.
    TracingEnvironment() { environment.append("lib/defaults/db_resource", "tarv_sql_trace:04\n"); }
};

class DriverTrace : public testing::Test, protected TracingEnvironment, protected AttachedDriver {};

TEST_F(DriverTrace, TheSQLTraceFollowsTheDriversResourcesAndShowsASchema) {
    EXPECT_EQ(dbs_settings().tarv_sql_trace, 4);
    EXPECT_EQ(SQLLogger::Instance().GetFlags(), kSQLTraceCalls);
    ASSERT_EQ(send(describe("tccom001", {{"key", QDM_LONG}})), 0);
    testing::internal::CaptureStderr();
    sql_schema_get_dd("tccom001", 100)->Print();
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dump.find("Schema(\n   ColumnDescriptor("), 0u) << dump;
    EXPECT_NE(dump.find("rcd_utc"), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("\n)\n")) << dump;
    // DriverTrace does not clear the cache itself, unlike ServerSchema.
    sql_schema_cache_clear();
}

TEST(ServerDatabaseInstance, IsTheSameAsAnyOtherOfTheDriver) {
    SQLServerDatabaseInstance instance;
    EXPECT_EQ(instance.GetAttribute1() + instance.GetAttribute2() + instance.GetAttribute3(), 0);
    instance.SetAttribute1(1);
    instance.SetAttribute3(3);
    instance.SetAttribute4(7);
    const std::unique_ptr<SQLDatabaseInstance> copy = instance.Clone();
    EXPECT_EQ(copy->GetAttribute1(), 1);
    EXPECT_EQ(copy->GetAttribute3(), 3);
    EXPECT_NE(copy->GetAttribute4(), 7) << "the fourth setting is not copied";
    EXPECT_TRUE(copy->IsSame(instance));
    EXPECT_EQ(instance.SameDriverChain({}, {}), 1);
    dbs_properties().joined_tables_limit = 12;
    // The copy was made before the limit changed and still answers 12, so the number is read from
    // the driver's properties at the call.
    EXPECT_EQ(copy->GetNumber(), 12);
}

TEST(ColumnIdTable, ReachesLevelsFromTheTop) {
    SQLQdbColumnIdTable table;
    EXPECT_EQ(table.Top(), -1);
    table.Push({{nullptr, nullptr, kColumnIdColumn, 0}});
    table.Push({{nullptr, nullptr, kColumnIdConstant, 5}, {nullptr, nullptr, kColumnIdCountStar, 0}});
    EXPECT_EQ(table.Top(), 1);
    // Level 0 is the level pushed last and -1 the one below it, so with two levels -2 is out of
    // reach.
    EXPECT_EQ(table.Entry(0, 1).flags, kColumnIdCountStar);
    EXPECT_EQ(table.Entry(-1, 0).flags, kColumnIdColumn);
    EXPECT_DEATH(table.Entry(-2, 0), "Column id level -2 not found");
    EXPECT_DEATH(table.Entry(0, 2), "Column id 2 not found");
    EXPECT_EQ(table.Pop().size(), 2u);
    EXPECT_EQ(table.Current().size(), 1u);
}

}  // namespace
}  // namespace tarv::driver::test
