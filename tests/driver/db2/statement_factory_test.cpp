/*
 * Checks the SQL text that the Db2 statement factory and the generic one build from small
 * expression trees. A create call makes the expression, print turns it into a string, and the
 * string is compared with the expected form. What a dialect cannot express is expected to throw
 * from the create call itself, before there is anything to print. The Db2 tests use the
 * process-wide factory through their fixture, while the last test makes a generic factory of its
 * own. That test also appends to the shared column list, so it takes the new column's index from
 * the size of the list.
 */
#include <gtest/gtest.h>

#include "driver/db2/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/function.h"
#include "sql/native/case_exprs.h"
#include "sql/native/support/dialect_fixture.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {
namespace {

using test::column;
using test::dialect_columns;
using test::integer;
using test::print;
using test::refusal;

// Hands the one Db2 factory of the process to the dialect fixture. The tests then use the
// inherited factory and leaves in their create calls.
class Db2Factory : public test::DialectFixture {
protected:
    Db2Factory() : DialectFixture(*SQLRSDb2StatementFactory::Instance()) {}
};

// The operand types choose the form. A date or timestamp with an interval stays plain Db2
// arithmetic, while the difference of two dates or two timestamps becomes a number of days or
// seconds. For timestamps that differ by one day, one hour and one second in their fields, the
// long expression gives 86400+3600+1, that is 90001.
TEST_F(Db2Factory, DateAndTimestampArithmeticUsesDb2Durations) {
    const auto d = column("d", QUARL_DATE);
    const auto e = column("e", QUARL_DATE);
    const auto days = column("n", QUARL_INTERVAL_DAYS);
    const auto t = column("t", QUARL_TIMESTAMP);
    const auto u = column("u", QUARL_TIMESTAMP);
    const auto secs = column("s", QUARL_INTERVAL_SECONDS);
    const auto i = column("i", QUARL_INTEGER);
    // Filling the table already runs the create calls, so a refusal in one entry ends the test
    // before the first comparison. Division casts its left operand because Db2 truncates the
    // quotient of two integers: 7/2 would give 3. The blank before -90 keeps a preceding minus
    // sign from forming --, which starts an SQL comment. In a string cast the last member selects
    // VARCHAR at 0 and CHAR at 1. An extract field of 9 prints as <?> and is not refused.
    const std::pair<std::string, std::string> cases[] = {
        {print(factory.createAdd(leaves, *d, *days)), "d+(n day)"},
        {print(factory.createAdd(leaves, *days, *d)), "(n day)+d"},
        {print(factory.createAdd(leaves, *t, *secs)), "t+(s second)"},
        {print(factory.createAdd(leaves, *secs, *t)), "(s second)+t"},
        {print(factory.createAdd(leaves, *i, *i)), "(i+i)"},
        {print(factory.createSubtract(leaves, *d, *e)), "(DAYS(d)-DAYS(e))"},
        {print(factory.createSubtract(leaves, *d, *days)), "d-(n day)"},
        {print(factory.createSubtract(leaves, *t, *secs)), "t-(s second)"},
        {print(factory.createSubtract(leaves, *t, *u)),
         "((days(t)-days(u))*86400+(hour(t)-hour(u))*3600+(minute(t)-minute(u))*60+(second(t)-second(u)))"},
        {print(factory.createSubtract(leaves, *i, *i)), "(i-i)"},
        {print(factory.createDivide(leaves, *i, *i)), "(CAST(i AS DOUBLE)/i)"},
        {print(factory.createModulo(leaves, *i, *i)), "MOD(i,i)"},
        {print(factory.createMultiply(leaves, *i, *i)), "(i*i)"},
        {print(factory.createIntervalDaysConst(leaves, 5)), "5"},
        {print(factory.createIntervalSecondsConst(leaves, -90)), " -90"},
        {print(factory.createExtract(leaves, *d, 1)), "MONTH(d)"},
        {print(factory.createExtract(leaves, *d, 9)), "<?>(d)"},
        {print(factory.createCast(leaves, *i, {QUARL_STRING, 8, 0})), "CAST(RTRIM(CAST(i AS CHAR(8))) AS VARCHAR(8))"},
        {print(factory.createCast(leaves, *i, {QUARL_STRING, 8, 1})), "CAST(i AS CHAR(8))"},
        {print(factory.createCast(leaves, *d, {QUARL_TIMESTAMP, 0, 0})), "TIMESTAMP(CHAR(DATE(d),ISO)||' 00:00:00')"},
        {print(factory.createCast(leaves, *d, {QUARL_RAW, 0, 0})), "CAST(d AS BIT VARYING(1024))"},
        {print(factory.createTimestampConst(leaves, 0)), "TIMESTAMP('1970-01-01 00:00:00')"},
        {print(factory.createTimestampConst(leaves, 2147483647)), "TIMESTAMP('2038-01-19 03:14:07')"},
    };
    for (const auto& [printed, expected] : cases) EXPECT_EQ(printed, expected);
    // The table above accepts 0 and 2147483647, so these two values lie just outside the range at
    // either end.
    EXPECT_THROW(factory.createTimestampConst(leaves, 2147483648), SQLExUnsupported);
    EXPECT_THROW(factory.createTimestampConst(leaves, -1), SQLExUnsupported);
}

// With constant bounds the clipping is done while the expression is built, and the SQL carries
// plain numbers. Start 0 with length 3 covers positions 0 to 2, of which 1 and 2 exist, hence
// SUBSTR(x,1,2). Start 8 with length 5 would reach 12 but the string ends at 10, hence a length of
// 3.
TEST_F(Db2Factory, ConstantSubstringsAreClippedToTheString) {
    const auto x = column("x", QUARL_STRING, 10);
    struct Case {
        // Positions count from 1 and may lie before the string. No length means up to the end of
        // the string, which prints without a third argument.
        int32_t start;
        std::optional<int32_t> length;
        const char* expected;
    };
    // A range wholly before the string gives length 0, and a start behind it gives an empty
    // literal. A negative length is dropped when the start lies inside the string, as in 2 with
    // -3. In the extreme cases 5+INT32_MAX-1 does not fit 32 bits, so the end has to be computed
    // in a way that does not wrap; the result is the six characters from 5 to 10.
    const Case cases[] = {
        {3, 4, "SUBSTR(x,3,4)"},
        {0, 3, "SUBSTR(x,1,2)"},
        {8, 5, "SUBSTR(x,8,3)"},
        {11, std::nullopt, "''"},
        {-5, std::nullopt, "SUBSTR(x,1)"},
        {-5, 2, "SUBSTR(x,1,0)"},
        {2, -3, "SUBSTR(x,2)"},
        // Bounds at the ends of the integer range are clipped, not wrapped.
        {5, INT32_MAX, "SUBSTR(x,5,6)"},
        {INT32_MIN, INT32_MIN, "SUBSTR(x,1,0)"},
        {-2, INT32_MAX, "SUBSTR(x,1,10)"},
    };
    for (const Case& c : cases) {
        const auto start = integer(c.start);
        // An absent length becomes a null pointer here, and get() passes it on as such. The
        // expression has to stay alive until the print below has run.
        const auto length = c.length ? integer(*c.length) : nullptr;
        EXPECT_EQ(print(factory.createSubstring(leaves, *x, *start, length.get())), c.expected) << c.start;
    }
}

// When the start is a column, the clipping has to happen in the database, so both bounds become
// CASE expressions. A start outside the string is replaced by 1, and the length then decides
// whether anything is selected.
TEST_F(Db2Factory, VariableSubstringsAskTheDatabaseForTheBounds) {
    const auto v = column("v", QUARL_STRING, 10, kLengthVariable);
    const auto s = column("s", QUARL_INTEGER);
    // The column varies in length, so its end is length(v) and not the declared 10. For s = 3 and
    // a value of five characters the length is 5-3+1, that is 3; for s = 6 the start becomes 1 and
    // the length 0.
    EXPECT_EQ(print(factory.createSubstring(leaves, *v, *s, nullptr)),
              "SUBSTR(v,CASE WHEN s < 1 OR s > length(v) THEN 1 ELSE s END,CASE WHEN s < 1 THEN length(v) WHEN s > "
              "length(v) THEN 0 ELSE length(v)-s+1 END)");
    const auto x = column("x", QUARL_STRING, 10);
    const auto n = integer(4);
    // A fixed column lets the number 10 stand in for length(x). With s = 0 the length is 4+0-1 =
    // 3, so the characters before the string are taken off; with s = 9 only 10-9+1 = 2 remain, and
    // with s = -9 the negative sum is raised to 0.
    EXPECT_EQ(print(factory.createSubstring(leaves, *x, *s, n.get())),
              "SUBSTR(x,CASE WHEN s < 1 OR s > 10 THEN 1 ELSE s END,CASE WHEN s < 1 THEN CASE WHEN CASE WHEN 4+s-1>=0 "
              "THEN 4+s-1 ELSE 0 END <=10 THEN CASE WHEN 4+s-1>=0 THEN 4+s-1 ELSE 0 END  ELSE 10 END WHEN s > 10 THEN "
              "0 ELSE CASE WHEN 4<=10-s+1 THEN 4 ELSE 10-s+1 END END)");
}

// LTRIM and RTRIM take no trim character in the forms written here, so the factory accepts a space
// or no character and refuses the rest. An average casts its operand, as the average of integers
// would otherwise lose its fraction in Db2; a sum is left as it is.
TEST_F(Db2Factory, OnlyASpaceIsTrimmedAndAveragesAreDouble) {
    const auto x = column("x", QUARL_STRING, 10);
    const SQLRSSCStringConst space(" ");
    const SQLRSSCStringConst other("x");
    // Trimming both sides nests the two functions.
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimBoth, nullptr, *x)), "LTRIM(RTRIM(x))");
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimLeading, &space, *x)), "LTRIM(x)");
    EXPECT_EQ(print(factory.createTrim(leaves, kNatTrimTrailing, nullptr, *x)), "RTRIM(x)");
    EXPECT_THROW(factory.createTrim(leaves, kNatTrimBoth, &other, *x), SQLExUnsupported);
    EXPECT_EQ(print(factory.createSetFuncSpec(leaves, kNatAvg, *x)), "AVG(CAST(x AS DOUBLE))");
    EXPECT_EQ(print(factory.createSetFuncSpec(leaves, kNatSum, *x)), "SUM(x)");
}

