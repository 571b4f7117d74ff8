// The flags of the variables that hold a table's columns.

#include <gtest/gtest.h>

#include "builtins/database/column_flags.h"
#include "vm/harness/test_machine.h"
#include "vm/values/symbol.h"

namespace tarv::builtins {
namespace {

// Runs both flag functions over the same column types: a single column gets its type's symbol flag
// with DD_NAME added, and an array column gets ARRAY as well.
TEST(ColumnFlags, FollowTheColumnType) {
    const test::TestMachine vm;
    // The last two types have no symbol type and give 0, which leaves column_symbol_flags with
    // DD_NAME alone.
    const std::pair<ColumnType, uint32_t> cases[] = {
        {QDM_CHAR, sym::LONG},         {QDM_SHORT, sym::LONG},           {QDM_DATE, sym::LONG},
        {QDM_BSET, sym::LONG},         {QDM_FLOAT, sym::DOUBLE},         {QDM_DOUBLE, sym::DOUBLE},
        {QDM_STRING, sym::STRING},     {QDM_RAW, sym::STRING},           {QDM_BLOB, sym::STRING},
        {QDM_COMBINED, sym::COMBINED}, {static_cast<ColumnType>(16), 0}, {QDM_NO_TYPE, 0},
    };
    for (const auto& [type, flags] : cases) {
        EXPECT_EQ(sql_type_symbol_flags(type), flags) << int(type);
        EXPECT_EQ(column_symbol_flags(type, 0, true), flags | sym::DD_NAME) << int(type);
    }
    // QDM_LONG is checked only here, in the array case.
    EXPECT_EQ(column_symbol_flags(QDM_LONG, kColumnArray, false), sym::LONG | sym::ARRAY | sym::DD_NAME);
}

}  // namespace
}  // namespace tarv::builtins
