/*
 * Compares the SQL text that the SQL Server factory writes for expressions, or the message with
 * which it refuses them; no test here connects to a database. Columns and constants come from the
 * dialect fixture's helpers, go with leaves into a create method of the factory, and the result is
 * printed or the refusal caught. The text also depends on the store mode and on the setting
 * disable_varchar. That setting is shared by the process, so the fixture sets it to 0 before and
 * after each test.
 */
#include <gtest/gtest.h>

#include "driver/msql/settings.h"
#include "driver/msql/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/native/case_exprs.h"
#include "sql/native/support/dialect_fixture.h"
#include "sql/wire/parameter.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

using test::column;
using test::dialect_columns;
using test::integer;
using test::print;
using test::refusal;

class MsqlFactory : public test::DialectFixture {
protected:
    // The base class works on the process's one factory object, not on a copy for each test.
    MsqlFactory() : DialectFixture(*SQLRSMSQLStatementFactory::Instance()) {}
    void SetUp() override {
        DialectFixture::SetUp();
        // A test below sets this to 1. Resetting it on both sides makes the result independent of
        // the order of the tests and of what ran before them.
        msql_settings().disable_varchar = 0;
    }
    void TearDown() override {
        DialectFixture::TearDown();
        msql_settings().disable_varchar = 0;
    }
};

TEST_F(MsqlFactory, WritesSqlServersFormsOfDatesNumbersAndTexts) {
    // The operands have different names so that their order shows. DATEDIFF takes the start first,
    // so d minus e is written with e in front. Two dates are counted in days; as soon as one side
    // is a timestamp, in seconds.
    const auto d = column("d", QUARL_DATE);
    const auto e = column("e", QUARL_DATE);
    const auto t = column("t", QUARL_TIMESTAMP);
    const auto u = column("u", QUARL_TIMESTAMP);
    // DATEADD takes the interval before the moment, so both orders of an addition give the same
    // text, and a subtraction adds the negated interval. Days are taken from a date by plain
    // arithmetic.
    const auto secs = column("s", QUARL_INTERVAL_SECONDS);
    const auto days = column("n", QUARL_INTERVAL_DAYS);
    // SQL Server divides integers to an integer, 7/2 being 3, so the left operand is cast to FLOAT
    // first. AVG of integers would be cut in the same way and gets the same cast; SUM needs none.
    const auto i = column("i", QUARL_INTEGER);
    // The cast to the declared length gives the functions a padded text: "ab" becomes "ab" and
    // eight spaces.
    const auto x = column("x", QUARL_STRING, 10);
    // The length of a substring is optional and passed as a pointer. Without one, 2147483647 is
    // written, which reaches the end of the text.
    const auto two = integer(2);
    const auto three = integer(3);
    // Each entry pairs the printed text with the expected one. A timestamp becomes a date by way
    // of style 112, which writes yyyymmdd: 2038-01-19 03:14:07 turns into 20380119 and comes back
    // as midnight of that day. A raw constant has two hexadecimal digits for each byte, so an
    // empty one is the bare prefix.
    const std::pair<std::string, std::string> cases[] = {
        {print(factory.createAdd(leaves, *t, *secs)), "DATEADD(SECOND,s,t)"},
        {print(factory.createAdd(leaves, *secs, *t)), "DATEADD(SECOND,s,t)"},
        {print(factory.createAdd(leaves, *i, *i)), "(i+i)"},
        {print(factory.createSubtract(leaves, *d, *e)), "DATEDIFF(DAY,e,d)"},
        {print(factory.createSubtract(leaves, *t, *u)), "DATEDIFF(SECOND,u,t)"},
        {print(factory.createSubtract(leaves, *d, *u)), "DATEDIFF(SECOND,u,d)"},
        {print(factory.createSubtract(leaves, *t, *secs)), "DATEADD(SECOND,-(s),t)"},
        {print(factory.createSubtract(leaves, *d, *days)), "(d-n)"},
        {print(factory.createDivide(leaves, *i, *i)), "(CAST(i AS FLOAT)/i)"},
        {print(factory.createModulo(leaves, *i, *i)), "{fn MOD(i,i) }"},
        {print(factory.createConcatenate(leaves, *x, *x)), "{fn CONCAT(CAST(x AS CHAR(10)),CAST(x AS CHAR(10))) }"},
        {print(factory.createFold(leaves, *x, 1)), "UPPER(CAST(x AS CHAR(10)))"},
        {print(factory.createFold(leaves, *x, 0)), "LOWER(CAST(x AS CHAR(10)))"},
        {print(factory.createExtract(leaves, *d, 1)), "DATEPART(MONTH, d)"},
        {print(factory.createCast(leaves, *x, {QUARL_INTEGER, 0, 0})), "CAST(x AS INT)"},
        {print(factory.createCast(leaves, *t, {QUARL_DATE, 0, 0})), "CONVERT(DATETIME,CONVERT(VARCHAR,t,112),112)"},
        {print(factory.createCast(leaves, *d, {QUARL_TIMESTAMP, 0, 0})), "CAST(d AS DATETIME)"},
        {print(factory.createCast(leaves, *i, {QUARL_REAL, 0, 0})), "CAST(i AS FLOAT)"},
        {print(factory.createCast(leaves, *i, {QUARL_TIMESTAMP, 0, 0})), "CAST(i AS DATETIME)"},
        {print(factory.createCast(leaves, *i, {QUARL_STRING, 8, 1})), "CAST(i AS CHAR(8))"},
        {print(factory.createSubstring(leaves, *x, *two, nullptr)), "SUBSTRING(CAST(x AS CHAR(10)),2,2147483647)"},
        {print(factory.createSubstring(leaves, *x, *two, three.get())), "SUBSTRING(CAST(x AS CHAR(10)),2,3)"},
        {print(factory.createIntervalDaysConst(leaves, 5)), "5"},
        {print(factory.createTimestampConst(leaves, 0)), "{ts '1970-01-01 00:00:00'}"},
        {print(factory.createTimestampConst(leaves, 2147483647)), "{ts '2038-01-19 03:14:07'}"},
        {print(factory.createRawConst(leaves, "\x01\xAB")), "0X01AB"},
        {print(factory.createRawConst(leaves, "")), "0X"},
        {print(factory.createSetFuncSpec(leaves, kNatAvg, *i)), "AVG(CAST(i AS FLOAT))"},
        {print(factory.createSetFuncSpec(leaves, kNatSum, *i)), "SUM(i)"},
    };
    // A wrong form does not stop the loop, so one run shows all that differ.
    for (const auto& [printed, expected] : cases) EXPECT_EQ(printed, expected);
}

