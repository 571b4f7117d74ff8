/*
 * Checks how BETWEEN and INRANGE over row values become evaluable conditions, how their elements
 * get types, and which operands they refuse. The helpers build plan rows from constants, columns
 * and parameters, and `range` joins three of them into a predicate. CreateRS then turns the
 * predicate into comparisons, whose structure `shape` writes as a short string. A table of type
 * pairs covers the function that decides the type of a comparison.
 */
#include "sql/plan/conditions/range.h"

#include "../expressions/plan_fixture.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/plan/conditions/comparison_types.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

SQLVTSCValueExprPtr integer(int32_t value) {
    return std::make_unique<SQLVTSCIntegerConst>(value);
}

// The id gives both the position printed in ColumnRef(0,id) and the name. The default depth of 1
// makes a plain value; the array test passes 3.
SQLVTSCValueExprPtr column_ref(int32_t id, int32_t type = QUARL_INTEGER, int32_t depth = 1) {
    return std::make_unique<SQLVTSCColumnRef>(0, id, column("c" + std::to_string(id), type, depth));
}

// The list is taken by value because its elements are moved out: each expression has one owner,
// which is the row afterwards.
SQLVTSCRowValueConstrPtr row(std::vector<SQLVTSCValueExprPtr> values) {
    auto made = std::make_unique<SQLVTSCGenericRowValueConstr>();
    for (SQLVTSCValueExprPtr& value : values) made->AddElement(std::move(value));
    return made;
}

template <typename... Values>
SQLVTSCRowValueConstrPtr row_of(Values... values) {
    // The values are pushed one at a time because an initializer list would have to copy them, and
    // a unique pointer cannot be copied. The comma fold keeps them in the order of the arguments.
    std::vector<SQLVTSCValueExprPtr> list;
    (list.push_back(std::move(values)), ...);
    return row(std::move(list));
}

template <typename Range>
std::unique_ptr<Range> range(SQLVTSCRowValueConstrPtr expr, SQLVTSCRowValueConstrPtr lower,
                             SQLVTSCRowValueConstrPtr upper) {
    auto made = std::make_unique<Range>(std::move(expr), std::move(lower), std::move(upper));
    // Refusals of a range are expected to carry this line, 8, that of the predicate itself. Its
    // operands get no line here.
    made->lineNumber = 8;
    return made;
}

// The evaluable condition's shape: "=(n)", ">=(n)", "<=(n)", "BETWEEN(n)" or "AND[...]".
std::string shape(const SQLRSSCSearchCond& condition) {
    // Operands are written recursively and each ends in a semicolon, so an equality followed by a
    // range gives "AND[=(1);BETWEEN(1);]".
    if (auto* conjunction = dynamic_cast<const SQLRSSCAnd*>(&condition)) {
        std::string text = "AND[";
        for (const SQLSearchCondPtr& operand : conjunction->Operands()) text += shape(*operand) + ";";
        return text + "]";
    }
    if (auto* between = dynamic_cast<const SQLRSSCBetween*>(&condition))
        return "BETWEEN(" + std::to_string(between->Operands().size()) + ")";
    // A cast to a reference throws std::bad_cast on a mismatch, so a condition of another class
    // fails the test instead of getting a misleading shape.
    auto& comparison = dynamic_cast<const SQLRSSCComparison&>(condition);
    // The order follows the operator numbers 0 to 5, with which the array is indexed; a larger
    // number must not get here.
    const char* words[] = {"=", "<>", "<", ">", "<=", ">="};
    // The number in parentheses is how many elements are compared together as one row, which tells
    // ">=(2)" from two single comparisons.
    return std::string(words[comparison.Operator()]) + "(" + std::to_string(comparison.Left().size()) + ")";
}

