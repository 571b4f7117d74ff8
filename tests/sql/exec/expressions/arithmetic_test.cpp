/*
 * Evaluates add, subtract, multiply, divide and modulo nodes over constants and columns of an
 * input row, and checks their result types, values, errors and NULL handling. The table-driven
 * tests build a node from an operator and two operand factories, evaluate it on an InputRow and
 * compare the result or the SQLSTATE. The remaining tests ask a node about itself without needing
 * a result: its descriptor, equality, cost, cloning and what it becomes when some columns are
 * nullified. The last test expects the process to die, so its statements run in a child process.
 */
#include "sql/exec/expressions/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "expression_fixture.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/row_source.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

enum class Op { kAdd, kSubtract, kMultiply, kDivide, kModulo };

// The new node takes ownership of both operands. The switch has no default, so a compiler that
// warns about unhandled enumerators points here when an operator is added; the return after it
// covers values outside the enumeration.
SQLValueExprPtr make(Op op, SQLValueExprPtr left, SQLValueExprPtr right) {
    switch (op) {
        case Op::kAdd: return std::make_unique<SQLRSSCAdd>(std::move(left), std::move(right));
        case Op::kSubtract: return std::make_unique<SQLRSSCSubtract>(std::move(left), std::move(right));
        case Op::kMultiply: return std::make_unique<SQLRSSCMultiply>(std::move(left), std::move(right));
        case Op::kDivide: return std::make_unique<SQLRSSCDivide>(std::move(left), std::move(right));
        case Op::kModulo: return std::make_unique<SQLRSSCModulo>(std::move(left), std::move(right));
    }
    return nullptr;
}

// An interval operand is an integer constant read under the interval type, so the whole 32-bit
// range can be given, up to the limits that the overflow cases need.
SQLValueExprPtr interval_days(int32_t days) {
    return std::make_unique<SQLRSSCReinterpretCast>(integer(days), QUARL_INTERVAL_DAYS);
}

// Starts from a real, because an integer constant could not reach the 64-bit limits. The smallest
// one, -9223372036854775808.0, is a power of two and so exact as a double.
SQLValueExprPtr interval_seconds(double seconds) {
    return std::make_unique<SQLRSSCReinterpretCast>(real(seconds), QUARL_INTERVAL_SECONDS);
}

// Timestamps and seconds are read through the 64-bit accessor, everything else as an INTEGER that
// is then widened. It is meant for whole-number results only; a REAL has no place here.
int64_t number_of(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return value.GetTimestamp();
        default: return value.GetInteger();
    }
}

