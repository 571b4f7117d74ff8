#include "sql/client/schema.h"

#include <gtest/gtest.h>

#include "db/dictionary/dictionary.h"
#include "env/log.h"
#include "env/users.h"
#include "sql/base/value_types.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

class Schema : public testing::Test {
protected:
    Schema() {
        install_sample_dictionary(environment);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
    }

    Environment environment;
};

TEST_F(Schema, KeepsTheStoredColumnsByNameAndAddsTheAuditColumnWhenMissing) {
    SQLSchemaPtr customers = sql_schema_get("tccom001");
    std::vector<std::string> names;
    for (int32_t column = 0; column < customers->GetNumCols(); ++column)
        names.push_back(customers->GetColumnDescriptor(column).name);
    EXPECT_EQ(names, (std::vector<std::string>{"cuno", "kind", "limit", "name", "rcd_utc"}));
    EXPECT_FALSE(customers->HasOwnUtcColumn());
    EXPECT_EQ(customers->GetColumnDescriptor(4).type, QUARL_TIMESTAMP);
    EXPECT_EQ(customers->FindColumnIndex("Refcntd"), -1);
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
    EXPECT_EQ(description.length, items->GetDictColumn(price)->element_size());
}

TEST_F(Schema, ACombinedColumnListsItsKeptComponents) {
    SQLSchemaPtr lines = sql_schema_get("tcsls002");
    const std::vector<int32_t>* line = lines->FindColumn("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, (std::vector<int32_t>{lines->FindColumnIndex("orno"), lines->FindColumnIndex("pono")}));
}

TEST_F(Schema, AnUnknownTableIsRefused) {
    EXPECT_THROW(sql_schema_get("tcnone001"), SQLSchemaExNotExists);
}

}  // namespace
}  // namespace tarv::test
