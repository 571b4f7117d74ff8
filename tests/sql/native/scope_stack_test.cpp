/*
 * Checks how a stack of column maps, one for each query level, resolves a column reference. Level
 * 0 means the map on top and -1 the one that encloses it. The stack is given plain pointers, so
 * each test declares its maps before the stack and keeps them alive throughout.
 */
#include "sql/native/scope_stack.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/native/column_refs.h"

namespace tarv {
namespace {

TEST(NativeScopeStack, LooksUpColumnsOfTheCurrentAndEnclosingLevels) {
    const auto a = std::make_shared<SQLRSNatIntConst>(1);
    const auto b = std::make_shared<SQLRSNatIntConst>(2);
    const auto c = std::make_shared<SQLRSNatIntConst>(3);
    const SQLNatColumnMap outer{a, b, c};
    const SQLNatColumnMap inner{c};
    SQLRSNatScopeStack stack;
    EXPECT_EQ(stack.TopIndex(), -1);
    stack.Push(&outer);
    stack.Push(&inner);
    EXPECT_EQ(stack.TopIndex(), 1);
    // Level -1 from top index 1 reaches the outer map, whose column 2 is c. Level 0 stays in the
    // inner map, where c is column 0.
    EXPECT_EQ(stack.Lookup(-1, 2), c);
    EXPECT_EQ(stack.Lookup(0, 0), c);
    // Pop returns the map that becomes the top, not the one removed, and null once the stack is
    // empty.
    EXPECT_EQ(stack.Pop(), &outer);
    EXPECT_EQ(stack.TopIndex(), 0);
    EXPECT_EQ(stack.Lookup(0, 1), b);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_DEATH(stack.Lookup(0, 0), "no query level -1");
}

TEST(NativeScopeStack, AnEleventhLevelIsRefused) {
    const SQLNatColumnMap map;
    SQLRSNatScopeStack stack;
    for (int i = 0; i < SQLRSNatScopeStack::kLevels; ++i) stack.Push(&map);
    EXPECT_THROW(stack.Push(&map), SQLExUnsupported);
    // The refused push leaves the depth as it was.
    EXPECT_EQ(stack.TopIndex(), SQLRSNatScopeStack::kLevels - 1);
}

TEST(NativeScopeStack, RefusesASplitColumnWhereItHasNoNativeForm) {
    SQLRSNatTableNameAlias alias;
    const SQLNatDBSColumn parts[] = {{"s", "s_1", kNatColSplit | kNatColContinued}, {"s", "s_2", kNatColSplit}};
    const SQLNatColumnMap map{
        std::make_shared<SQLRSNatColRef>(&alias, "a", ColumnDescriptor("a", QUARL_INTEGER, 2)),
        std::make_shared<SQLRSNatSplitOrCompressedColRef>(&alias, parts, ColumnDescriptor("s", QUARL_STRING, 2))};
    SQLRSNatScopeStack stack;
    stack.Push(&map);
    const ColumnDescriptor descriptor("s", QUARL_STRING, 2);
    EXPECT_NO_THROW(stack.CheckNotSplitOrCompressed(SQLRSSCColumnRef(0, 0, descriptor), "LIKE"));
    EXPECT_THROW(stack.CheckNotSplitOrCompressed(SQLRSSCColumnRef(0, 1, descriptor), "LIKE"), SQLExUnsupported);
    // Only one level is pushed, so level -1 lies below the stack; the check accepts such a
    // reference instead of failing. An expression that is no column reference passes as well.
    EXPECT_NO_THROW(stack.CheckNotSplitOrCompressed(SQLRSSCColumnRef(-1, 1, descriptor), "LIKE"));
    EXPECT_NO_THROW(stack.CheckNotSplitOrCompressed(SQLRSSCStringConst("x"), "LIKE"));
}

}  // namespace
}  // namespace tarv