// Covers results that still fit, some of them exactly at the limit: -65536 * 32768 is the smallest
// 32-bit integer. The remainder takes the sign of the left operand, so -7 modulo 2 is -1 and 7
// modulo -2 is 1. The smallest integer modulo -1 must give 0, although the quotient behind it
// would not fit in 32 bits.
TEST(Arithmetic, IntegerAndIntervalArithmeticKeepsItsTypes) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The operands are functions, not nodes: a node is move-only and is given up to its parent,
    // which a constant table could not do. Each call makes a fresh one.
    struct Case {
        Op op;
        std::function<SQLValueExprPtr()> left, right;
        int32_t type;
        int64_t value;
    };
    // Intervals are cut towards zero, not rounded or floored: 2.5 * 3 days is 7.5 and gives 7, 3
    // days * -2.5 gives -7, -7 days / 2 gives -3, and 9 seconds / 2.0 gives 4.
    const Case cases[] = {
        {Op::kModulo, [] { return integer(-7); }, [] { return integer(2); }, QUARL_INTEGER, -1},
        {Op::kModulo, [] { return integer(7); }, [] { return integer(-2); }, QUARL_INTEGER, 1},
        {Op::kAdd, [] { return integer(kMax - 1); }, [] { return integer(1); }, QUARL_INTEGER, kMax},
        {Op::kMultiply, [] { return integer(-65536); }, [] { return integer(32768); }, QUARL_INTEGER, kMin},
        {Op::kModulo, [] { return integer(kMin); }, [] { return integer(-1); }, QUARL_INTEGER, 0},
        {Op::kSubtract, [] { return date(738000); }, [] { return date(737990); }, QUARL_INTERVAL_DAYS, 10},
        {Op::kAdd, [] { return date(738000); }, [] { return interval_days(5); }, QUARL_DATE, 738005},
        {Op::kAdd, [] { return interval_days(5); }, [] { return date(738000); }, QUARL_DATE, 738005},
        {Op::kSubtract, [] { return date(738000); }, [] { return interval_days(5); }, QUARL_DATE, 737995},
        {Op::kSubtract, [] { return timestamp(100); }, [] { return timestamp(250); }, QUARL_INTERVAL_SECONDS, -150},
        {Op::kAdd, [] { return timestamp(100); }, [] { return interval_seconds(20); }, QUARL_TIMESTAMP, 120},
        {Op::kAdd, [] { return interval_seconds(20); }, [] { return timestamp(100); }, QUARL_TIMESTAMP, 120},
        {Op::kMultiply, [] { return integer(3); }, [] { return interval_days(7); }, QUARL_INTERVAL_DAYS, 21},
        {Op::kMultiply, [] { return interval_seconds(7); }, [] { return integer(-3); }, QUARL_INTERVAL_SECONDS, -21},
        {Op::kMultiply, [] { return real(2.5); }, [] { return interval_days(3); }, QUARL_INTERVAL_DAYS, 7},
        {Op::kMultiply, [] { return interval_days(3); }, [] { return real(-2.5); }, QUARL_INTERVAL_DAYS, -7},
        {Op::kDivide, [] { return interval_days(-7); }, [] { return integer(2); }, QUARL_INTERVAL_DAYS, -3},
        {Op::kDivide, [] { return interval_days(10); }, [] { return real(4.0); }, QUARL_INTERVAL_DAYS, 2},
        {Op::kDivide, [] { return interval_seconds(9); }, [] { return real(2.0); }, QUARL_INTERVAL_SECONDS, 4},
    };
    // The loop variable must be a reference into the array, as the case number in the messages is
    // its distance from the first element.
    for (const Case& c : cases) {
        InputRow row(0);
        SQLValueExprPtr expression = make(c.op, c.left(), c.right());
        const SQLValueStore& result = row.evaluate(*expression);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Checked apart from the value, because number_of() picks its accessor by the type found:
        // 5 days and the integer 5 would compare equal.
        EXPECT_EQ(result.GetType(), c.type);
        EXPECT_FALSE(result.IsNull());
        EXPECT_EQ(number_of(result), c.value);
    }
}

TEST(Arithmetic, IntegersAndRealsGiveRealsAndDivisionIsReal) {
    struct Case {
        Op op;
        std::function<SQLValueExprPtr()> left, right;
        double value;
    };
    // One REAL operand on either side is enough for a REAL result, so 2147483647.0 + 1 gives
    // 2147483648.0 where two integers would raise an error. Division gives a REAL even for two
    // integers: 7 / 2 is 3.5.
    const Case cases[] = {
        {Op::kDivide, [] { return integer(7); }, [] { return integer(2); }, 3.5},
        {Op::kDivide, [] { return integer(-1); }, [] { return integer(3); }, -1.0 / 3},
        {Op::kAdd, [] { return integer(1); }, [] { return real(0.5); }, 1.5},
        {Op::kAdd, [] { return real(0.5); }, [] { return integer(1); }, 1.5},
        {Op::kSubtract, [] { return integer(1); }, [] { return real(0.25); }, 0.75},
        {Op::kMultiply, [] { return real(1.5); }, [] { return integer(4); }, 6.0},
        {Op::kAdd, [] { return real(2147483647.0); }, [] { return integer(1); }, 2147483648.0},
        {Op::kDivide, [] { return real(1.0); }, [] { return real(4.0); }, 0.25},
    };
    for (const Case& c : cases) {
        InputRow row(0);
        SQLValueExprPtr expression = make(c.op, c.left(), c.right());
        const SQLValueStore& result = row.evaluate(*expression);
        // Ends the test on a wrong type, since the value is then read as a REAL.
        ASSERT_EQ(result.GetType(), QUARL_REAL);
        EXPECT_DOUBLE_EQ(result.GetReal(), c.value);
    }
}

