/*
 * Tests the scalar functions (casts, field extraction, case folding and time zone conversion) and
 * the rules they share for arguments, cost and nullability. A test builds a function over
 * constants or row columns, lets an InputRow evaluate it, and compares the resulting store or the
 * message and SQLSTATE of the exception. Some tests change the store mode, the trace setting or
 * the time zone, which outlive the test, and set them again before they end.
 */
#include <gtest/gtest.h>

#include "env/time/time_zone.h"
#include "expression_fixture.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "text/store_mode.h"
#include "util/calendar.h"

namespace tarv::test {
namespace {

// Builds a function of one argument: the data go to the constructor, and the argument is added
// afterwards. The concrete class is returned so that tests can reach its own methods. An unnamed
// result lives only until the end of the full expression, so a test that keeps a reference to the
// evaluated store must keep the function in a variable.
template <class Function, class... Data>
std::unique_ptr<Function> function(SQLValueExprPtr argument, Data... data) {
    auto made = std::make_unique<Function>(data...);
    made->AddArgument(std::move(argument));
    return made;
}

TEST(Cast, ConvertsStringsAndIntegers) {
    InputRow row(0);
    EXPECT_EQ(row.evaluate(*function<SQLRSSCCast>(text("  42  "), QUARL_INTEGER, 0, 0)).GetInteger(), 42);
    EXPECT_EQ(row.evaluate(*function<SQLRSSCCast>(text("-2147483648"), QUARL_INTEGER, 0, 0)).GetInteger(), -2147483648);
    EXPECT_EQ(row.evaluate(*function<SQLRSSCCast>(text("+7"), QUARL_INTEGER, 0, 0)).GetInteger(), 7);
    // Blanks around a number are skipped, but a blank inside it, a trailing letter, a lack of
    // digits or a value above 2147483647 is refused. The entry of 20 digits does not even fit 64
    // bits and must still end in the same error.
    for (const char* bad : {"42x", "", "  ", "2147483648", "99999999999999999999", "- 1", "1 2"}) {
        auto cast = function<SQLRSSCCast>(text(bad), QUARL_INTEGER, 0, 0);
        EXPECT_EQ(message_of(row, *cast), "cast() as integer: Invalid string or value out of range") << bad;
        EXPECT_EQ(state_of(row, *cast), "42I91");
    }
    // The last two numbers are the target's length and whether that length is fixed: 1 gives CHAR,
    // which pads with blanks, and 0 gives VARCHAR. Here two digits get three blanks to fill 5.
    auto padded = function<SQLRSSCCast>(integer(12), QUARL_STRING, 5, 1);
    EXPECT_EQ(row.evaluate(*padded).GetBytes(), "12   ");
    // Length 0 sets no limit here: all six characters come back.
    EXPECT_EQ(row.evaluate(*function<SQLRSSCCast>(integer(-12345), QUARL_STRING, 0, 0)).GetBytes(), "-12345");
    EXPECT_EQ(message_of(row, *function<SQLRSSCCast>(integer(12345), QUARL_STRING, 4, 0)),
              "cast(): Cast as VARCHAR(4) : target string too short");
    EXPECT_EQ(message_of(row, *function<SQLRSSCCast>(integer(12345), QUARL_STRING, 4, 1)),
              "cast(): Cast as CHAR(4) : target string too short");
    EXPECT_EQ(row.evaluate(*function<SQLRSSCCast>(text("ab"), QUARL_STRING, 4, 1)).GetBytes(), "ab  ");
    EXPECT_EQ(state_of(row, *function<SQLRSSCCast>(real(1.5), QUARL_STRING, 4, 1)), "42I91");
}

TEST(Cast, ConvertsBetweenDatesAndTimestamps) {
    InputRow row(0);
    const al_daynum day = al_date_to_days(2020, 2, 29);
    auto to_timestamp = function<SQLRSSCCast>(date(day), QUARL_TIMESTAMP, 0, 0);
    const SQLValueStore& time = row.evaluate(*to_timestamp);
    EXPECT_EQ(time.GetType(), QUARL_TIMESTAMP);
    // 2020-02-29 is 18321 days after 1970-01-01, so its midnight is 18321 * 86400 = 1582934400.
    // Adding 86399 below reaches 23:59:59, which still belongs to the same day.
    EXPECT_EQ(time.GetTimestamp(), int64_t{day - kUnixEpochDay} * kSecondsPerDay);
    EXPECT_EQ(
        row.evaluate(*function<SQLRSSCCast>(timestamp(time.GetTimestamp() + 86399), QUARL_DATE, 0, 0)).GetInteger(),
        day);
    EXPECT_EQ(message_of(row, *function<SQLRSSCCast>(date(al_date_to_days(1969, 12, 31)), QUARL_TIMESTAMP, 0, 0)),
              "cast(): Date '1969-12-31' is out of range in cast as timestamp");
    for (int64_t outside : {int64_t{-1}, int64_t{1} << 32}) {
        EXPECT_EQ(message_of(row, *function<SQLRSSCCast>(timestamp(outside), QUARL_DATE, 0, 0)),
                  "cast(): Timestamp is out of range in cast as date");
    }
}

TEST(Cast, EqualityAndDescriptorNameTheTarget) {
    auto varchar = function<SQLRSSCCast>(integer(1), QUARL_STRING, 5, 0);
    auto fixed = function<SQLRSSCCast>(integer(1), QUARL_STRING, 5, 1);
    EXPECT_FALSE(varchar->Equals(*fixed));
    EXPECT_TRUE(varchar->Equals(*varchar->Clone(nullptr)));
    EXPECT_EQ(varchar->GetColumnDescriptor().length_kind, kLengthVariable);
    EXPECT_EQ(fixed->GetColumnDescriptor().length_kind, kLengthFixed);
    EXPECT_EQ(fixed->GetColumnDescriptor().length, 5);
    EXPECT_EQ(sql_cast_type_text(QUARL_DATE, 0, 0), "DATE");
    SQLRSSCConvertTZ convert;
    // Another function class is unequal from either side, so neither Equals may assume that the
    // other object has its own class.
    EXPECT_FALSE(convert.Equals(*varchar));
    EXPECT_FALSE(varchar->Equals(convert));
}

TEST(Extract, ReadsTheUtcCalendar) {
    InputRow row(0);
    const al_daynum day = al_date_to_days(2021, 7, 14);
    const int64_t seconds = int64_t{day - kUnixEpochDay} * kSecondsPerDay + 13 * 3600 + 5 * 60 + 9;
    // The field number is the index, so the field constants have to run without gaps from
    // kFieldYear = 0 to kFieldSecond in this order. The time of day, 13:05:09, adds 47109 seconds
    // to midnight.
    const int32_t expected[] = {2021, 7, 14, 13, 5, 9};
    for (int32_t field = kFieldYear; field <= kFieldSecond; ++field) {
        EXPECT_EQ(row.evaluate(*function<SQLRSSCExtract>(timestamp(seconds), field)).GetInteger(), expected[field]);
        EXPECT_EQ(row.evaluate(*function<SQLRSSCExtract>(date(day), field)).GetInteger(),
                  field <= kFieldDay ? expected[field] : 0);
    }
    for (int64_t outside : {int64_t{-1}, int64_t{1} << 32}) {
        EXPECT_EQ(message_of(row, *function<SQLRSSCExtract>(timestamp(outside), kFieldYear)),
                  "extract(): Timestamp is out of range");
    }
    EXPECT_EQ(state_of(row, *function<SQLRSSCExtract>(date(0), kFieldYear)), "42I91");
    EXPECT_FALSE(function<SQLRSSCExtract>(date(1), kFieldYear)->Equals(*function<SQLRSSCExtract>(date(1), kFieldDay)));
}

TEST(Fold, KeepsTheLengthAndTheType) {
    InputRow row(1);
    auto upper = function<SQLRSSCFold>(text("abC d"), 1);
    const SQLValueStore& folded = row.evaluate(*upper);
    EXPECT_EQ(folded.GetBytes(), "ABC D");
    EXPECT_EQ(folded.GetType(), QUARL_STRING);
    EXPECT_EQ(row.evaluate(*function<SQLRSSCFold>(text("AbC"), 0)).GetBytes(), "abc");
    row[0].SetString("x");
    row[0].SetNull();
    EXPECT_TRUE(row.evaluate(*function<SQLRSSCFold>(row.column(0, QUARL_STRING), 1)).IsNullValue());
    // Only the bytes are folded; type and language are taken over from the argument.
    row[0].SetMLString("en_US", "house", 5);
    auto upper_ml = function<SQLRSSCFold>(row.column(0, QUARL_ML_STRING), 1);
    const SQLValueStore& ml = row.evaluate(*upper_ml);
    EXPECT_EQ(ml.GetType(), QUARL_ML_STRING);
    EXPECT_EQ(ml.GetLanguage(), "en_US");
    EXPECT_EQ(ml.GetBytes(), "HOUSE");
    EXPECT_FALSE(upper->Equals(*function<SQLRSSCFold>(text("abC d"), 0)));
    EXPECT_EQ(upper->GetFunctionName(), "UPPER");
    EXPECT_EQ(upper->GetFunctionId(), kFunctionUpper);
}

TEST(Fold, AFoldThatFailsIsNamedByItsFunctionAndLeavesTheResult) {
    const StoreMode previous = TSSset_mbstore_mode(StoreMode::kUtfT);
    InputRow row(1);
    for (const int32_t upper : {1, 0}) {
        auto fold = function<SQLRSSCFold>(row.column(0, QUARL_STRING), upper);
        // A first success leaves known bytes in the result, which the check after the failure
        // needs to show that nothing was overwritten.
        row[0].SetString("ok");
        EXPECT_EQ(row.evaluate(*fold).GetBytes(), upper ? "OK" : "ok");
        row[0].SetString(std::string("a\x9b", 2));  // a four-byte character cut after its lead byte
        try {
            row.evaluate(*fold);
            ADD_FAILURE() << "no failure";
        } catch (const SQLException& failure) {
            EXPECT_STREQ(failure.GetSQLState(), "22502");
            EXPECT_EQ(failure.GetNativeError(), 330);
            EXPECT_EQ(failure.GetMessage(), upper ? "UPPER() failed" : "LOWER() failed");
        }
        // GetValueStore hands out the store without evaluating again, so it still shows the bytes
        // of the first fold.
        EXPECT_EQ(fold->GetValueStore(row.context())->GetBytes(), upper ? "OK" : "ok") << "the result stays";
    }
    TSSset_mbstore_mode(previous);
}

TEST(Function, ReleasesItsArgumentsFromTheLastToTheFirst) {
    auto convert = std::make_unique<SQLRSSCConvertTZ>();
    std::vector<uint32_t> leaves;
    for (int n = 0; n < 3; ++n) {
        auto leaf = memory_table({sql_column("n", QUARL_INTEGER)}, {});
        // The number is taken before the move, after which leaf is empty.
        leaves.push_back(leaf->GetNumber());
        convert->AddArgument(std::make_unique<SQLRSSCScalarSubquery>(std::move(leaf)));
    }
    // The trace is on only around the release, so the captured text holds the destructor lines and
    // nothing from building the arguments.
    set_sql_trace(4);
    testing::internal::CaptureStderr();
    convert.reset();
    const std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    std::string expected;
    for (auto leaf = leaves.rbegin(); leaf != leaves.rend(); ++leaf) {
        expected += "[" + std::to_string(*leaf) + "]SQLRowSource destructor\n";
    }
    EXPECT_EQ(trace, expected);
}

TEST(Function, SharedRulesOfArgumentsCostsAndNullability) {
    SQLRSSCConvertTZ empty;
    // Starting from -1 shows that GetCost sets both values, even the one that is 0.
    double major = -1, minor = -1;
    empty.GetCost(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 10);
    EXPECT_EQ(empty.GetNullifiedBehaviour(0, {}), kNeverNull);
    SQLRSSCConvertTZ other;
    EXPECT_TRUE(empty.Equals(other));
    other.AddArgument(integer(1));
    EXPECT_FALSE(empty.Equals(other));

    auto column = [](int32_t number) {
        return std::make_unique<SQLRSSCColumnRef>(0, number, ColumnDescriptor("", QUARL_STRING, kColumnNullable));
    };
    SQLRSSCConvertTZ three;
    three.AddArgument(timestamp(0));
    three.AddArgument(column(1));
    three.AddArgument(column(2));
    // The range covers column 2, and one null argument makes the result null. The range of column
    // 5 touches no argument, but the columns are nullable on their own, so the answer there stays
    // open.
    EXPECT_EQ(three.GetNullifiedBehaviour(0, {{2, 2}}), kCertainlyNull);
    EXPECT_EQ(three.GetNullifiedBehaviour(0, {{5, 5}}), kMaybeNull);
    SQLIntegerParameter parameter;
    // Column number 2 sits at argument index 2; it is exchanged in place, so the count stays 3.
    three.CRefs2ParameterRefs(0, {2}, {&parameter});
    EXPECT_TRUE(three.GetArgument(2)->IsParameterRef());
    EXPECT_EQ(three.NumArguments(), 3);
}

// Starts each test in a known zone, GMT, and sets the zone again afterwards. The tests compare
// with GMT to see that an evaluation leaves the zone as it found it, whether it succeeds or
// raises.
class ConvertTZ : public testing::Test {
protected:
    void SetUp() override { tz_set_zone_name("GMT"); }
    void TearDown() override { tz_set_zone_name(""); }

