/*
 * Pins that a failure is a state of its own, so that a status or result with error 0 still tests
 * false, and that a result passes its state and number on through status().
 */
#include "db/common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace {

TEST(Result, AFailureCountsEvenWithoutANumber) {
    EXPECT_TRUE(DbStatus());
    for (const int32_t error : {0, 110, 1234}) {
        const DbStatus status = DbFailure{error};
        EXPECT_FALSE(status) << error;
        EXPECT_EQ(status.error(), error);
        const DbResult<std::string> result = DbFailure{error};
        EXPECT_FALSE(result) << error;
        EXPECT_FALSE(result.status()) << error;
        EXPECT_EQ(result.status().error(), error);
    }
    const DbResult<std::string> value = std::string("row");
    EXPECT_TRUE(value.status());
    EXPECT_EQ(*value, "row");
}

}  // namespace
}  // namespace tarv
