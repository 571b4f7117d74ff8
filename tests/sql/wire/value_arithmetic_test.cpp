/*
 * Adds pairs of typed SQL values and compares the sum's type and number, or the error raised, with
 * tables. Stores built by value() go through sql_value_store_add, which writes into its first
 * argument; that argument is a fresh store, one with an earlier value, or one of the operands. The
 * checked divide, multiply and subtract functions are tried at their limits as well, and operand
 * types that have no sum must end the process.
 */
#include "sql/wire/value_arithmetic.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

// The 32-bit types narrow number, so a row must keep it within int32_t. real counts for QUARL_REAL
// alone, and a type without a case becomes an interval of seconds.
SQLValueStore value(int32_t type, int64_t number, double real = 0) {
    SQLValueStore store;
    switch (type) {
        case QUARL_INTEGER: store.SetInteger(static_cast<int32_t>(number)); break;
        case QUARL_REAL: store.SetReal(real); break;
        case QUARL_DATE: store.SetDate(static_cast<int32_t>(number)); break;
        case QUARL_INTERVAL_DAYS: store.SetIntervalDays(static_cast<int32_t>(number)); break;
        case QUARL_TIMESTAMP: store.SetTimestamp(number); break;
        default: store.SetIntervalSeconds(number); break;
    }
    return store;
}

TEST(ValueSums, TakeTheirTypeFromBothOperands) {
    struct Row {
        SQLValueStore left, right;
        int32_t type;
        int64_t number;
        double real;
    };
    const Row kTable[] = {
        {value(QUARL_INTEGER, 2), value(QUARL_REAL, 0, 0.5), QUARL_REAL, 0, 2.5},
        {value(QUARL_REAL, 0, 0.5), value(QUARL_INTEGER, 2), QUARL_REAL, 0, 2.5},
        {value(QUARL_INTERVAL_DAYS, 3), value(QUARL_DATE, 700000), QUARL_DATE, 700003, 0},
        {value(QUARL_DATE, 700000), value(QUARL_INTERVAL_DAYS, 3), QUARL_DATE, 700003, 0},
        {value(QUARL_INTERVAL_DAYS, 3), value(QUARL_INTERVAL_DAYS, -5), QUARL_INTERVAL_DAYS, -2, 0},
        {value(QUARL_TIMESTAMP, 100), value(QUARL_INTERVAL_SECONDS, -40), QUARL_TIMESTAMP, 60, 0},
        {value(QUARL_INTERVAL_SECONDS, 5), value(QUARL_TIMESTAMP, 1), QUARL_TIMESTAMP, 6, 0},
    };
    for (const Row& row : kTable) {
        SQLValueStore result;
        // A text with a buffer is there first, so the zero allocation below proves that the sum
        // releases it.
        result.SetString("previous");
        sql_value_store_add(result, row.left, row.right);
        ASSERT_EQ(result.GetType(), row.type);
        EXPECT_EQ(result.GetAllocated(), 0u);
        // Timestamps and second intervals need a 64-bit getter. Dates and day intervals are read
        // through GetInteger, as integers are.
        if (row.type == QUARL_REAL)
            EXPECT_EQ(result.GetReal(), row.real);
        else if (row.type == QUARL_TIMESTAMP || row.type == QUARL_INTERVAL_SECONDS)
            EXPECT_EQ(result.GetTimestamp(), row.number);
        else
            EXPECT_EQ(result.GetInteger(), row.number);
    }
}

TEST(ValueSums, OutsideTheirTypeAreNumericValuesOutOfRange) {
    // Each sum lies one step past a limit of its type, such as INT32_MAX + 1 for a date; wrapping
    // round would give a plausible number instead of an error.
    const std::pair<SQLValueStore, SQLValueStore> kTable[] = {
        {value(QUARL_INTEGER, INT32_MAX), value(QUARL_INTEGER, 1)},
        {value(QUARL_INTEGER, INT32_MIN), value(QUARL_INTEGER, -1)},
        {value(QUARL_DATE, INT32_MAX), value(QUARL_INTERVAL_DAYS, 1)},
        {value(QUARL_INTERVAL_DAYS, INT32_MIN), value(QUARL_INTERVAL_DAYS, -1)},
        {value(QUARL_INTERVAL_SECONDS, INT64_MAX), value(QUARL_INTERVAL_SECONDS, 1)},
        {value(QUARL_TIMESTAMP, INT64_MIN), value(QUARL_INTERVAL_SECONDS, -1)},
    };
    for (const auto& [left, right] : kTable) {
        SQLValueStore result = value(QUARL_INTEGER, 7);
        try {
            sql_value_store_add(result, left, right);
            ADD_FAILURE() << "no error for type " << left.GetType();
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "22003");
            EXPECT_EQ(error.GetMessage(), "Numeric value out of range");
        }
        EXPECT_EQ(result.GetInteger(), 7) << "the result is left as it was";
    }
    // The largest sums that fit.
    SQLValueStore result;
    sql_value_store_add(result, value(QUARL_INTEGER, INT32_MAX - 1), value(QUARL_INTEGER, 1));
    EXPECT_EQ(result.GetInteger(), INT32_MAX);
    sql_value_store_add(result, value(QUARL_INTERVAL_SECONDS, INT64_MIN + 1), value(QUARL_INTERVAL_SECONDS, -1));
    EXPECT_EQ(result.GetIntervalSeconds(), INT64_MIN);
    EXPECT_EQ(sql_checked_divide(INT32_MIN, 1), INT32_MIN);
    // The quotient 2147483648 is one above INT32_MAX. In the same way 2^62 * 2 is one above
    // INT64_MAX, and 0 - INT32_MIN is 2^31.
    EXPECT_THROW(sql_checked_divide(INT32_MIN, -1), SQLExDENumericValueOutOfRange);
    EXPECT_THROW(sql_checked_multiply(int64_t{1} << 62, int64_t{2}), SQLExDENumericValueOutOfRange);
    EXPECT_THROW(sql_checked_subtract(int32_t{0}, INT32_MIN), SQLExDENumericValueOutOfRange);
}

TEST(ValueSums, AccumulateInPlaceAndKeepTheAccumulatorOnNull) {
    SQLValueStore sum = value(QUARL_INTEGER, 5);
    // sum is both right operand and result, so its 5 must be read before the result is written.
    sql_value_store_add(sum, value(QUARL_INTEGER, 2), sum);
    EXPECT_EQ(sum.GetInteger(), 7);
    SQLValueStore null = value(QUARL_INTEGER, 1);
    null.SetNull();
    // A NULL operand only marks the result: its type and the 7 stay readable underneath.
    sql_value_store_add(sum, null, sum);
    EXPECT_TRUE(sum.IsNull());
    EXPECT_EQ(sum.GetType(), QUARL_INTEGER);
    EXPECT_EQ(sum.GetInteger(), 7);
}

TEST(ValueSumsDeathTest, StopForATypePairThatCannotOccur) {
    SQLValueStore result;
    SQLValueStore text;
    text.SetString("a");
    EXPECT_DEATH(sql_value_store_add(result, text, value(QUARL_INTEGER, 1)), "Unexpected type 2");
    EXPECT_DEATH(sql_value_store_add(result, value(QUARL_INTEGER, 1), value(QUARL_DATE, 1)), "Unexpected type 8");
}

}  // namespace
}  // namespace tarv