TEST_F(MsqlFactory, RefusesCastsAndConstantsThatSqlServerCannotTake) {
    const auto i = column("i", QUARL_INTEGER);
    const auto x = column("x", QUARL_STRING, 10);
    const SQLRSSCStringConst other("x");
    // One second more than the last moment that the test above still writes; -1 is one second
    // before the first.
    EXPECT_EQ(refusal([&] { factory.createTimestampConst(leaves, 2147483648); }),
              "Cannot convert 2147483648 to timestamp literal");
    EXPECT_EQ(refusal([&] { factory.createTimestampConst(leaves, -1); }), "Cannot convert -1 to timestamp literal");
    // The helper gives "built" when nothing is thrown, so these two lines ask for a refusal but
    // leave its wording open.
    EXPECT_NE(refusal([&] { factory.createCast(leaves, *i, {QUARL_RAW, 0, 0}); }), "built");
    EXPECT_NE(refusal([&] { factory.createCast(leaves, *i, {QUARL_INTERVAL_SECONDS, 0, 0}); }), "built");
    EXPECT_EQ(refusal([&] { factory.createTrim(leaves, kNatTrimBoth, &other, *x); }),
              "Trim not supported; trim character other than space specified");
}

TEST_F(MsqlFactory, TrimsOnlySpacesAndCastsStringColumnsOnlyWhereTheLayerWritesVarchar) {
    const auto x = column("x", QUARL_STRING, 10);
    const SQLRSSCStringConst space(" ");
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimLeading, &space, *x)), "LTRIM(CAST(x AS CHAR(10)))");
    // The cast would only add spaces at the end, which RTRIM takes off again, so only the leading
    // trim needs it. Without a trim character, spaces are meant.
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimTrailing, nullptr, *x)), "RTRIM(x)");
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimBoth, nullptr, *x)), "LTRIM(RTRIM(x))");
    // In this store mode the cast names the national type, NCHAR in place of CHAR.
    TSSset_mbstore_mode(StoreMode::kUtfT);
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimLeading, nullptr, *x)), "LTRIM(CAST(x AS NCHAR(10)))");
    // With varchar disabled the columns are written without a cast, in a concatenation as well as
    // in a trim.
    msql_settings().disable_varchar = 1;
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimLeading, nullptr, *x)), "LTRIM(x)");
    EXPECT_EQ(print(factory.createConcatenate(leaves, *x, *x)), "{fn CONCAT(x,x) }");
}

