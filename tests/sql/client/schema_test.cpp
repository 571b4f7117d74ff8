/*
 * Checks how sql_schema_get turns dictionary tables into schemas and how its cache hands them out.
 * The fixture sets up the sample dictionary, the log, the user and the local dictionary, then
 * empties the cache, so a test starts with no schema built. Tests fetch a schema and read it by
 * position or look columns up by name. A derived fixture uses the Unicode store, where a
 * process-wide switch changes the length of multibyte columns.
 */
#include "sql/client/schema.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "env/users/users.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"
#include "text/support/text_environment.h"

namespace tarv::test {
namespace {

class Schema : public testing::Test {
protected:
    explicit Schema(Store store = Store::kClassic) : environment(store) {
        install_sample_dictionary(environment);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        // Clearing comes last and also sets the build counter back, so a test can expect
        // sql_schemas_built() to be 0 or 1 whatever ran earlier.
        sql_schema_cache_clear();
    }
    ~Schema() override { sql_schema_cache_clear(); }

    // "name TYPE length depth" for every column, with "(MB)" for a multibyte one.
    static std::vector<std::string> columns_of(const SQLSchema& schema) {
        std::vector<std::string> columns;
        for (int32_t i = 0; i < schema.GetNumCols(); ++i) {
            const ColumnDescriptor& column = schema.GetColumnDescriptor(i);
            // These two properties are checked here and left out of the text. A mismatch fails the
            // calling test, but the loop still runs to the end.
            EXPECT_EQ(column.nullable, kColumnNotNullable);
            EXPECT_EQ(column.length_kind, kLengthFixed);
            columns.push_back(column.name + " " + sql_quarl_type_name(column.type) + (column.multibyte ? "(MB)" : "") +
                              " " + std::to_string(column.length) + " " + std::to_string(column.depth));
        }
        return columns;
    }