// Three states are told apart: "22012" for a divisor of zero, -0.0 included, "22008" for an
// interval scaled by a real to something it cannot hold, and "22003" for whole-number arithmetic
// that overflows.
TEST(Arithmetic, ZeroDivisorsAndUnrepresentableValuesRaise) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        Op op;
        std::function<SQLValueExprPtr()> left, right;
        const char* state;
    };
    // 1e10 days exceed 32 bits, and one day divided by 1e-300 is 1e300. NaN is a case of its own
    // because it compares false with both limits, so a check that only asks for too small or too
    // large would let it pass. Among the integers, 65536 * 65536 is 2 to the power of 32, and 0
    // minus the smallest integer is one more than the largest.
    const Case cases[] = {
        {Op::kDivide, [] { return integer(5); }, [] { return integer(0); }, "22012"},
        {Op::kDivide, [] { return integer(5); }, [] { return real(0.0); }, "22012"},
        {Op::kDivide, [] { return integer(5); }, [] { return real(-0.0); }, "22012"},
        {Op::kModulo, [] { return integer(5); }, [] { return integer(0); }, "22012"},
        {Op::kDivide, [] { return interval_days(5); }, [] { return integer(0); }, "22012"},
        {Op::kMultiply, [] { return real(1e10); }, [] { return interval_days(1); }, "22008"},
        {Op::kDivide, [] { return interval_days(1); }, [] { return real(1e-300); }, "22008"},
        {Op::kMultiply, [] { return interval_seconds(1); }, [] { return real(1e300); }, "22008"},
        {Op::kMultiply, [] { return interval_seconds(1); }, [] { return real(std::nan("")); }, "22008"},
        // Outside 32 bits for INTEGER and INTERVAL DAYS, and 64 for the seconds, as the database answers.
        {Op::kAdd, [] { return integer(kMax); }, [] { return integer(1); }, "22003"},
        {Op::kSubtract, [] { return integer(kMin); }, [] { return integer(1); }, "22003"},
        {Op::kMultiply, [] { return integer(65536); }, [] { return integer(65536); }, "22003"},
        {Op::kSubtract, [] { return integer(0); }, [] { return integer(kMin); }, "22003"},
        {Op::kAdd, [] { return interval_days(kMax); }, [] { return interval_days(1); }, "22003"},
        {Op::kAdd, [] { return date(kMax); }, [] { return interval_days(1); }, "22003"},
        {Op::kDivide, [] { return interval_days(kMin); }, [] { return integer(-1); }, "22003"},
        {Op::kMultiply, [] { return integer(2); }, [] { return interval_days(kMin); }, "22003"},
        {Op::kDivide, [] { return interval_seconds(-9223372036854775808.0); }, [] { return integer(-1); }, "22003"},
        {Op::kAdd, [] { return timestamp(std::numeric_limits<int64_t>::max()); }, [] { return interval_seconds(1); },
         "22003"},
        {Op::kSubtract, [] { return timestamp(std::numeric_limits<int64_t>::min()); }, [] { return timestamp(1); },
         "22003"},
    };
    for (const Case& c : cases) {
        InputRow row(0);
        SQLValueExprPtr expression = make(c.op, c.left(), c.right());
        EXPECT_EQ(state_of(row, *expression), c.state) << "case " << (&c - cases);
    }
    InputRow row(0);
    // The table above compares only the SQLSTATE; this also pins the exception class, the native
    // error and the message. An exception of another class is not caught here and fails the test.
    SQLRSSCDivide divide(integer(5), integer(0));
    try {
        row.evaluate(divide);
        FAIL();
    } catch (const SQLExDEDivisionByZero& failure) {
        EXPECT_EQ(failure.GetNativeError(), 306);
        EXPECT_EQ(failure.GetMessage(), "SQL: Division by zero");
    }
}