    std::unique_ptr<SQLRSSCConvertTZ> convert(int64_t seconds, std::string_view from, std::string_view to) {
        auto made = std::make_unique<SQLRSSCConvertTZ>();
        made->AddArgument(timestamp(seconds));
        made->AddArgument(text(from));
        made->AddArgument(text(to));
        return made;
    }
};

TEST_F(ConvertTZ, MovesWallClockTimesBetweenZones) {
    InputRow row(0);
    const int64_t noon = int64_t{al_date_to_days(2021, 1, 15) - kUnixEpochDay} * kSecondsPerDay + 12 * 3600;
    // EST5 is a POSIX zone name for five hours behind UTC, so 12:00 becomes 07:00, and the
    // opposite direction gives 17:00. Trailing blanks in a zone name are ignored.
    EXPECT_EQ(row.evaluate(*convert(noon, "UTC0  ", "EST5")).GetTimestamp(), noon - 5 * 3600);
    EXPECT_EQ(row.evaluate(*convert(noon, "EST5", "UTC0")).GetTimestamp(), noon + 5 * 3600);
    EXPECT_EQ(row.evaluate(*convert(noon, "", "")).GetTimestamp(), noon);
    EXPECT_EQ(tz_zone_name(), "GMT");
}

TEST_F(ConvertTZ, RefusesBadZoneNamesAndRestoresTheZone) {
    InputRow row(0);
    EXPECT_EQ(message_of(row, *convert(0, std::string(51, 'a'), "UTC0")), "convert_tz(): Timezone name too long");
    // A name of 4 + 46 = 50 characters still passes, while the 51 above are too many; an empty
    // state means that nothing was thrown.
    EXPECT_EQ(state_of(row, *convert(0, "UTC0" + std::string(46, ' '), "UTC0")), "");
    EXPECT_EQ(message_of(row, *convert(0, "UTC0", "No/Such_Zone")),
              "convert_tz(): Timezone name 'No/Such_Zone' is invalid");
    EXPECT_EQ(tz_zone_name(), "GMT");
    // 1 << 31 = 2147483648 is one above the largest signed 32-bit number, and the conversion
    // refuses it.
    EXPECT_EQ(message_of(row, *convert(int64_t{1} << 31, "UTC0", "UTC0")), "convert_tz(): Time conversion error");
    EXPECT_EQ(message_of(row, *convert(0, "No/Such_Zone", "UTC0")),
              "convert_tz(): Timezone name 'No/Such_Zone' is invalid");
    EXPECT_EQ(tz_zone_name(), "GMT");
}

}  // namespace
}  // namespace tarv::test