TEST_F(MsqlFactory, RawComparisonsNeedFixedEqualLengths) {
    pSQLRSSCValueExprList left;
    // The kind of length is left to the default, which the last comparison of this test shows to
    // be fixed.
    left.push_back(column("a", QUARL_RAW, 4));
    // Builds a right side that differs from the left in one property at a time, first the length,
    // then the kind, so each refusal has a single cause.
    const auto right_of = [](int32_t length, int8_t kind) {
        pSQLRSSCValueExprList list;
        list.push_back(column("b", QUARL_RAW, length, kind));
        return list;
    };
    EXPECT_EQ(refusal([&] { factory.createComparison(leaves, kNatEqual, left, right_of(8, kLengthFixed)); }),
              "Comparison of unequal length RAW expressions is not supported");
    EXPECT_EQ(refusal([&] { factory.createComparison(leaves, kNatEqual, left, right_of(4, kLengthVariable)); }),
              "Comparison of varying length RAW expressions is not supported");
    EXPECT_EQ(print(factory.createComparison(leaves, kNatEqual, left, right_of(4, kLengthFixed))), "a=b");
}

TEST_F(MsqlFactory, LikeWritesTheBracketOfAConstantPatternAsAClassAndRefusesOtherPatterns) {
    const auto x = column("x", QUARL_STRING, 10);
    // In a LIKE of SQL Server, [b] is a class that matches just b. The opening bracket is
    // therefore written as [[], a class that holds only the bracket; the closing one then stands
    // for itself, and % stays a wildcard.
    const SQLRSSCStringConst pattern("a[b]%");
    EXPECT_EQ(print(factory.createLike(leaves, *x, pattern, nullptr)), "CAST(x AS CHAR(10)) like 'a[[]b]%'");
    // The brackets of a pattern that comes from a row are not known when the statement is written.
    const auto row_pattern = column("p", QUARL_STRING, 10);
    EXPECT_NE(refusal([&] { factory.createLike(leaves, *x, *row_pattern, nullptr); }), "built");

    // Behind the escape character a bracket is one already, and an escaped escape character escapes nothing more.
    const SQLRSSCStringConst escape("!");
    // Read from the left: ![ is escaped and stays, the bracket after b becomes [[], !! is a
    // finished pair and stays, and so the last bracket is a plain one and becomes [[] too.
    EXPECT_EQ(print(factory.createLike(leaves, *x, SQLRSSCStringConst("a![b[%!!["), &escape)),
              "CAST(x AS CHAR(10)) like 'a![b[[]%!![[]' escape '!'");
    // Which brackets are escaped can be told only with a known escape character, so a column is
    // refused here too.
    EXPECT_EQ(refusal([&] { factory.createLike(leaves, *x, pattern, row_pattern.get()); }),
              "escape in LIKE is no constant");
}

TEST_F(MsqlFactory, IsOneObjectForTheProcess) {
    // Compares the pointers, not the contents, of two calls.
    EXPECT_EQ(SQLRSMSQLStatementFactory::Instance(), SQLRSMSQLStatementFactory::Instance());
}

}  // namespace
}  // namespace tarv::driver
