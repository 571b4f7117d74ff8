/*
 * Checks the constant expressions and the reinterpreting cast: when two of them are equal, what
 * type, value and description they carry, and what they write to the trace. An InputRow binds and
 * evaluates an expression, and the test then reads type and value from the returned store. The
 * trace setting outlives a test, so the trace test sets it back to 0 after each capture that
 * needed it on.
 */
#include "sql/exec/expressions/constants.h"

#include <gtest/gtest.h>

#include <cmath>

#include "expression_fixture.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

TEST(Constants, EqualityNeedsTheSameClassAndTheSameValue) {
    EXPECT_FALSE(integer(1)->Equals(*real(1.0)));
    EXPECT_FALSE(real(1.0)->Equals(*integer(1)));
    EXPECT_TRUE(real(1.5)->Equals(*real(1.5)));
    // A NaN differs from itself, so real constants compare as floating-point numbers do, not by
    // their bits.
    EXPECT_FALSE(real(std::nan(""))->Equals(*real(std::nan(""))));
    EXPECT_TRUE(text("ab")->Equals(*text("ab")));
    EXPECT_FALSE(text("ab")->Equals(*text("ab ")));
    EXPECT_TRUE(date(5)->Equals(*date(5)));
    EXPECT_FALSE(date(5)->Equals(*integer(5)));
    EXPECT_TRUE(timestamp(1LL << 40)->Equals(*timestamp(1LL << 40)));
    EXPECT_FALSE(timestamp(1)->Equals(*timestamp(2)));
    SQLRSSCRawConst raw(std::string("\x01\x02", 2));
    EXPECT_TRUE(raw.Equals(*raw.Clone(nullptr)));
    EXPECT_FALSE(raw.Equals(SQLRSSCRawConst("\x01")));
    EXPECT_TRUE(text("")->Equals(*text("")));
}

TEST(Constants, HoldTheirValueAndDescribeIt) {
    InputRow row(0);
    SQLRSSCStringConst empty("");
    EXPECT_EQ(row.evaluate(empty).GetType(), QUARL_STRING);
    EXPECT_EQ(row.evaluate(empty).GetLength(), 0);
    EXPECT_EQ(empty.GetColumnDescriptor().length, 0);
    // The multibyte flag follows from the bytes of the constant, so the same class reports true
    // here and false for plain ASCII.
    EXPECT_TRUE(SQLRSSCStringConst("a\x9b\x01\x02\x03").GetColumnDescriptor().multibyte);
    EXPECT_FALSE(SQLRSSCStringConst("abc").GetColumnDescriptor().multibyte);
    SQLRSSCRawConst no_bytes("");
    EXPECT_EQ(row.evaluate(no_bytes).GetType(), QUARL_RAW);

    ColumnDescriptor described = SQLRSSCStringConst("abc").GetColumnDescriptor();
    EXPECT_EQ(described.type, QUARL_STRING);
    EXPECT_EQ(described.length, 3);
    EXPECT_EQ(described.nullable, kColumnNotNullable);
    EXPECT_EQ(described.length_kind, kLengthFixed);
    EXPECT_EQ(described.name, "");
    EXPECT_EQ(SQLRSSCTimestampConst(7).GetColumnDescriptor().type, QUARL_TIMESTAMP);
    EXPECT_EQ(SQLRSSCDateConst(7).GetNullifiedBehaviour(0, {{0, 9}}), kNeverNull);
    EXPECT_TRUE(SQLRSSCIntegerConst(7).IsIntegerConst());
    EXPECT_TRUE(SQLRSSCStringConst("").IsStringConst());
    // The answer goes by the class, not the value: 7 held as a real is no integer constant.
    EXPECT_FALSE(SQLRSSCRealConst(7).IsIntegerConst());
}