// A marker is wrapped in a CAST because a bare question mark gives Db2 no type to work with. The
// type comes from the value, from the column descriptor or from the arguments of the text
// function.
TEST_F(Db2Factory, MarkersCarryTheirDb2Type) {
    SQLValueStore raw;
    raw.SetRaw(std::string(16, 'r'));
    // Sixteen raw bytes are declared as 24 characters, so the length in the marker is not the byte
    // count.
    EXPECT_EQ(print(factory.createValueParameterRef(leaves, raw)), "CAST(? AS VARCHAR(24))");
    SQLValueStore number;
    number.SetInteger(3);
    EXPECT_EQ(print(factory.createValueParameterRef(leaves, number)), "CAST(? AS INTEGER)");
    EXPECT_EQ(print(factory.createColumnParameterRef(
                  leaves, 0, 2, ColumnDescriptor("c", QUARL_STRING, 20, false, kLengthFixed, 2, 1))),
              "CAST(? AS VARCHAR(20))");
    EXPECT_EQ(print(factory.createColumnParameterRef(leaves, 0, 2, ColumnDescriptor("c", QUARL_REAL, 2))),
              "CAST(? AS FLOAT)");
    // A length of 0 is raised to 1, since VARCHAR(0) would not be a valid type. The last argument
    // switches to the graphic type.
    EXPECT_EQ(db2_parameter_marker_text(QUARL_STRING, 0, false), "CAST(? AS VARCHAR(1))");
    EXPECT_EQ(db2_parameter_marker_text(QUARL_STRING, 0, true), "CAST(? AS VARGRAPHIC(1))");
    EXPECT_EQ(db2_parameter_marker_text(QUARL_DATE, 0, false), "CAST(? AS DATE)");
    EXPECT_EQ(db2_parameter_marker_text(QUARL_TIMESTAMP, 0, false), "CAST(? AS TIMESTAMP)");
    // A BLOB keeps the bare marker without a cast.
    EXPECT_EQ(db2_parameter_marker_text(QUARL_BLOB, 0, false), "?");

    // Both expressions print into one context, which collects the parameters in the order of
    // printing. That order is the order of the question marks in the text, so values bound by it
    // meet their own marker.
    SQLRSNatPrintContext context;
    StringPrinter printer;
    const auto first = factory.createValueParameterRef(leaves, number);
    const auto second = factory.createValueParameterRef(leaves, raw);
    first->Print(printer, context);
    second->Print(printer, context);
    // The count has to hold before index 1 is read. Indexes start at 0, so 1 is the second
    // parameter, and the pointer comparison shows that the context refers to the very expression
    // that was printed.
    ASSERT_EQ(context.GetParameterCount(), 2);
    EXPECT_EQ(context.GetParameter(1), second.get());
}

