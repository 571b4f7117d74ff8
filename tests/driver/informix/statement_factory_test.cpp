// The Informix dialect of native SQL, printed from nodes of the engine.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "driver/informix/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/native/case_exprs.h"
#include "sql/native/scope_stack.h"
#include "sql/native/search_conds.h"
#include "sql/native/support/dialect_fixture.h"
#include "sql/wire/parameter.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

using test::column;
using test::print;
using test::refusal;

// Prints engine nodes through the Informix factory and compares the SQL text, or the message of
// the refusal where Informix has no form for them. Each test builds columns, constants or
// parameter references, passes them to one of the factory's create methods and hands the result to
// print() or refusal(). Much of it turns on parameter markers: a bare ? has no type of its own, so
// it is wrapped where nothing around it fixes the type and left bare where a string comparison
// does. The factory is a shared instance, which the fixture receives by reference.
class InformixFactory : public test::DialectFixture {
protected:
    InformixFactory() : DialectFixture(*SQLRSInformixStatementFactory::Instance()) {}
};

TEST_F(InformixFactory, MarkersFixTheTypeOfTheirParameter) {
    // Each wrapping fixes the type and keeps the value: adding 0 changes no number, a substring
    // from 1 is the whole string, and the timestamp has a base date subtracted and added again.
    // Strings are wrapped up to length 255 and raw values up to 189; one more and the marker stays
    // bare. Without cast a string is bare at any length, while a day interval is still written as
    // a sum.
    const struct {
        int32_t type, length;
        bool cast;
        const char* text;
    } cases[] = {
        {QUARL_INTEGER, 0, true, "(0+?)"},
        {QUARL_INTERVAL_DAYS, 0, false, "(0+?)"},
        {QUARL_REAL, 0, true, "(0.0+?)"},
        {QUARL_DATE, 0, true, "CAST(? AS DATE)"},
        {QUARL_TIMESTAMP, 0, true,
         "((DATETIME (2000-01-01 00:00:00) YEAR TO SECOND)+(CAST(? AS DATETIME YEAR TO SECOND)-"
         "(DATETIME (2000-01-01 00:00:00) YEAR TO SECOND)))"},
        {QUARL_INTERVAL_SECONDS, 0, true, "CAST(? AS INTERVAL DAY(9) TO SECOND)"},
        {QUARL_STRING, 255, true, "SUBSTRING(? FROM 1)"},
        {QUARL_STRING, 255, false, "?"},
        {QUARL_STRING, 256, true, "?"},
        {QUARL_RAW, 189, true, "SUBSTRING(? FROM 1)"},
        {QUARL_RAW, 190, true, "?"},
        {QUARL_BLOB, 0, true, "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(inf_parameter_marker_text(c.type, c.length, c.cast), c.text) << c.type;
}

TEST_F(InformixFactory, AComparisonWritesStringMarkersBareAndOthersTyped) {
    SQLParameter text, number;
    text.SetType(QUARL_STRING, 10, 1);
    number.SetType(QUARL_INTEGER, 0, 1);
    const auto x = column("x", QUARL_STRING, 10);
    const auto i = column("i", QUARL_INTEGER);
    // Nothing in a select list tells the database the marker's type, so it is wrapped here; beside
    // a column in a comparison the same parameter is written bare.
    EXPECT_EQ(print(factory.createParameterRef(leaves, text)), "SUBSTRING(? FROM 1)") << "in a select list";
    // The lists own their nodes, so each call builds new ones. The parameter is only pointed to
    // and must live until the text has been printed.
    const auto compared = [&](std::unique_ptr<SQLRSSCColumnRef> left, SQLParameter& parameter) {
        pSQLRSSCValueExprList lefts, rights;
        lefts.push_back(std::move(left));
        rights.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
        return print(factory.createComparison(leaves, kNatEqual, lefts, rights));
    };
    EXPECT_EQ(compared(column("x", QUARL_STRING, 10), text), "x=?");
    // Only string markers lose their wrapping in a comparison; a number keeps its sum.
    EXPECT_EQ(compared(column("i", QUARL_INTEGER), number), "i=(0+?)");
}

TEST_F(InformixFactory, BetweenAndInSetWriteStringMarkersBare) {
    SQLParameter low, high, element;
    // All three are strings of length 10, short enough to be wrapped elsewhere, so a bare marker
    // here comes from the predicate and not from the length.
    for (SQLParameter* parameter : {&low, &high, &element}) parameter->SetType(QUARL_STRING, 10, 1);
    pSQLRSSCValueExprList values, lows, highs, elements;
    values.push_back(column("x", QUARL_STRING, 10));
    lows.push_back(std::make_unique<SQLRSSCParameterRef>(&low));
    highs.push_back(std::make_unique<SQLRSSCParameterRef>(&high));
    // BETWEEN is written as two comparisons, which is why the value x appears twice.
    EXPECT_EQ(print(factory.createBetween(leaves, values, lows, highs)), "(x>=?) and (x<=?)");
    elements.push_back(std::make_unique<SQLRSSCParameterRef>(&element));
    elements.push_back(std::make_unique<SQLRSSCStringConst>("b"));
    const SQLRSSCParameterRef value(&element);
    // The value and the first element refer to the same parameter, yet each reference prints its
    // own marker.
    EXPECT_EQ(print(factory.createInSet(leaves, value, elements)), "? IN (?,'b')");
}

TEST_F(InformixFactory, CountOfAnExpressionIsCountOfRowsOnlyWhenItCannotBeNull) {
    // The column cannot be null, so n + 1 cannot be either, and counting rows gives the same
    // number as counting values.
    const SQLRSSCAdd sure(column("n", QUARL_INTEGER, 0, kLengthFixed, kColumnNotNullable),
                          std::make_unique<SQLRSSCIntegerConst>(1));
    EXPECT_EQ(print(factory.createSetFuncSpec(leaves, kNatCount, sure)), "COUNT(*)");
    // x may be null, and COUNT skips nulls: for the values 1, null and 3 it gives 2 where COUNT(*)
    // gives 3. The rewriting would change the result, so the expression is refused.
    const SQLRSSCAdd unsure(column("x", QUARL_INTEGER), std::make_unique<SQLRSSCIntegerConst>(1));
    EXPECT_EQ(refusal([&] { factory.createSetFuncSpec(leaves, kNatCount, unsure); }),
              "Informix does not support expressions in COUNT function");
}

TEST_F(InformixFactory, CastConcatExpressionsCastsOnlyParametersToTheirLength) {
    // The switch is an environment variable of the process, so it is removed at the end to keep it
    // from the other tests.
    setenv("CAST_CONCAT_EXPRS", "1", 1);
    SQLParameter text, empty;
    text.SetType(QUARL_STRING, 12, 1);
    empty.SetType(QUARL_STRING, 0, 1);
    const auto x = column("x", QUARL_STRING, 10);
    const SQLRSSCParameterRef marker(&text), unsized(&empty);
    // The cast goes around the usual string wrapping and takes the parameter's length, 12; the
    // column already has a length and is left as it is.
    EXPECT_EQ(print(factory.createConcatenate(leaves, *x, marker)), "CONCAT(x,CAST(SUBSTRING(? FROM 1) AS CHAR(12)))");
    // A length of 0 becomes 1, as a CHAR needs at least one character.
    EXPECT_EQ(print(factory.createConcatenate(leaves, unsized, *x)), "CONCAT(CAST(SUBSTRING(? FROM 1) AS CHAR(1)),x)");
    unsetenv("CAST_CONCAT_EXPRS");
}

TEST_F(InformixFactory, ConstantsAreWrittenAsInformixLiterals) {
    // The largest timestamp is the last second that fits a signed 32-bit count from 1970. -90061
    // seconds are 86400 + 3600 + 60 + 1, so one day, 1:01:01, with a single sign in front of the
    // whole. The space before -5 keeps it from joining a preceding minus to form --, which starts
    // a comment in SQL.
    const std::pair<std::string, std::string> cases[] = {
        {print(factory.createTimestampConst(leaves, 2147483647)), "(DATETIME (2038-01-19 03:14:07) YEAR TO SECOND)"},
        {print(factory.createIntervalDaysConst(leaves, 5)), "5"},
        {print(factory.createIntervalDaysConst(leaves, -5)), " -5"},
        {print(factory.createIntervalSecondsConst(leaves, -90061)), "(INTERVAL (-1 1:01:01) DAY(9) TO SECOND)"},
        {print(factory.createIntervalSecondsConst(leaves, 3600)), "(INTERVAL (0 1:00:00) DAY(9) TO SECOND)"},
        {print(factory.createRawConst(leaves, "ab")), "'MK6 '"},
    };
    for (const auto& [printed, wanted] : cases) EXPECT_EQ(printed, wanted);
    // One second past the 32-bit range and one before 1970: both ends are refused, and the message
    // carries the full number.
    for (const int64_t seconds : {int64_t{2147483648}, int64_t{-1}}) {
        EXPECT_EQ(refusal([&] { factory.createTimestampConst(leaves, seconds); }),
                  "Cannot convert " + std::to_string(seconds) + " to timestamp literal");
    }
}

TEST_F(InformixFactory, FunctionsTakeInformixFormsAndRefuseWhatInformixCannotRun) {
    const auto x = column("x", QUARL_STRING, 10);
    const auto y = column("y", QUARL_STRING, 4);
    const auto r = column("r", QUARL_RAW, 4);
    const auto d = column("d", QUARL_DATE);
    const auto i = column("i", QUARL_INTEGER);
    const SQLRSSCIntegerConst two(2);
    EXPECT_EQ(print(factory.createConcatenate(leaves, *x, *y)), "CONCAT(x,y)");
    // One binary operand is enough for the refusal, although the other is a string.
    EXPECT_EQ(refusal([&] { factory.createConcatenate(leaves, *r, *x); }),
              "Concatenation of binary strings not supported");
    EXPECT_EQ(print(factory.createModulo(leaves, *i, two)), "MOD(i,2)");
    EXPECT_EQ(print(factory.createCast(leaves, *d, {QUARL_TIMESTAMP, 0, 0})), "CAST(d AS DATETIME YEAR TO SECOND)");
    // The field is cut out as a DATETIME from MONTH to MONTH, and goes through CHAR(4) to become
    // an integer.
    EXPECT_EQ(print(factory.createExtract(leaves, *d, 1)),
              "CAST(CAST(CAST(d AS DATETIME MONTH TO MONTH) AS CHAR(4)) AS INT)");
    EXPECT_EQ(print(factory.createExtract(leaves, *d, 9)),
              "CAST(CAST(CAST(d AS DATETIME <?> TO <?>) AS CHAR(4)) AS INT)");
    EXPECT_EQ(refusal([&] { factory.createSubstring(leaves, *r, two, nullptr); }), "Substring on binary not supported");
    // A plain column is counted by name, so its nulls are left out; the constant below is never
    // null and turns into a count of rows.
    EXPECT_EQ(print(factory.createSetFuncSpec(leaves, kNatCount, *i)), "COUNT(i)");
    const SQLRSSCIntegerConst constant(1);
    EXPECT_EQ(print(factory.createSetFuncSpec(leaves, kNatCount, constant)), "COUNT(*)");
    SQLParameter escape;
    escape.SetType(QUARL_STRING, 1, 1);
    // Only the escape character is a parameter; the pattern is a constant, so the refusal can come
    // from nothing else.
    const SQLRSSCParameterRef escape_marker(&escape);
    const SQLRSSCStringConst pattern("a%");
    EXPECT_EQ(refusal([&] { factory.createLike(leaves, *x, pattern, &escape_marker); }),
              "Informix does not support parameters for escape character in like expression");
}

TEST_F(InformixFactory, CoalesceIsNestedNvlWithoutParameters) {
    const auto clauses = [&](std::initializer_list<const char*> names) {
        SQLRSSCCase::WhenClauses list;
        // Only the result of each clause is filled in; the conditions stay empty, since coalesce
        // picks by null alone.
        for (const char* name : names) list.push_back({.result = column(name, QUARL_INTEGER)});
        return list;
    };
    EXPECT_EQ(print(factory.createCoalesce(leaves, clauses({"a"}))), "a");
    // NVL takes two arguments, so the list nests to the right: b and c are considered only when a
    // is null. A single clause needs no NVL and is printed as it is.
    EXPECT_EQ(print(factory.createCoalesce(leaves, clauses({"a", "b", "c"}))), "NVL(a,NVL(b,c))");
    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    // A column comes first, so the refusal shows that a parameter is noticed in a later place too.
    SQLRSSCCase::WhenClauses with_parameter = clauses({"a"});
    with_parameter.push_back({.result = std::make_unique<SQLRSSCParameterRef>(&parameter)});
    EXPECT_EQ(refusal([&] { factory.createCoalesce(leaves, with_parameter); }), "Parameters not supported in coalesce");
}

}  // namespace
}  // namespace tarv::driver
