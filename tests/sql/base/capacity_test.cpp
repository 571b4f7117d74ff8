#include "sql/base/capacity.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(ByteBufferGrowth, GrowsFastWhileSmallAndByAThirdWhenLarge) {
    struct Row {
        int64_t capacity;
        int64_t needed;
        int64_t grown;
    };
    constexpr Row kTable[] = {
        {20, 3, 62}, {62, 1, 116}, {116, 1, 185}, {738, 1, 993}, {1000, 1, 1334}, {20, 100, 185},
    };
    for (const Row& row : kTable)
        EXPECT_EQ(sql_grow_capacity(row.capacity, row.needed), row.grown) << row.capacity << " + " << row.needed;
}

}  // namespace
}  // namespace tarv