// Raw values are compared only when both sides have a fixed length and the lengths agree. The left
// side is a column of 8 bytes with the default kind, which counts as fixed.
TEST_F(Db2Factory, RawComparisonsNeedFixedEqualLengths) {
    pSQLRSSCValueExprList left;
    left.push_back(column("a", QUARL_RAW, 8));
    const auto right_of = [](int32_t length, int8_t kind) {
        pSQLRSSCValueExprList list;
        list.push_back(column("b", QUARL_RAW, length, kind));
        return list;
    };
    // Gives the text of the refusal, or an empty string when the comparison could be built.
    // Another type of exception passes through and fails the test.
    const auto message = [&](const pSQLRSSCValueExprList& right) -> std::string {
        try {
            factory.createComparison(leaves, kNatEqual, left, right);
        } catch (const SQLExUnsupported& refused) {
            return refused.what();
        }
        return "";
    };
    EXPECT_NE(message(right_of(16, kLengthFixed)).find("unequal length RAW"), std::string::npos);
    EXPECT_NE(message(right_of(8, kLengthVariable)).find("varying length RAW"), std::string::npos);
    EXPECT_EQ(message(right_of(8, kLengthFixed)), "");
    EXPECT_EQ(print(factory.createComparison(leaves, kNatEqual, left, right_of(8, kLengthFixed))), "a=b");
    // The IN-set applies the same rule between its value and an element: 8 bytes against 16 is
    // refused.
    EXPECT_THROW(factory.createInSet(leaves, *left[0], right_of(16, kLengthFixed)), SQLExUnsupported);
}

