/*
 * Checks that mir_sprintf takes its values in order and stops with a message at an indexed one.
 */
#include <gmock/gmock.h>

#include "builtins/builtin_machine.h"
#include "builtins/formatting/sprintf.h"

namespace tarv::test {
namespace {

TEST(NativeFormatting, TakesValuesInOrderAndRefusesIndices) {
    BuiltinMachine machine;
    const CurrentProcessScope root(*machine.machine.root);
    // The star takes 3 as the width of 7, giving two blanks before it.
    EXPECT_EQ(builtins::mir_sprintf("%*d %.1f %s", {3, 7, 0.25, "x"}), "  7 0.2 x") << "an exact tie to the even digit";
    EXPECT_EQ(builtins::mir_sprintf("a%1$d", {1}), "a");
    EXPECT_THAT(machine.messages, testing::ElementsAre(testing::StartsWith("Argument indexing not supported")));
}

}  // namespace
}  // namespace tarv::test