// The arguments are sets of type flags, not single types, which is why STRING | RAW can be a right
// side. A literal gives way to a DATE or REAL partner, and two parameters decide nothing, so the
// result is empty.
TEST(PlanComparisonTypes, TheFirstFittingRowDecidesAndLaterRowsMustAgree) {
    const uint32_t integer_literal = 0x79;
    const uint32_t real_literal = 0x7C;
    const uint32_t parameter = 0x17F;
    struct Case {
        uint32_t left, right;
        std::optional<uint32_t> type;
    };
    const Case cases[] = {
        {integer_literal, QUARL_DATE, QUARL_DATE},
        {integer_literal, integer_literal, QUARL_INTEGER},
        {real_literal, QUARL_INTEGER, QUARL_REAL},
        {QUARL_INTEGER, real_literal, QUARL_REAL},
        {parameter, parameter, std::nullopt},
        {QUARL_STRING, QUARL_INTEGER, std::nullopt},
        {QUARL_ML_STRING, QUARL_ML_STRING, std::nullopt},
        {QUARL_RAW, parameter, QUARL_RAW},
        {QUARL_STRING, QUARL_STRING | QUARL_RAW, QUARL_STRING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sql_comparison_type(SQLVTTypeFlags(c.left), SQLVTTypeFlags(c.right)), c.type)
            << c.left << " " << c.right;
}

TEST(PlanRange, BetweenComparesRowsAsWholesWithAnEqualPrefix) {
    // Equal constant bounds leave one possible value, so the range becomes an equality.
    auto scalar = range<SQLVTSCBetween>(row_of(column_ref(0)), row_of(integer(1)), row_of(integer(1)));
    EXPECT_EQ(shape(*scalar->CreateRS({})), "=(1)");
    // Only the leading elements with equal bounds split off: 1 and 1 give the equality, and the
    // range from 2 to 5 remains for the second element.
    auto prefix = range<SQLVTSCBetween>(row_of(column_ref(0), column_ref(1)), row_of(integer(1), integer(2)),
                                        row_of(integer(1), integer(5)));
    EXPECT_EQ(shape(*prefix->CreateRS({})), "AND[=(1);BETWEEN(1);]");
    auto shorter =
        range<SQLVTSCBetween>(row_of(column_ref(0), column_ref(1)), row_of(integer(1), integer(2)), row_of(integer(3)));
    // The first bounds, 1 and 3, differ, so there is no prefix. Each bound is compared over its
    // own length: both elements against (1, 2), only the first against (3).
    EXPECT_EQ(shape(*shorter->CreateRS({})), "AND[>=(2);<=(1);]");
    auto lower_only =
        range<SQLVTSCBetween>(row_of(column_ref(0), column_ref(1)), row_of(integer(1)), row_of(integer(1), integer(4)));
    // After the equal prefix the lower bound is used up, so the second element is tested only
    // against the upper 4.
    EXPECT_EQ(shape(*lower_only->CreateRS({})), "AND[=(1);<=(1);]");
    auto plain = range<SQLVTSCBetween>(row_of(column_ref(0)), row_of(integer(1)), row_of(integer(2)));
    EXPECT_EQ(shape(*plain->CreateRS({})), "BETWEEN(1)");
}

// Both bounds refer to the same parameter object, so they are equal whatever value it gets. The
// same column in both bounds is not folded and stays a BETWEEN.
TEST(PlanRange, AParameterBoundCountsAsAConstant) {
    SQLParameter parameter;
    auto same = range<SQLVTSCBetween>(row_of(column_ref(0)),
                                      row_of(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCParameterRef>(&parameter))),
                                      row_of(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCParameterRef>(&parameter))));
    EXPECT_EQ(shape(*same->CreateRS({})), "=(1)");
    auto columns = range<SQLVTSCBetween>(row_of(column_ref(0)), row_of(column_ref(1)), row_of(column_ref(1)));
    EXPECT_EQ(shape(*columns->CreateRS({})), "BETWEEN(1)");
}

// Unlike BETWEEN, each position is a test of its own: the row (2, 9) lies between (1, 2) and (3,
// 4) as a whole, but fails INRANGE because 9 is above 4.
TEST(PlanRange, InRangeTestsEveryElementAgainstItsOwnBounds) {
    auto pairs = range<SQLVTSCInRange>(row_of(column_ref(0), column_ref(1)), row_of(integer(1), integer(2)),
                                       row_of(integer(3), integer(4)));
    EXPECT_EQ(shape(*pairs->CreateRS({})), "AND[BETWEEN(1);BETWEEN(1);]");
    auto shorter =
        range<SQLVTSCInRange>(row_of(column_ref(0), column_ref(1)), row_of(integer(1), integer(2)), row_of(integer(3)));
    // The second element has no upper bound, so only >= is left of its test.
    EXPECT_EQ(shape(*shorter->CreateRS({})), "AND[BETWEEN(1);>=(1);]");
    auto upper_longer =
        range<SQLVTSCInRange>(row_of(column_ref(0), column_ref(1)), row_of(integer(7)), row_of(integer(7), integer(9)));
    // The first element has 7 as both bounds and becomes an equality; the second has only the
    // upper bound 9.
    EXPECT_EQ(shape(*upper_longer->CreateRS({})), "AND[=(1);<=(1);]");
    auto single = range<SQLVTSCInRange>(row_of(column_ref(0)), row_of(integer(1)), row_of(integer(3)));
    EXPECT_EQ(shape(*single->CreateRS({})), "BETWEEN(1)");
}

