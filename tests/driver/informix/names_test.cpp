// The database's names of tables and indexes, and the host variables of each value type.
#include <gmock/gmock.h>

#include "driver/informix/esql/esql.h"
#include "driver/informix/names.h"
#include "driver/informix/types.h"

namespace tarv::driver {
namespace {

TEST(Names, TablesLieInTheQuotedGroupsSchema) {
    EXPECT_EQ(inf_table_name("grp", "tdsls400", 100), "\"grp\".ttdsls400100");
    EXPECT_EQ(inf_table_name("tarv", "tccom001", 0), "\"tarv\".ttccom001000");
    EXPECT_EQ(inf_single_row_table_name("tarv"), "\"tarv\".tarvdual");
}

TEST(Names, IndexesTakeTheRestOfTheTableNameAndTheOwner) {
    const struct {
        const char* table;
        int number;
        const char* own;
        const char* expected;
    } cases[] = {
        {"\"tarv\".ttccom001000", 1, "", "tccom0010001atarv"},
        {"\"tarv\".ttccom001000", 12, "", "tccom00100012atarv"},
        {"\"tarv\".ttccom001000", 123, "", "tccom001000123atar"},
        {"\"longowner\".tx000", 3, "", "x0003alongo"},
        {"\"tarv\".ttccom001000", 2, "bycity", "tccom001000_bycity_tarv"},
    };
    for (const auto& c : cases) EXPECT_EQ(inf_index_name(c.table, c.number, c.own), c.expected) << c.table;
}

int32_t size_of(int16_t type, int32_t length) {
    switch (type) {
        case esql::kHostShort: return 2;
        case esql::kHostInteger: return 4;
        case esql::kHostFloat: return 4;
        case esql::kHostDouble: return 8;
        default: return length;
    }
}

TEST(Types, EachValueTypeHasItsHostVariable) {
    const struct {
        ValueType type;
        int32_t length;
        int32_t host, size;
    } cases[] = {
        {ValueType::kChar, 1, esql::kHostShort, 2},
        {ValueType::kShort, 2, esql::kHostShort, 2},
        {ValueType::kLong, 4, esql::kHostInteger, 4},
        {ValueType::kDate, 4, esql::kHostInteger, 4},
        {ValueType::kFloat, 4, esql::kHostFloat, 4},
        {ValueType::kDouble, 8, esql::kHostDouble, 8},
        {ValueType::kString, 30, esql::kHostText, 31},
        {ValueType::kTstring, 0, esql::kHostText, 3073},
        {ValueType::kTime, 4, esql::kHostText, 20},
        {ValueType::kRaw, 6, esql::kHostText, 9},
        {ValueType::kRaw, 7, esql::kHostText, 13},
        {ValueType::kBlob, 0, esql::kHostFixedBinary, 72},
        {ValueType::kBlob, 120, esql::kHostFixedBinary, 160},
    };
    for (const auto& c : cases) {
        const std::optional<DatabaseType> host = inf_info_by_type(c.type, c.length, size_of);
        ASSERT_TRUE(host) << static_cast<int>(c.type);
        EXPECT_EQ(host->type, c.host) << static_cast<int>(c.type);
        EXPECT_EQ(host->size, c.size) << static_cast<int>(c.type) << ' ' << c.length;
    }
    EXPECT_FALSE(inf_info_by_type(ValueType::kNone, 1, size_of));
}

}  // namespace
}  // namespace tarv::driver
