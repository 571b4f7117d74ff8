/*
 * Checks the constant nodes of a query plan: the type codes they offer, how they are cast, traced,
 * compared and copied, and the evaluable nodes they create. The tests build nodes directly, with
 * no table or scope around them. sql_cast works on the owning pointer, so a cast may keep the
 * node, put another in its place or wrap it, and a test has to look through the pointer again
 * afterwards. Refused casts are caught by raised_by and compared by state, message and line.
 */
#include "sql/plan/expressions/constants.h"

#include <cmath>
#include <string>

#include "plan_fixture.h"
#include "sql/exec/expressions/constants.h"
#include "sql/plan/expressions/reinterpret_cast.h"

namespace tarv::test {
namespace {

// The line is set after construction because the constructor takes the value alone; 0 stands for a
// node without a line of its own.
SQLVTSCValueExprPtr integer(int32_t value, int32_t line = 0) {
    auto constant = std::make_unique<SQLVTSCIntegerConst>(value);
    constant->lineNumber = line;
    return constant;
}

TEST(PlanConstants, OfferTheirTypeSets) {
    // Integer and real constants offer a set with several bits, since a cast may still settle
    // their type, while the interval constants offer one code although they hold a plain number
    // too.
    const std::pair<SQLVTSCValueExprPtr, uint32_t> cases[] = {
        {std::make_unique<SQLVTSCStringConst>("ab", 2), QUARL_STRING},
        {std::make_unique<SQLVTSCRawConst>("\x01", 1), QUARL_RAW},
        {integer(1), 0x79},
        {std::make_unique<SQLVTSCIntervalDaysConst>(1), QUARL_INTERVAL_DAYS},
        {std::make_unique<SQLVTSCIntervalSecondsConst>(1), QUARL_INTERVAL_SECONDS},
        {std::make_unique<SQLVTSCRealConst>(1.5), 0x7C},
        {std::make_unique<SQLVTSCDateConst>(1), QUARL_DATE},
        {std::make_unique<SQLVTSCTimestampConst>(1), QUARL_TIMESTAMP},
    };
    for (const auto& [constant, flags] : cases) {
        EXPECT_EQ(constant->GetTypeFlags().Get(), flags) << dump_of(*constant);
        EXPECT_TRUE(constant->IsConstant());
    }
}

TEST(PlanConstants, CastKeepsConvertsOrReinterpretsAsTheTypeAsks) {
    SQLVTSCValueExprPtr promoted = integer(3);
    // The bare pointer serves only to tell whether the cast kept the node. It must not be followed
    // after the next cast, which puts a new node into promoted.
    const SQLVTSCValueExpr* original = promoted.get();
    sql_cast(promoted, QUARL_REAL, 1);
    EXPECT_EQ(promoted.get(), original);

    // With 0 as the last argument the integer itself is turned into a real constant, 3 becoming
    // 3.000000; with 1 above it was left to serve as it is.
    sql_cast(promoted, QUARL_REAL, 0);
    EXPECT_EQ(dump_of(*promoted), "RealConst(3.000000)");

    for (uint32_t type : {QUARL_DATE, QUARL_TIMESTAMP, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_SECONDS}) {
        SQLVTSCValueExprPtr numbers[] = {integer(4), std::make_unique<SQLVTSCRealConst>(4.5)};
        for (SQLVTSCValueExprPtr& number : numbers) {
            sql_cast(number, type, 0);
            EXPECT_EQ(number->GetTypeFlags().Get(), type);
            // The cast to a reference throws when the node is of another class, so a constant that
            // was converted and not wrapped fails here.
            auto& reinterpretation = dynamic_cast<SQLVTSCReinterpretCast&>(*number);
            EXPECT_TRUE(reinterpretation.GetOperand().IsConstant());
            EXPECT_EQ(reinterpretation.lineNumber, 0);
        }
    }
    SQLVTSCValueExprPtr text = std::make_unique<SQLVTSCStringConst>("x", 1);
    sql_cast(text, QUARL_STRING, 0);
    EXPECT_TRUE(text->IsStringConst());
}

TEST(PlanConstants, ATypeConflictNamesTheConstantAndTheTypeAtItsLine) {
    struct Case {
        // A factory and not a node, because the table is const and a unique_ptr could not be moved
        // out of it into the pointer that sql_cast needs.
        std::function<SQLVTSCValueExprPtr()> make;
        uint32_t type;
        const char* state;
        const char* message;
    };
    const Case cases[] = {
        {[] { return std::make_unique<SQLVTSCStringConst>("x", 1); }, QUARL_ML_STRING, "42T16",
         "Type conflict on string constant. Type ML STRING expected"},
        {[] { return std::make_unique<SQLVTSCRawConst>("x", 1); }, QUARL_STRING, "42T24",
         "Type conflict on raw constant. Type STRING expected"},
        {[] { return integer(1); }, QUARL_STRING, "42T14", "Type conflict on integer constant. Type STRING expected"},
        {[] { return std::make_unique<SQLVTSCIntervalDaysConst>(1); }, QUARL_RAW, "42T14",
         "Type conflict on integer constant. Type RAW expected"},
        {[] { return std::make_unique<SQLVTSCRealConst>(1); }, QUARL_INTEGER, "42T15",
         "Type conflict on real constant. Type INTEGER expected"},
        {[] { return std::make_unique<SQLVTSCDateConst>(1); }, QUARL_TIMESTAMP, "42T17",
         "Type conflict on date constant. Type TIMESTAMP expected"},
        {[] { return std::make_unique<SQLVTSCTimestampConst>(1); }, QUARL_DATE, "42T25",
         "Type conflict on timestamp constant. Type DATE expected"},
    };
    for (const Case& c : cases) {
        SQLVTSCValueExprPtr constant = c.make();
        // Set before the cast, so that the error can only get its 4 from the constant.
        constant->lineNumber = 4;
        RaisedError error = raised_by([&] { sql_cast(constant, c.type, 1); });
        EXPECT_EQ(error.state, c.state);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 4);
    }
}

TEST(PlanConstants, DumpTheirValues) {
    std::string raw(6000, '\xAB');
    // A first byte unlike the rest shows that the dump starts at the beginning and writes two
    // digits even for a small byte.
    raw[0] = '\x01';
    EXPECT_EQ(dump_of(*integer(-7)), "IntegerConst(-7)");
    EXPECT_EQ(dump_of(SQLVTSCIntervalDaysConst(5)), "IntegerConst(5)");
    EXPECT_EQ(dump_of(SQLVTSCRealConst(1.5)), "RealConst(1.500000)");
    EXPECT_EQ(dump_of(SQLVTSCStringConst("it's", 4)), "StringConst(it's)");
    EXPECT_EQ(dump_of(SQLVTSCRawConst("\x01\xAB", 2)), "RawConst(01AB)");
    // One byte plus 4999 more make 5000 bytes, or 10000 digits, so the expected dump leaves out
    // the last 1000 of the 6000 bytes.
    std::string digits = "01";
    for (int i = 1; i < 5000; ++i) digits += "AB";
    EXPECT_EQ(dump_of(SQLVTSCRawConst(raw.data(), 6000)), "RawConst(" + digits + ")");
    EXPECT_EQ(dump_of(SQLVTSCDateConst(730000)), "DateConst(730000)");
    EXPECT_EQ(dump_of(SQLVTSCTimestampConst(int64_t{1} << 40)), "TimestampConst(1099511627776)");
    // With the trace off Dump must write nothing. The capture has to start before the call and
    // ends when its text is fetched.
    set_sql_trace(0);
    testing::internal::CaptureStderr();
    integer(1)->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PlanConstants, AStringKeepsItsLengthAndStopsCopyingAtANul) {
    SQLVTSCStringConst text("a\0b", 3);
    EXPECT_EQ(text.GetLength(), 3);
    // The view needs its explicit length, as it would otherwise end at the first NUL. The b is not
    // copied and its place reads as zero, yet the length stays 3.
    EXPECT_EQ(text.GetText(), std::string_view("a\0\0", 3));
    EXPECT_EQ(dump_of(text), "StringConst(a)");  // the trace writes the text, which ends at its NUL
    auto evaluable = text.CreateRS({});
    EXPECT_EQ(static_cast<SQLRSSCStringConst&>(*evaluable).GetValue().GetLength(), 3);
}

TEST(PlanConstants, EqualByFamilyAndValue) {
    SQLVTSCIntegerConst five(5);
    SQLVTSCIntervalDaysConst days(5);
    SQLVTSCRealConst real(5);
    SQLVTSCRealConst nan(std::nan(""));
    EXPECT_TRUE(sql_same_expression(five, days));
    EXPECT_TRUE(sql_same_expression(SQLVTSCIntervalSecondsConst(5), five));
    EXPECT_FALSE(sql_same_expression(five, real));
    // A NaN compares unequal to itself, so two NaN constants are never the same expression.
    EXPECT_FALSE(nan.Equals(SQLVTSCRealConst(std::nan(""))));
    EXPECT_TRUE(SQLVTSCRawConst("ab", 2).Equals(SQLVTSCRawConst("ab", 2)));
    EXPECT_FALSE(SQLVTSCRawConst("ab", 2).Equals(SQLVTSCStringConst("ab", 2)));
    // The third byte is the literal's own terminator, so both texts read ab and only the lengths 2
    // and 3 tell them apart.
    EXPECT_FALSE(SQLVTSCStringConst("ab", 2).Equals(SQLVTSCStringConst("ab", 3)));
    EXPECT_TRUE(SQLVTSCDateConst(9).Equals(SQLVTSCDateConst(9)));
    EXPECT_FALSE(SQLVTSCDateConst(9).Equals(SQLVTSCTimestampConst(9)));
}

TEST(PlanConstants, CloneAndCreateRSKeepTheValue) {
    SQLVTSCIntervalDaysConst days(5);
    days.lineNumber = 3;
    SQLVTSCValueExprPtr copy = days.Clone();
    // The copy offers the set of an integer constant, not the interval code of its source. It
    // still equals the source, because integers and intervals compare as one family.
    EXPECT_EQ(copy->GetTypeFlags().Get(), 0x79U);
    EXPECT_EQ(copy->lineNumber, 0);
    EXPECT_TRUE(copy->Equals(days));

    struct Case {
        SQLVTSCValueExprPtr constant;
        int32_t type;
    };
    Case cases[] = {{integer(7), QUARL_INTEGER},
                    {std::make_unique<SQLVTSCRealConst>(2.5), QUARL_REAL},
                    {std::make_unique<SQLVTSCDateConst>(12), QUARL_DATE},
                    {std::make_unique<SQLVTSCTimestampConst>(99), QUARL_TIMESTAMP},
                    {std::make_unique<SQLVTSCRawConst>("\0\1", 2), QUARL_RAW}};
    for (Case& c : cases) {
        auto evaluable = c.constant->CreateRS({});
        // The value is a reference into evaluable, which must therefore live until the checks are
        // done.
        const SQLValueStore& value = static_cast<SQLRSSCConstant&>(*evaluable).GetValue();
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_FALSE(value.IsNullValue());
        EXPECT_TRUE(c.constant->Clone()->Equals(*c.constant));
    }
}

}  // namespace
}  // namespace tarv::test
