/*
 * Checks the capacity, emptiness and ownership rules of the parse object stacks, and the
 * installing of a current stack. Counted objects report their destruction through a shared
 * counter, which shows who frees them and when.
 */
#include "sql/plan/parse/object_stack.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

struct Counted final : SQLVTObject {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(ObjectStack, HoldsAHundredObjectsAndRefusesTheNext) {
    int deaths = 0;
    {
        pSQLVTObjectDelStack stack;
        for (int i = 0; i < 100; ++i) stack.Push(std::make_unique<Counted>(&deaths));
        EXPECT_THROW(stack.Push(std::make_unique<Counted>(&deaths)), StackExOverflow);
        EXPECT_EQ(deaths, 1);  // the refused object is not lost
        EXPECT_EQ(stack.Count(), 100);
        // The popped object belongs to taken and dies at the end of this block, as do the 99 left
        // on the stack: 1 refused + 1 taken + 99 gives 101.
        std::unique_ptr<Counted> taken = stack.PopAs<Counted>();
        EXPECT_EQ(stack.Count(), 99);
    }
    EXPECT_EQ(deaths, 101);
}

TEST(ObjectStack, AnEmptyStackHasNoTop) {
    pSQLVTObjectStack stack;
    EXPECT_THROW(stack.Pop(), StackExUnderflow);
    EXPECT_THROW(stack.Top(), StackExUnderflow);
    SQLVTObject object;
    stack.Push(&object);
    EXPECT_EQ(stack.Top(), &object);
    EXPECT_EQ(stack.Pop(), &object);
}

TEST(ObjectStack, TheParseInstallsItsStack) {
    pSQLVTObjectDelStack stack;
    EXPECT_EQ(sql_set_current_object_stack(&stack), nullptr);
    EXPECT_EQ(sql_current_object_stack(), &stack);
    EXPECT_EQ(sql_set_current_object_stack(nullptr), &stack);
}

}  // namespace
}  // namespace tarv::test