    TextEnvironment environment;
};

TEST_F(Schema, KeepsTheStoredColumnsByNameAndAddsTheAuditColumnWhenMissing) {
    SQLSchemaPtr customers = sql_schema_get("tccom001");
    std::vector<std::string> names;
    for (int32_t column = 0; column < customers->GetNumCols(); ++column)
        names.push_back(customers->GetColumnDescriptor(column).name);
    // The stored columns come in name order and the added audit column follows them, so it sits at
    // index 4.
    EXPECT_EQ(names, (std::vector<std::string>{"cuno", "kind", "limit", "name", "rcd_utc"}));
    EXPECT_FALSE(customers->HasOwnUtcColumn());
    EXPECT_EQ(customers->GetColumnDescriptor(4).type, QUARL_TIMESTAMP);
    const qpd_column* added = customers->GetDictColumn(4);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name_proper(), "rcd_utc");
    EXPECT_EQ(added->type, QDM_TIME);
    EXPECT_EQ(added->size, 4);
    EXPECT_EQ(added->dept, 1);
    EXPECT_EQ(added->flags, 0);
    SQLSchemaPtr salespeople = sql_schema_get("tccom002");
    // Both tables lack the audit column and get the very same dictionary column object, which is
    // why pointers are compared.
    EXPECT_EQ(salespeople->GetDictColumn(salespeople->FindColumnIndex("rcd_utc")), added);
    EXPECT_EQ(customers->FindColumnIndex("Refcntd"), -1);
    // FindColumn answers for combined columns, so a plain column such as cuno gives null although
    // the schema has it.
    EXPECT_EQ(customers->FindColumn("cuno"), nullptr);
    EXPECT_EQ(sql_schema_get("tccom001"), customers);
}

TEST_F(Schema, AnArrayColumnHasTheLengthOfOneElementAndItsDepth) {
    SQLSchemaPtr items = sql_schema_get("tcitm001");
    EXPECT_TRUE(items->HasOwnUtcColumn());
    int32_t price = items->FindColumnIndex("price");
    const ColumnDescriptor& description = items->GetColumnDescriptor(price);
    EXPECT_EQ(description.type, QUARL_REAL);
    EXPECT_EQ(description.depth, 3);
    // The length covers one element: price is a real of 8 bytes with depth 3, so the length is 8
    // and not 24.
    EXPECT_EQ(description.length, items->GetDictColumn(price)->element_size());
}

TEST_F(Schema, ACombinedColumnListsItsKeptComponents) {
    SQLSchemaPtr lines = sql_schema_get("tcsls002");
    const std::vector<int32_t>* line = lines->FindColumn("line");
    ASSERT_NE(line, nullptr);
    // The parts are given as column indexes into the same schema, in the order orno, pono.
    EXPECT_EQ(*line, (std::vector<int32_t>{lines->FindColumnIndex("orno"), lines->FindColumnIndex("pono")}));
}

TEST_F(Schema, AnUnknownTableIsRefusedEveryTimeAndNeverCached) {
    // The second round shows that a failed lookup leaves nothing behind that a later call could
    // return.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(sql_schema_get("tcnone001"), SQLSchemaExNotExists);
    // Table names are matched with their case, so the upper-case form of an existing table is
    // unknown.
    EXPECT_THROW(sql_schema_get("TCCOM001"), SQLSchemaExNotExists);
    EXPECT_EQ(sql_schemas_built(), 0);
}

TEST_F(Schema, GivesEveryDictionaryTypeItsValueTypeAndAMultiLanguageColumnOneElementPerLanguage) {
    EXPECT_THAT(columns_of(*sql_schema_get("tctst001")),
                testing::ElementsAre(
                    "byte QUARL_INTEGER 1 1", "code QUARL_STRING 6 1", "date QUARL_DATE 4 1", "days QUARL_INTEGER 4 1",
                    "double QUARL_REAL 8 1", "float QUARL_REAL 4 1", "id QUARL_INTEGER 4 1", "kind QUARL_INTEGER 1 1",
                    "raw QUARL_RAW 4 1", "short QUARL_INTEGER 2 1", "shorts QUARL_INTEGER 2 3",
                    "text QUARL_STRING(MB) 40 1", "time QUARL_TIMESTAMP 4 1", "rcd_utc QUARL_TIMESTAMP 4 1"));
    EXPECT_THAT(columns_of(*sql_schema_get("tctst002")), testing::Contains(testing::StartsWith("data QUARL_BLOB")));
    // The languages are read before tcitm001 is first fetched, because the depth of dsca is taken
    // from their number: two languages give depth 2.
    al_read_data_langs("en_US:b\nnl_NL:a\n");
    EXPECT_THAT(columns_of(*sql_schema_get("tcitm001")),
                testing::ElementsAre("dsca QUARL_ML_STRING(MB) 40 2", "item QUARL_STRING 6 1", "price QUARL_REAL 8 3",
                                     "rcd_utc QUARL_TIMESTAMP 4 1"));
}

TEST_F(Schema, PrintsItsColumnsAndCombinedColumnsWhileTheTraceIsOn) {
    SQLSchemaPtr salespeople = sql_schema_get("tccom002");
    // The fetch and the switch come before the capture, so the captured text holds just what Print
    // writes.
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    salespeople->Print();
    const std::string printed = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    // ColIds refers to the numbers on the left: _index1 consists of column 1, srep.
    EXPECT_EQ(printed,
              "Schema(\n"
              "   0: ColumnDescriptor(\"name\",QUARL_STRING,length=30,depth=1)\n"
              "   1: ColumnDescriptor(\"srep\",QUARL_STRING,length=6,depth=1)\n"
              "   2: ColumnDescriptor(\"rcd_utc\",QUARL_TIMESTAMP,length=4,depth=1)\n"
              "   PseudoCol(\"_index1\", ColIds: 1 )\n"
              ")\n");
    testing::internal::CaptureStderr();
    salespeople->Print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Schema, TheCacheReadsATableOnceAndHoldsAReferenceOfItsOwn) {
    SQLSchemaPtr first = sql_schema_get("tccom001");
    SQLSchemaPtr second = sql_schema_get("tccom001");
    EXPECT_EQ(first, second);
    // The three owners are first, second and the cache itself.
    EXPECT_EQ(first.use_count(), 3);
    EXPECT_EQ(sql_schemas_built(), 1);
    EXPECT_THROW(sql_schema_get("tcnone001"), SQLSchemaExNotExists);
    // Three requests were made and one was served from the cache. The refused table counts as a
    // request but not as a build.
    EXPECT_DOUBLE_EQ(sql_schema_cache_efficiency(), 1.0 / 3.0);
    sql_schema_cache_clear();
    // Clearing drops the cache's own reference, 3 down to 2, while schemas still held by callers
    // stay alive.
    EXPECT_EQ(first.use_count(), 2);
    // Because first keeps the old schema alive, its address cannot be reused, so a different
    // pointer proves a new build.
    EXPECT_NE(sql_schema_get("tccom001"), first);
    EXPECT_EQ(sql_schemas_built(), 1);
}

// Runs the same set-up on the Unicode store. The environment variable belongs to the whole
// process, so the destructor removes it and then resets the switches for later tests; the base
// destructor clears the cache after that.
class UnicodeSchema : public Schema {
protected:
    UnicodeSchema() : Schema(Store::kUnicode) {}
    ~UnicodeSchema() override {
        unsetenv("TARV_SQL_CLB");
        sql_reset_environment_switches_for_test();
    }
};

TEST_F(UnicodeSchema, AMultibyteColumnIsMeasuredInCharactersWhileTheClbSettingIsOn) {
    SQLSchemaPtr everything = sql_schema_get("tctst001");
    const int32_t text = everything->FindColumnIndex("text");
    const int32_t bytes = everything->GetDictColumn(text)->element_size();
    // With the variable unset, four bytes count as one character: an element of 160 bytes would
    // have length 40.
    EXPECT_EQ(everything->GetColumnDescriptor(text).length, bytes / 4);
    setenv("TARV_SQL_CLB", "2", 1);
    sql_reset_environment_switches_for_test();
    // A cached schema keeps the length worked out when it was built, so the new setting shows only
    // after the cache is emptied.
    sql_schema_cache_clear();
    EXPECT_EQ(sql_schema_get("tctst001")->GetColumnDescriptor(text).length, bytes);
}

using SchemaDeathTest = Schema;

// EXPECT_DEATH runs its statement in a child process, so the schema stays usable between the
// checks. Its message is a regular expression, hence the escaped parentheses.
TEST_F(SchemaDeathTest, WhatTheClientBuildCannotDoStopsTheEngine) {
    EXPECT_DEATH(SQLSchema::FromCompany("tccom001", 100),
                 "SQLSchema::SQLSchema\\(TableName,Compnr\\) not implemented in client code");
    SQLSchemaPtr schema = sql_schema_get("tccom001");
    EXPECT_DEATH(schema->GetDBSBaseColumn(0), "SQLSchema::GetDBSBaseColumn not implemented in client code");
    EXPECT_DEATH(schema->GetDBSDD(), "SQLSchema::GetDBSDD not implemented in client code");
}

}  // namespace
}  // namespace tarv::test
