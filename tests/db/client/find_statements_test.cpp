/*
 * Checks that `c_ssts_limit_key` fills the key columns of a row with the lowest or the highest
 * value their types can hold. The test writes its own table definition, with one key over four
 * integer types, and reads the limits back from the row.
 */
#include "db/client/find_statements.h"

#include "db/client/fixture.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

using FindStatements = ClientFixture;

std::string column(std::string_view name, std::string_view domain) {
    return "F\n:NAME tcnew001." + std::string(name) + "\n:DOMA " + std::string(domain) + '\n';
}

TEST_F(FindStatements, AKeyIsFilledWithTheLowestOrHighestValueOfEachColumn) {
    // Written before the table is asked for, since the lookup needs the definition. The four
    // columns form the primary key in this order.
    write("dtcnew001", column("bb", "tcbyte") + column("ss", "tcshort") + column("ll", "tclong") +
                           column("dd", "tcdate") +
                           "I\n:INDX 1\n:KEYF tcnew001.bb      tcnew001.ss      tcnew001.ll      tcnew001.dd\n");
    const qpd_table* const table = qpd_get_table("tcnew001");
    ASSERT_TRUE(table) << environment.logs();
    const qpd_index& index = *qpd_find_index(*table, kPrimaryIndex);
    struct Limits {
        const char* column;
        int32_t lowest;
        int32_t highest;
    };
    // A one-byte column holds values up to 255, such as the 200 that tctst001.byte starts with.
    const Limits kLimits[] = {
        {"tcnew001.bb", 0, 255},
        {"tcnew001.ss", -32768, 32767},
        {"tcnew001.ll", INT32_MIN, INT32_MAX},
        {"tcnew001.dd", 0, 3652059},
    };
    // One row serves both fills: the second has to overwrite every limit of the first.
    std::string row(as_text(table->default_row));
    ASSERT_TRUE(c_ssts_limit_key(index, row, KeyLimit::kLowest));
    for (const Limits& limits : kLimits) {
        const qpd_column& key = *qpd_get_field(limits.column);
        // Reads by the column's type, as the four differ in width and sign.
        EXPECT_EQ(get_integer(key.type, key.place(row)), limits.lowest) << limits.column;
    }
    ASSERT_TRUE(c_ssts_limit_key(index, row, KeyLimit::kHighest));
    for (const Limits& limits : kLimits) {
        const qpd_column& key = *qpd_get_field(limits.column);
        EXPECT_EQ(get_integer(key.type, key.place(row)), limits.highest) << limits.column;
    }
}

}  // namespace
}  // namespace tarv