// Only the pattern differs between the two calls. A constant is written into the statement,
// whereas a column would give another pattern for each row.
TEST_F(Db2Factory, LikeRefusesAPatternThatDependsOnTheRow) {
    const auto x = column("x", QUARL_STRING, 10);
    const SQLRSSCStringConst pattern("a%");
    EXPECT_EQ(print(factory.createLike(leaves, *x, pattern, nullptr)), "x like 'a%'");
    const auto row_pattern = column("p", QUARL_STRING, 10);
    EXPECT_THROW(factory.createLike(leaves, *x, *row_pattern, nullptr), SQLExUnsupported);
}

// Compares whole messages, so that a refusal for the wrong reason fails too. The last entry is the
// counterexample: when nothing is thrown, refusal returns "built".
TEST_F(Db2Factory, EveryRefusalGivesItsReason) {
    const auto x = column("x", QUARL_STRING, 10);
    const auto fixed8 = column("a", QUARL_RAW, 8);
    const auto varying8 = column("v", QUARL_RAW, 8, kLengthVariable);
    const SQLRSSCStringConst other("x");
    // Two spaces are refused although one is accepted, so the trim string is compared as a whole
    // and not by its first character.
    const SQLRSSCStringConst two_spaces("  ");
    // Builds a list of one or two columns. A null second pointer leaves the list at one element,
    // and the list takes over the ownership of what it is given.
    const auto list_of = [](std::unique_ptr<SQLRSSCColumnRef> first, std::unique_ptr<SQLRSSCColumnRef> second) {
        pSQLRSSCValueExprList list;
        list.push_back(std::move(first));
        if (second) list.push_back(std::move(second));
        return list;
    };
    const std::pair<std::string, const char*> cases[] = {
        {refusal([&] { factory.createTrim(leaves, kNatTrimBoth, &other, *x); }),
         "Trim not supported; trim character other than space specified"},
        {refusal([&] { factory.createTrim(leaves, kNatTrimTrailing, &two_spaces, *x); }),
         "Trim not supported; trim character other than space specified"},
        {refusal([&] { factory.createTimestampConst(leaves, 2147483648); }), "Val is not in valid range"},
        {refusal([&] { factory.createTimestampConst(leaves, INT64_MIN); }), "Val is not in valid range"},
        {refusal([&] {
             // Here the varying side is the left one, with a fixed column on the right.
             factory.createComparison(leaves, kNatEqual, list_of(column("v", QUARL_RAW, 8, kLengthVariable), nullptr),
                                      list_of(column("a", QUARL_RAW, 8), nullptr));
         }),
         "Comparison of varying length RAW expressions is not supported"},
        // The second pair of a row comparison is checked too.
        {refusal([&] {
             // The integers of the first pair pass, and the second pair sets 8 bytes against 16.
             factory.createComparison(leaves, kNatEqual, list_of(column("i", QUARL_INTEGER), column("a", QUARL_RAW, 8)),
                                      list_of(column("j", QUARL_INTEGER), column("b", QUARL_RAW, 16)));
         }),
         "Comparison of unequal length RAW expressions is not supported"},
        {refusal([&] { factory.createInSet(leaves, *varying8, list_of(column("a", QUARL_RAW, 8), nullptr)); }),
         "Comparison of varying length RAW expressions is not supported"},
        {refusal([&] {
             // The first element fits the value, so the refusal comes from the second one.
             factory.createInSet(leaves, *fixed8,
                                 list_of(column("a", QUARL_RAW, 8), column("b", QUARL_RAW, 8, kLengthVariable)));
         }),
         "Comparison of varying length RAW expressions is not supported"},
        {refusal([&] { factory.createLike(leaves, *x, *column("p", QUARL_STRING, 10), nullptr); }),
         "pattern in LIKE is variable"},
        {refusal([&] { factory.createInSet(leaves, *fixed8, list_of(column("a", QUARL_RAW, 8), nullptr)); }), "built"},
    };
    for (const auto& [reason, expected] : cases) EXPECT_EQ(reason, expected);
}

