// How a query value is written into a key or row buffer.

#include <gtest/gtest.h>

#include <string>

#include "db/common/row.h"
#include "driver/framework/query/column_values.h"

namespace tarv::driver {
namespace {

dbs_column column_of(ValueType type, int32_t size) {
    dbs_column column;
    column.name = "field";
    column.type = type;
    column.size = size;
    return column;
}

struct Clamped {
    ValueType type;
    ColumnType storage;
    int32_t size;
    qp_value value;
    double expected;
};

TEST(BuildKey, NumbersAreClampedToWhatTheColumnHolds) {
    const Clamped cases[] = {
        {ValueType::kLong, QDM_LONG, 4, qp_value::of(qp_double{3e10}), 2147483647.0},
        {ValueType::kLong, QDM_LONG, 4, qp_value::of(qp_double{-3e10}), -2147483648.0},
        {ValueType::kChar, QDM_CHAR, 1, qp_value::of(300), 127},
        {ValueType::kChar, QDM_CHAR, 1, qp_value::of(-5), 0},
        {ValueType::kShort, QDM_SHORT, 2, qp_value::of(-40000), -32768},
        {ValueType::kFloat, QDM_FLOAT, 4, qp_value::of(qp_double{1e40}), static_cast<float>(9.999999999999e31)},
    };
    for (const Clamped& c : cases) {
        std::string bytes(static_cast<size_t>(c.size), '\0');
        ASSERT_TRUE(build_key(c.value, column_of(c.type, c.size), Row(bytes)));
        const double stored = c.type == ValueType::kFloat ? get_real(c.storage, ConstRow(bytes))
                                                          : get_integer(c.storage, ConstRow(bytes));
        EXPECT_EQ(stored, c.expected) << static_cast<int>(c.type);
    }
}

TEST(BuildKey, TextIsPaddedWithBlanksOrCut) {
    std::string bytes(5, '\0');
    ASSERT_TRUE(build_key(qp_value::of("ab"), column_of(ValueType::kString, 5), Row(bytes)));
    EXPECT_EQ(bytes, "ab   ");
    ASSERT_TRUE(build_key(qp_value::of("abcdefg"), column_of(ValueType::kString, 5), Row(bytes)));
    EXPECT_EQ(bytes, "abcde");
}

TEST(BuildKey, AWrongKindOrAnUnknownTypeFailsAndLeavesTheBufferAlone) {
    std::string bytes = "xxxx";
    EXPECT_FALSE(build_key(qp_value::of("1"), column_of(ValueType::kLong, 4), Row(bytes)));
    EXPECT_FALSE(build_key(qp_value::of(1), column_of(ValueType::kBlob, 4), Row(bytes)));
    EXPECT_FALSE(build_key(qp_value::of(1), column_of(ValueType::kNone, 4), Row(bytes)));
    EXPECT_EQ(bytes, "xxxx");
}

}  // namespace
}  // namespace tarv::driver