// A NULL operand on either side makes the result NULL. The order matters too: the left operand is
// evaluated first, and when it is NULL an error in the right one never shows.
TEST(Arithmetic, NullLeftOperandLeavesTheRightOneUnevaluated) {
    InputRow row(1);
    row[0].SetInteger(1);
    row[0].SetNull();
    // The right operand would divide by zero if it were evaluated.
    SQLRSSCAdd sum(row.column(0), std::make_unique<SQLRSSCDivide>(integer(1), integer(0)));
    EXPECT_TRUE(row.evaluate(sum).IsNullValue());

    SQLRSSCMultiply product(integer(2), row.column(0));
    EXPECT_TRUE(row.evaluate(product).IsNullValue());
    // The same node gave NULL a moment ago; the new column value must give 2 * 21, so no NULL may
    // stick from the earlier evaluation.
    row[0].SetInteger(21);
    EXPECT_EQ(row.evaluate(product).GetInteger(), 42);
}

TEST(Arithmetic, DescriptorsFollowTheLeftTypeAndOrTheNullability) {
    auto column = [](int32_t type, int8_t nullable) {
        return std::make_unique<SQLRSSCColumnRef>(0, 0, ColumnDescriptor("", type, nullable));
    };
    // The descriptor has to announce the type that evaluation later delivers: REAL for a mixed
    // pair in either order and for any division, and an interval for the difference of two dates
    // or two timestamps.
    EXPECT_EQ(SQLRSSCAdd(integer(1), real(1)).GetColumnDescriptor().type, QUARL_REAL);
    EXPECT_EQ(SQLRSSCAdd(real(1), integer(1)).GetColumnDescriptor().type, QUARL_REAL);
    EXPECT_EQ(SQLRSSCSubtract(date(1), date(1)).GetColumnDescriptor().type, QUARL_INTERVAL_DAYS);
    EXPECT_EQ(SQLRSSCSubtract(date(9), interval_days(1)).GetColumnDescriptor().type, QUARL_DATE);
    EXPECT_EQ(SQLRSSCSubtract(timestamp(1), timestamp(1)).GetColumnDescriptor().type, QUARL_INTERVAL_SECONDS);
    EXPECT_EQ(SQLRSSCDivide(integer(1), integer(1)).GetColumnDescriptor().type, QUARL_REAL);
    EXPECT_EQ(SQLRSSCModulo(integer(1), integer(1)).GetColumnDescriptor().type, QUARL_INTEGER);

    // One nullable operand is enough to make the result nullable, and an operand that may be
    // nullable passes that doubt on. Only two operands that are not nullable give a result that is
    // not.
    EXPECT_EQ(SQLRSSCAdd(column(QUARL_INTEGER, kColumnNullable), column(QUARL_INTEGER, kColumnNotNullable))
                  .GetColumnDescriptor()
                  .nullable,
              kColumnNullable);
    EXPECT_EQ(SQLRSSCAdd(integer(1), integer(2)).GetColumnDescriptor().nullable, kColumnNotNullable);
    EXPECT_EQ(SQLRSSCAdd(integer(1), column(QUARL_INTEGER, kColumnMaybeNullable)).GetColumnDescriptor().nullable,
              kColumnMaybeNullable);
}

// Two nodes are equal when they have the same class and equal operands in the same places, so a +
// b differs from b + a although the sums agree. The sum and the difference are compared in both
// directions, because each class brings its own side of the check.
TEST(Arithmetic, EqualityKeepsTheOperandOrderAndTheClass) {
    InputRow row(2);
    SQLRSSCAdd a_plus_b(row.column(0), row.column(1));
    SQLRSSCAdd same(row.column(0), row.column(1));
    SQLRSSCAdd b_plus_a(row.column(1), row.column(0));
    SQLRSSCSubtract a_minus_b(row.column(0), row.column(1));
    EXPECT_TRUE(a_plus_b.Equals(same));
    EXPECT_FALSE(a_plus_b.Equals(b_plus_a));
    EXPECT_FALSE(a_plus_b.Equals(a_minus_b));
    EXPECT_FALSE(a_minus_b.Equals(a_plus_b));
}

TEST(Arithmetic, CloneEvaluatesApartFromItsOriginal) {
    InputRow row(1);
    row[0].SetInteger(4);
    SQLRSSCMultiply original(row.column(0), integer(10));
    EXPECT_EQ(row.evaluate(original).GetInteger(), 40);
    SQLValueExprPtr copy = original.Clone(nullptr);
    row[0].SetInteger(5);
    EXPECT_EQ(row.evaluate(*copy).GetInteger(), 50);
    // The copy was evaluated after the column changed from 4 to 5, and the original was not. Its
    // store still holds 4 * 10, which shows that the two do not share one.
    EXPECT_EQ(original.GetValueStore(row.context())->GetInteger(), 40);
    EXPECT_TRUE(original.Equals(*copy));

    // Both start at -1, so a GetCost that added to its arguments or left them untouched would be
    // noticed.
    double major = -1, minor = -1;
    original.GetCost(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 3);
}

