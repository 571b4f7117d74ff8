/*
 * Checks that setting a switch answers its old value and that numbers past the table are refused;
 * switch 1 set by al_set_value_switch stays 0 for al_get_switch, so the two kinds are kept apart.
 */
#include "env/settings/switches.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(Switches, ASetterAnswersTheOldValue) {
    SwitchTable<false> plain;
    SwitchTable<true> values;
    EXPECT_EQ(plain.set(3, -7), 0);
    EXPECT_EQ(plain.set(3, 5), -7);
    EXPECT_EQ(values.set(3, -7), 0);
    // A SwitchTable<true> gives the stored -7 back as -1, while the plain table above keeps it as
    // it is.
    EXPECT_EQ(values.get(3), -1);
    EXPECT_EQ(values.set(3, 0x7FFFFFFF), -1);
    EXPECT_EQ(values.get(3), 0x7FFFFFFF);
    EXPECT_EQ(plain.get(4), 0);
}

TEST(Switches, ANumberOutsideTheTableIsNoSwitch) {
    SwitchTable<false> plain;
    const size_t last = SwitchTable<false>::kSize - 1;
    EXPECT_EQ(plain.set(last, 9), 0);
    EXPECT_EQ(plain.set(last + 1, 9), -1);
    EXPECT_EQ(plain.get(last + 1), -1);
    EXPECT_EQ(plain.get(last), 9);
    EXPECT_EQ(al_set_value_switch(1, -3), 0);
    EXPECT_EQ(al_get_value_switch(1), -1);
    EXPECT_EQ(al_get_switch(1), 0);
}

}  // namespace
}  // namespace tarv