// A parameter without a value prints its declared type. Once it has a value, the type of that
// value takes over.
TEST_F(Db2Factory, AStatementParameterPrintsTheTypeOfItsValueAndItsDeclaredLength) {
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 20, 1);
    EXPECT_EQ(print(factory.createParameterRef(leaves, parameter)), "CAST(? AS VARCHAR(20))");
    SQLParameter untyped;
    untyped.SetType(QUARL_REAL, 0, 1);
    EXPECT_EQ(print(factory.createParameterRef(leaves, untyped)), "CAST(? AS FLOAT)");
    // Assigning 7 to a parameter declared as REAL leaves an integer in its store, so the same
    // parameter now prints INTEGER instead of FLOAT.
    SQLParameter::AssignChecked(untyped, 7);
    EXPECT_EQ(untyped.GetValueStore().GetType(), QUARL_INTEGER);
    EXPECT_EQ(print(factory.createParameterRef(leaves, untyped)), "CAST(? AS INTEGER)");
    SQLParameter raw;
    raw.SetType(QUARL_RAW, 16, 1);
    EXPECT_EQ(print(factory.createParameterRef(leaves, raw)), "CAST(? AS VARCHAR(24))");
}

TEST_F(Db2Factory, IsOneObjectForTheProcess) {
    EXPECT_EQ(SQLRSDb2StatementFactory::Instance(), SQLRSDb2StatementFactory::Instance());
}