// Row sources are numbered as they are made, so the smaller number tells which operand was copied
// first. Copying both within one argument list would leave that order to the compiler.
TEST(Arithmetic, CloneCopiesTheLeftOperandFirst) {
    auto subquery = [] {
        auto rows = memory_table({ColumnDescriptor("b", QUARL_INTEGER, kColumnNotNullable)}, {{sql_integer(1)}});
        return std::make_unique<SQLRSSCScalarSubquery>(std::move(rows));
    };
    // The two arguments may be made in either order, so the numbers in the original prove nothing;
    // only those in the copy are compared.
    SQLRSSCSubtract original(subquery(), subquery());
    SQLValueExprPtr copy = original.Clone(nullptr);
    const auto& difference = static_cast<const SQLRSSCSubtract&>(*copy);
    const auto& left = static_cast<const SQLRSSCScalarSubquery&>(difference.GetLeft());
    const auto& right = static_cast<const SQLRSSCScalarSubquery&>(difference.GetRight());
    EXPECT_LT(left.Subquery().GetNumber(), right.Subquery().GetNumber());
}

// Asks what a node becomes when certain columns are set to NULL, as a static question that
// evaluates nothing. A certain NULL on either side outweighs everything, then a possible NULL, and
// only two operands that are never NULL give a result that is never NULL.
TEST(Arithmetic, ANullifiedLeftOperandDecidesAndTheRightOneJoinsOtherwise) {
    auto column = [](int32_t number) {
        return std::make_unique<SQLRSSCColumnRef>(0, number, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    };
    auto nullified = [&] { return column(0); };
    auto maybe = [&] { return column(1); };
    auto never = [] { return integer(3); };
    // The range names column 0 alone; column 1 is nullable but lies outside, so it can be NULL
    // without having to be.
    const SQLColumnRanges ranges{{0, 0}};
    for (const Op op : {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide, Op::kModulo}) {
        EXPECT_EQ(make(op, nullified(), never())->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
        EXPECT_EQ(make(op, never(), nullified())->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
        EXPECT_EQ(make(op, maybe(), nullified())->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
        EXPECT_EQ(make(op, never(), integer(2))->GetNullifiedBehaviour(0, ranges), kNeverNull);
        EXPECT_EQ(make(op, maybe(), never())->GetNullifiedBehaviour(0, ranges), kMaybeNull);
        EXPECT_EQ(make(op, never(), maybe())->GetNullifiedBehaviour(0, ranges), kMaybeNull);
    }
}

// The node can be built with such an operand; asking for its descriptor is what stops the process.
// The expected text names the concrete class, so an implementation shared by several classes must
// still report which one it serves.
TEST(ArithmeticDeathTest, ALeftTypeWithoutAResultTypeStopsTheEngineNamingTheClass) {
    EXPECT_DEATH(SQLRSSCAdd(text("a"), integer(1)).GetColumnDescriptor(),
                 "Unexpected type 'STRING' in SQLRSSCAdd::GetColumnDescriptor");
    EXPECT_DEATH(SQLRSSCSubtract(text("a"), integer(1)).GetColumnDescriptor(),
                 "Unexpected type 'STRING' in SQLRSSCSubtract::GetColumnDescriptor");
    EXPECT_DEATH(SQLRSSCMultiply(date(1), integer(1)).GetColumnDescriptor(),
                 "Unexpected type 'DATE' in SQLRSSCMultiply::GetColumnDescriptor");
    EXPECT_DEATH(SQLRSSCMultiply(timestamp(1), integer(1)).GetColumnDescriptor(),
                 "Unexpected type 'TIMESTAMP' in SQLRSSCMultiply::GetColumnDescriptor");
}

}  // namespace
}  // namespace tarv::test