TEST(ReinterpretCast, GivesNumbersDateAndIntervalTypes) {
    struct Case {
        SQLValueExprPtr operand;
        int32_t type;
        int64_t value;
    };
    // Integers keep their number, and reals lose their fraction towards zero, so 12.9 gives 12 and
    // -12.9 gives -12. 2147483648 is one more than a signed 32-bit integer holds, which
    // INTERVAL_SECONDS accepts.
    Case cases[] = {
        {integer(3652059), QUARL_DATE, 3652059},
        {integer(-5), QUARL_DATE, -5},
        {real(12.9), QUARL_INTERVAL_DAYS, 12},
        {real(-12.9), QUARL_INTERVAL_DAYS, -12},
        {real(2147483648.0), QUARL_INTERVAL_SECONDS, 2147483648},
        {real(-3e15), QUARL_TIMESTAMP, -3000000000000000},
    };
    for (Case& c : cases) {
        InputRow row(0);
        SQLRSSCReinterpretCast cast(std::move(c.operand), c.type);
        const SQLValueStore& result = row.evaluate(cast);
        EXPECT_EQ(result.GetType(), c.type);
        // DATE and INTERVAL_DAYS are read through the integer accessor, the other two types
        // through the timestamp one, which returns wider values.
        EXPECT_EQ(c.type == QUARL_DATE || c.type == QUARL_INTERVAL_DAYS ? result.GetInteger() : result.GetTimestamp(),
                  c.value);
    }
}

TEST(ReinterpretCast, RaisesOnNumbersItsTypeCannotHold) {
    struct Case {
        SQLValueExprPtr operand;
        int32_t type;
    };
    // 3652060 is one above the largest date accepted in the test before, 2147483648 does not fit a
    // signed 32-bit integer, 1e19 exceeds the signed 64-bit maximum of about 9.22e18, and NaN has
    // no integer value at all.
    Case cases[] = {
        {integer(3652060), QUARL_DATE},
        {real(2147483648.0), QUARL_INTERVAL_DAYS},
        {real(1e19), QUARL_INTERVAL_SECONDS},
        {real(std::nan("")), QUARL_TIMESTAMP},
    };
    for (Case& c : cases) {
        InputRow row(0);
        SQLRSSCReinterpretCast cast(std::move(c.operand), c.type);
        EXPECT_EQ(state_of(row, cast), "22008");
    }
}

TEST(ReinterpretCast, NullKeepsTheTypeAndColumnsInsideAreReplaced) {
    InputRow row(1);
    row[0].SetInteger(4);
    SQLRSSCReinterpretCast cast(row.column(0), QUARL_DATE);
    EXPECT_EQ(row.evaluate(cast).GetType(), QUARL_DATE);
    // The context holds the row's values by address, so the next evaluation sees this null.
    row[0].SetNull();
    const SQLValueStore& result = row.evaluate(cast);
    EXPECT_TRUE(result.IsNullValue());
    EXPECT_EQ(result.GetType(), QUARL_DATE);

    EXPECT_TRUE(cast.Equals(*cast.Clone(nullptr)));
    EXPECT_FALSE(cast.Equals(SQLRSSCReinterpretCast(row.column(0), QUARL_INTERVAL_DAYS)));

    SQLIntegerParameter parameter;
    parameter.GetValueStore().SetInteger(9);
    // Null says that the cast itself stays in place; only the operand inside it is exchanged.
    // Column 0 of the row is still null, so the 9 read below can come only from the parameter.
    EXPECT_EQ(cast.CRefs2ParameterRefs(0, {0}, {&parameter}), nullptr);
    EXPECT_TRUE(cast.GetOperand().IsParameterRef());
    EXPECT_EQ(row.evaluate(cast).GetInteger(), 9);
}

TEST(ConstantPrint, WritesOnlyWhileTheTraceIsOn) {
    SQLRSSCIntegerConst seven(7);
    set_sql_trace(0);
    testing::internal::CaptureStderr();
    seven.Print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    seven.Print();
    SQLRSSCReinterpretCast(integer(1), QUARL_INTERVAL_DAYS).Print();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(written, "IntegerConst(Int:7)ReinterpretCast(IntegerConst(Int:1), castType=QUARL_INTERVAL_DAYS)");

    const std::pair<SQLValueExprPtr, const char*> kWords[] = {
        {text("a"), "StringConst("},       {std::make_unique<SQLRSSCRawConst>("a"), "RawConst("},
        {real(1.5), "RealConst("},         {date(5), "DateConst("},
        {timestamp(7), "TimestampConst("},
    };
    for (const auto& [constant, word] : kWords) {
        set_sql_trace(0x4);
        testing::internal::CaptureStderr();
        constant->Print();
        const std::string printed = testing::internal::GetCapturedStderr();
        set_sql_trace(0);
        // Searching backwards from position 0 can match only there, so this tests how the text
        // begins.
        EXPECT_EQ(printed.rfind(word, 0), 0u) << printed;
        EXPECT_TRUE(printed.ends_with(")")) << printed;
    }
}

}  // namespace
}  // namespace tarv::test