TEST(PlanRange, TypesAreDecidedElementByElement) {
    SQLParameter parameter;
    auto promoted =
        range<SQLVTSCBetween>(row_of(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCParameterRef>(&parameter))),
                              row_of(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCRealConst>(1.5))), row_of(integer(2)));
    promoted->CheckTypes();
    // The bounds are REAL 1.5 and INTEGER 2, and the tested parameter takes REAL, the type that
    // holds both. The type is marked weak, as it was derived from the context.
    EXPECT_EQ(parameter.GetType(), QUARL_REAL);
    EXPECT_TRUE(parameter.IsWeak());

    auto dates =
        range<SQLVTSCBetween>(row_of(column_ref(0, QUARL_DATE)), row_of(integer(700000)), row_of(integer(800000)));
    dates->CheckTypes();
    // The INTEGER literals are reinterpreted as DATE to suit the column; the column itself is not
    // wrapped.
    EXPECT_EQ(dump_of([&] { dates->Dump(); }),
              "Between(\n   expr: ( ColumnRef(0,0) )\n   lower: ( ReinterpretCast(IntegerConst(700000),QUARL_DATE) )\n"
              "   upper: ( ReinterpretCast(IntegerConst(800000),QUARL_DATE) )\n)\n");

    // Where one bound has no element, the other alone decides; elements of the tested row beyond both bounds
    // take no part.
    auto uneven =
        range<SQLVTSCBetween>(row_of(column_ref(0, QUARL_DATE), column_ref(1, QUARL_DATE), column_ref(2, QUARL_STRING)),
                              row_of(integer(700000), integer(700001)), row_of(integer(800000)));
    uneven->CheckTypes();
    // The STRING column raises no error, as no bound faces it, and the upper row is not filled up
    // to the length of the lower.
    EXPECT_EQ(dump_of([&] { uneven->Dump(); }),
              "Between(\n   expr: ( ColumnRef(0,0), ColumnRef(0,1), ColumnRef(0,2) )\n"
              "   lower: ( ReinterpretCast(IntegerConst(700000),QUARL_DATE), "
              "ReinterpretCast(IntegerConst(700001),QUARL_DATE) )\n"
              "   upper: ( ReinterpretCast(IntegerConst(800000),QUARL_DATE) )\n)\n");

    // The two predicates refuse the same operands with a different state and message, so each pair
    // is checked for both.
    for (bool in_range : {false, true}) {
        // A factory instead of a value, because each bound needs an expression of its own to own.
        auto text = [] { return SQLVTSCValueExprPtr(std::make_unique<SQLVTSCStringConst>("x", 1)); };
        SQLVTSCSearchCondPtr refused;
        if (in_range)
            refused = range<SQLVTSCInRange>(row_of(column_ref(0, QUARL_DATE)), row_of(text()), row_of(text()));
        else
            refused = range<SQLVTSCBetween>(row_of(column_ref(0, QUARL_DATE)), row_of(text()), row_of(text()));
        RaisedError error = raised_by([&] { refused->CheckTypes(); });
        EXPECT_EQ(error.state, in_range ? "42T23" : "42T02");
        EXPECT_EQ(error.message,
                  in_range ? "Incompatible types for INRANGE operator" : "Incompatible types for BETWEEN operator");
        EXPECT_EQ(error.line, 8);
    }
}

TEST(PlanRange, ArrayValuesAreRefusedAndClonesAreWhole) {
    // Only the upper bound is an array, of depth 3; one such operand is enough for the refusal.
    auto array =
        range<SQLVTSCBetween>(row_of(column_ref(0)), row_of(integer(1)), row_of(column_ref(2, QUARL_INTEGER, 3)));
    RaisedError error = raised_by([&] { array->CheckArrayUse(); });
    EXPECT_EQ(error.state, "42I49");
    EXPECT_EQ(error.message, "Array values can only be compared for equality");
    EXPECT_EQ(error.line, 8);

    auto original =
        range<SQLVTSCInRange>(row_of(column_ref(0), column_ref(1)), row_of(integer(1), integer(2)), row_of(integer(3)));
    SQLVTSCSearchCondPtr copy = original->Clone();
    // IsInRange is checked on the copy because a clone has to keep its kind: as a BETWEEN, the
    // same rows would give another condition.
    EXPECT_TRUE(static_cast<SQLVTSCRange&>(*copy).IsInRange());
    EXPECT_EQ(dump_of([&] { copy->Dump(); }), dump_of([&] { original->Dump(); }));
    // The copy is converted after its source is gone, so it must own all three of its rows.
    original.reset();
    EXPECT_EQ(shape(*copy->CreateRS({})), "AND[BETWEEN(1);>=(1);]");
    EXPECT_FALSE(SQLVTSCBetween(row_of(integer(1)), row_of(integer(1)), row_of(integer(1))).IsInRange());
}

// The expected message names the base class SQLVTSCRange for both predicates.
TEST(PlanRange, IsNeverRenumbered) {
    auto between = range<SQLVTSCBetween>(row_of(column_ref(0)), row_of(integer(1)), row_of(integer(2)));
    auto in_range = range<SQLVTSCInRange>(row_of(column_ref(0)), row_of(integer(1)), row_of(integer(2)));
    EXPECT_DEATH(between->MapColumnIds(0, {}), "SQLVTSCRange::MapColumnIds\\(\\) called");
    EXPECT_DEATH(in_range->MapColumnIds(0, {}), "SQLVTSCRange::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
