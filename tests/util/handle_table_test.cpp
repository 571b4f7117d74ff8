/*
 * Checks that handles are given out per owner, found, invalidated and used again.
 */
#include "util/handle_table.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(HandleTable, ReleasingAnOwnerEndsItsHandlesOnly) {
    HandleTable table;
    int objects[3];
    const int32_t first = *table.add(&objects[0], 5);
    const int32_t second = *table.add(&objects[1], 6);
    EXPECT_EQ(first, 0x7ffffffe);
    EXPECT_TRUE(table.invalidate(first));
    EXPECT_EQ(table.find(first), HandleTable::released_object());

    // Owner 5 loses even its invalidated handle, whose number the next add gets again; the handle
    // of owner 6 outlives both this and the release of owner 0.
    table.release(5);
    table.release(0);
    EXPECT_EQ(table.find(second), &objects[1]);
    for (const int32_t unknown : {first, second - 1, INT32_MAX, 0, -1}) EXPECT_FALSE(table.remove(unknown)) << unknown;
    EXPECT_EQ(table.add(&objects[2], 7), first);
}

}  // namespace
}  // namespace tarv