// The same calls give standard forms here: SUBSTRING with FROM and FOR, EXTRACT, an interval
// literal, and a division without the cast that Db2 gets.
TEST_F(Db2Factory, TheGenericFactoryWritesAnsiFormsAndRefusesWhatItCannotRun) {
    SQLRSNatStatementFactory generic;
    const auto x = column("x", QUARL_STRING, 10);
    const auto i = column("i", QUARL_INTEGER);
    const auto d = column("d", QUARL_DATE);
    const auto two = integer(2);
    const auto three = integer(3);
    const std::pair<std::string, const char*> cases[] = {
        {print(generic.createSubstring(leaves, *x, *two, nullptr)), "SUBSTRING( x FROM 2 )"},
        {print(generic.createSubstring(leaves, *x, *two, three.get())), "SUBSTRING( x FROM 2 FOR 3 )"},
        {print(generic.createCast(leaves, *x, {QUARL_STRING, 20, 0})), "CAST(x AS VARCHAR(20))"},
        {print(generic.createCast(leaves, *x, {QUARL_STRING, 20, 1})), "CAST(x AS CHAR(20))"},
        {print(generic.createCast(leaves, *x, {QUARL_RAW, 0, 0})), "CAST(x AS BIT VARYING(1024))"},
        {print(generic.createCast(leaves, *i, {QUARL_REAL, 0, 0})), "CAST(i AS REAL)"},
        {print(generic.createExtract(leaves, *d, 0)), "EXTRACT(YEAR FROM d)"},
        {print(generic.createExtract(leaves, *d, 9)), "EXTRACT(<?> FROM d)"},
        {print(generic.createFold(leaves, *x, 1)), "UPPER(x)"},
        {print(generic.createFold(leaves, *x, 0)), "LOWER(x)"},
        {print(generic.createDivide(leaves, *i, *i)), "(i/i)"},
        {print(generic.createModulo(leaves, *i, *i)), "MOD(i,i)"},
        {print(generic.createConcatenate(leaves, *x, *x)), "(x||x)"},
        {print(generic.createLike(leaves, *x, SQLRSSCStringConst("a%"), nullptr)), "x like 'a%'"},
        {print(generic.createIntervalDaysConst(leaves, 3)), "interval 3 day"},
    };
    for (const auto& [printed, expected] : cases) EXPECT_EQ(printed, expected);

    // The column has to be in the shared list before the reference is made. The reference finds it
    // by position, and size minus one is the position of the element just added.
    dialect_columns().push_back(std::make_shared<test::SplitColumn>("s"));
    const auto split = std::make_unique<SQLRSSCColumnRef>(0, static_cast<int32_t>(dialect_columns().size()) - 1,
                                                          ColumnDescriptor("s", QUARL_STRING, 600, false, 1, 2, 1));
    pSQLRSSCValueExprList set;
    set.push_back(integer(1));
    set.push_back(integer(2));
    // The list owns its elements, so it gets a copy and split can be used again below. Two plain
    // integers come first, so the check has to go past them to find the split column.
    set.push_back(std::make_unique<SQLRSSCColumnRef>(*split));
    pSQLRSSCValueExprList one;
    one.push_back(std::make_unique<SQLRSSCColumnRef>(*split));
    pSQLRSSCValueExprList other;
    other.push_back(integer(1));
    EXPECT_EQ(refusal([&] { generic.createInSet(leaves, *i, set); }),
              "Split or compressed column in IN-set not supported");
    EXPECT_EQ(refusal([&] { generic.createComparison(leaves, 0, other, one); }),
              "Split or compressed column in comparison not supported");
    // The split column is the upper bound here; the value and the lower bound are plain integers.
    EXPECT_EQ(refusal([&] { generic.createBetween(leaves, other, other, one); }),
              "Split or compressed column in between not supported");
    // Each row of a BETWEEN is converted whole before its parts are checked: a bound that has no native form is
    // refused for itself, also beside a split value.
    pSQLRSSCValueExprList converted_in_zone;
    auto in_zone = std::make_unique<SQLRSSCConvertTZ>();
    for (int k = 0; k < 3; ++k) in_zone->AddArgument(column("d", QUARL_DATE));
    converted_in_zone.push_back(std::move(in_zone));
    EXPECT_EQ(refusal([&] { generic.createBetween(leaves, one, converted_in_zone, other); }),
              "CONVERT_TZ not supported");
    // A direct call gives the same reason as the conversion inside BETWEEN.
    EXPECT_EQ(refusal([&] { generic.createConvertTZ(leaves, *d, *x, *x); }), "CONVERT_TZ not supported");
    EXPECT_EQ(refusal([&] { generic.createRegexpLike(leaves, *x, *x); }), "Regular expression like not supported");
}

}  // namespace
}  // namespace tarv::driver
