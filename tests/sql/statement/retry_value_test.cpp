/*
 * Checks that sql_save_retry_value saves the array element at the given index as a plain string or
 * null, leaves the target untouched for an index outside the array, and copies a value that is not
 * an array unchanged.
 */
#include "sql/statement/retry_value.h"

#include <gtest/gtest.h>

#include "sql/base/value_types.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

TEST(RetryValue, AnArrayGivesTheTextOfTheLanguagesElementAndNothingOutsideIt) {
    SQLValueStore source;
    source.SetArray(3);
    source.GetElement(0).SetMLString("en_US", "house", 5);
    source.GetElement(1).SetMLString("nl   ", "huis", 4);
    source.GetElement(2).SetNull();

    SQLValueStore saved;
    sql_save_retry_value(source, 1, saved);
    EXPECT_EQ(saved.GetType(), QUARL_STRING);
    EXPECT_FALSE(saved.IsNullValue());
    EXPECT_EQ(saved.GetBytes(), "huis");

    sql_save_retry_value(source, 2, saved);
    EXPECT_TRUE(saved.IsNullValue());

    saved.SetString("kept");
    // The array has indexes 0 to 2, so these are the nearest numbers outside it.
    for (int32_t outside : {-1, 3}) {
        sql_save_retry_value(source, outside, saved);
        EXPECT_EQ(saved.GetBytes(), "kept");
    }

    SQLValueStore plain;
    plain.SetInteger(7);
    sql_save_retry_value(plain, 0, saved);
    EXPECT_EQ(saved.GetType(), QUARL_INTEGER);
    EXPECT_EQ(saved.GetInteger(), 7);
}

}  // namespace
}  // namespace tarv
