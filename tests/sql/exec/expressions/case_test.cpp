/*
 * Checks the simple CASE, the searched CASE and COALESCE, which all choose one of several results
 * and leave the rest unevaluated. Small helpers build the clauses, and an operand that raises an
 * error when evaluated stands wherever evaluation must not reach. Further tests cover what is
 * derived from all the branches together: the descriptor, the cost, the behaviour under nullified
 * columns, the order of destruction, and copies.
 */
#include "sql/exec/expressions/case.h"

#include <gtest/gtest.h>

#include "expression_fixture.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

/// An INTEGER that raises "22012" when it is evaluated.
SQLValueExprPtr failing() {
    // Modulo rather than division, because dividing two integers would make the operand a REAL.
    return std::make_unique<SQLRSSCModulo>(integer(1), integer(0));
}

// A clause for the simple CASE: it carries a value to compare with the operand and no condition. A
// null result stands for THEN NULL.
SQLRSSCCase::WhenClause when(SQLValueExprPtr value, SQLValueExprPtr result) {
    SQLRSSCCase::WhenClause clause;
    clause.when = std::move(value);
    clause.result = std::move(result);
    return clause;
}

/// WHEN left = right THEN result.
SQLRSSCCase::WhenClause when_equal(SQLValueExprPtr left, SQLValueExprPtr right, SQLValueExprPtr result) {
    // The comparison takes lists of values on both sides; here each list has one element. The
    // clause gets a condition and no when value, which is the form for a searched CASE.
    pSQLRSSCValueExprList lefts, rights;
    lefts.push_back(std::move(left));
    rights.push_back(std::move(right));
    SQLRSSCCase::WhenClause clause;
    clause.condition = std::make_unique<SQLRSSCComparison>(std::move(lefts), kCompEqual, std::move(rights));
    clause.result = std::move(result);
    return clause;
}

// Clauses own their expressions and can only be moved, while a braced initializer list would have
// to copy them. They are appended in argument order, and that order decides which match comes
// first.
template <class... Clauses>
SQLRSSCCase::WhenClauses clauses(Clauses&&... each) {
    SQLRSSCCase::WhenClauses list;
    (list.push_back(std::forward<Clauses>(each)), ...);
    return list;
}

TEST(SimpleCase, ChoosesTheFirstEqualWhenValue) {
    InputRow row(2);
    SQLRSSCSimpleCase chosen(row.column(0), clauses(when(integer(1), text("one")), when(integer(2), text("two"))),
                             text("other"));
    row[0].SetInteger(2);
    EXPECT_EQ(row.evaluate(chosen).GetBytes(), "two");
    row[0].SetInteger(3);
    EXPECT_EQ(row.evaluate(chosen).GetBytes(), "other");

    // A NULL operand evaluates no when value, and a NULL when value never matches.
    row[0].SetNull();
    row[1].SetInteger(5);
    row[1].SetNull();
    // The when value raises an error if it is evaluated, so reaching the ELSE shows that it was
    // skipped.
    SQLRSSCSimpleCase null_operand(row.column(0), clauses(when(failing(), text("x"))), text("else"));
    EXPECT_EQ(row.evaluate(null_operand).GetBytes(), "else");
    row[0].SetInteger(5);
    // Comparing 5 with NULL is unknown and therefore no match, and without an ELSE the result is
    // NULL.
    SQLRSSCSimpleCase null_when(row.column(0), clauses(when(row.column(1), text("x"))), nullptr);
    EXPECT_TRUE(row.evaluate(null_when).IsNullValue());

    // A matching clause without a result is NULL; later clauses and the ELSE are not used.
    SQLRSSCSimpleCase then_null(integer(1), clauses(when(integer(1), nullptr), when(failing(), text("x"))),
                                text("else"));
    EXPECT_TRUE(row.evaluate(then_null).IsNullValue());
}

TEST(SearchedCase, TreatsUnknownAsFalse) {
    InputRow row(1);
    row[0].SetInteger(1);
    row[0].SetNull();
    // NULL = 1 is unknown, so the search goes on to 1 = 1 and gives "yes" rather than "null".
    SQLRSSCSearchedCase searched(
        clauses(when_equal(row.column(0), integer(1), text("null")), when_equal(integer(1), integer(1), text("yes"))),
        text("no"));
    EXPECT_EQ(row.evaluate(searched).GetBytes(), "yes");
    SQLRSSCSearchedCase none(clauses(when_equal(integer(1), integer(2), text("yes"))), nullptr);
    EXPECT_TRUE(row.evaluate(none).IsNullValue());
}

TEST(Coalesce, StopsAtTheFirstValueThatIsNotNull) {
    InputRow row(2);
    row[0].SetInteger(0);
    row[0].SetNull();
    row[1].SetInteger(7);
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(row.column(0));
    arguments.push_back(row.column(1));
    arguments.push_back(failing());
    SQLRSSCCoalesce coalesce(std::move(arguments));
    // The third argument would raise an error, so the 7 shows that evaluation stopped at the
    // second.
    EXPECT_EQ(row.evaluate(coalesce).GetInteger(), 7);
    row[1].SetNull();
    // With both columns NULL the third argument is reached, and its error comes through.
    EXPECT_EQ(state_of(row, coalesce), "22012");

    // The type comes from all the arguments together, not from the one chosen: a REAL among
    // integers makes the whole expression REAL. The descriptor stays nullable even though the last
    // argument is a constant.
    std::vector<SQLValueExprPtr> mixed;
    mixed.push_back(row.column(0));
    mixed.push_back(real(2.5));
    mixed.push_back(integer(3));
    SQLRSSCCoalesce widened(std::move(mixed));
    const SQLValueStore& third = row.evaluate(widened);
    EXPECT_EQ(third.GetType(), QUARL_REAL);
    EXPECT_EQ(third.GetReal(), 2.5);
    EXPECT_EQ(widened.GetColumnDescriptor().nullable, kColumnNullable);
}

TEST(Case, DescriptorCombinesTheResults) {
    auto typed = [](int32_t type, int32_t length, int8_t kind) {
        return std::make_unique<SQLRSSCColumnRef>(
            0, 0, ColumnDescriptor("", type, length, false, kind, kColumnNotNullable, 1));
    };
    // INTEGER and REAL combine to REAL. The result is not nullable because both branches are not
    // and an ELSE is there.
    SQLRSSCSearchedCase numbers(clauses(when_equal(integer(1), integer(1), typed(QUARL_INTEGER, 0, kLengthFixed))),
                                typed(QUARL_REAL, 0, kLengthFixed));
    ColumnDescriptor number = numbers.GetColumnDescriptor();
    EXPECT_EQ(number.type, QUARL_REAL);
    EXPECT_EQ(number.nullable, kColumnNotNullable);

    // The longer length wins, 8 over 5, and since the lengths differ the result is of variable
    // length although both branches are fixed.
    SQLRSSCSearchedCase texts(clauses(when_equal(integer(1), integer(1), typed(QUARL_STRING, 5, kLengthFixed))),
                              typed(QUARL_ML_STRING, 8, kLengthFixed));
    ColumnDescriptor text_described = texts.GetColumnDescriptor();
    EXPECT_EQ(text_described.type, QUARL_ML_STRING);
    EXPECT_EQ(text_described.length, 8);
    EXPECT_EQ(text_described.length_kind, kLengthVariable);

    // With equal lengths the result stays fixed, but one length that is fixed only at execution
    // makes that hold for the whole.
    SQLRSSCSearchedCase same_length(clauses(when_equal(integer(1), integer(1), typed(QUARL_STRING, 5, kLengthFixed))),
                                    typed(QUARL_STRING, 5, kLengthFixedAtExec));
    EXPECT_EQ(same_length.GetColumnDescriptor().length_kind, kLengthFixedAtExec);

    // INTEGER and STRING have no common type; the descriptor says so with type 0 instead of
    // raising an error.
    SQLRSSCSearchedCase unresolved(clauses(when_equal(integer(1), integer(1), typed(QUARL_INTEGER, 0, kLengthFixed))),
                                   typed(QUARL_STRING, 0, kLengthFixed));
    EXPECT_EQ(unresolved.GetColumnDescriptor().type, 0);

    // Without an ELSE a row may match nothing, so the result is nullable although its only THEN
    // value is a constant.
    SQLRSSCSimpleCase without_else(integer(1), clauses(when(integer(1), integer(2))), nullptr);
    EXPECT_EQ(without_else.GetColumnDescriptor().nullable, kColumnNullable);
}

TEST(Case, CostWeighsTheClausesByTheirPosition) {
    // Operand, when values, results and ELSE cost (0, 1) each; with two clauses the share is 1/3.
    SQLRSSCSimpleCase simple(integer(0), clauses(when(integer(1), integer(2)), when(integer(3), integer(4))),
                             integer(5));
    double major = -1, minor = -1;
    simple.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 0);
    // The terms are 1 for the node, 1 for the operand, 1 + 1/3 for the when values, 2/3 + 2/9 for
    // the results and 1/9 for the ELSE, together 4 1/3. A later clause weighs less because it is
    // reached less often.
    EXPECT_DOUBLE_EQ(minor, 1 + 1 + (1 + 1.0 / 3) + (2.0 / 3 + 2.0 / 9) + 1.0 / 9);
    SQLRSSCSimpleCase without_else(integer(0), clauses(when(integer(1), nullptr)), nullptr);
    without_else.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(minor, 1 + 1 + (1 + 0.5) + 0.25);
}

TEST(Case, CostWeighsTheMajorFiguresAsTheMinorOnes) {
    // An uncorrelated scalar subquery costs (1, 0); compared with a constant, (1, 1).
    auto subquery = [] {
        // The table can be empty, as a cost is asked for without reading rows.
        return std::make_unique<SQLRSSCScalarSubquery>(memory_table({sql_column("n", QUARL_INTEGER)}, {}));
    };
    SQLRSSCSearchedCase searched(
        clauses(when_equal(subquery(), integer(1), subquery()), when_equal(subquery(), integer(2), subquery())),
        subquery());
    double major = -1, minor = -1;
    searched.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 1 + 1.0 / 3 + 2.0 / 3 + 2.0 / 9 + 1.0 / 9);
    EXPECT_DOUBLE_EQ(minor, 1 + 1 + 2.0 / 3);
}

TEST(Case, DeletesItsPartsInTheirOrder) {
    // Operand, when value, result, ELSE: each a subquery whose leaf traces its destruction.
    std::vector<uint32_t> leaves;
    auto subquery = [&] {
        auto leaf = memory_table({sql_column("n", QUARL_INTEGER)}, {});
        leaves.push_back(leaf->GetNumber());
        return std::make_unique<SQLRSSCScalarSubquery>(std::move(leaf));
    };
    // Made in separate statements because the arguments of one call may be evaluated in any order.
    // The ELSE is made inside the call below, when the other three already exist, so the recorded
    // leaves stand in the order operand, when value, result, ELSE.
    SQLValueExprPtr operand = subquery();
    SQLValueExprPtr when_value = subquery();
    SQLValueExprPtr result = subquery();
    auto simple = std::make_unique<SQLRSSCSimpleCase>(
        std::move(operand), clauses(when(std::move(when_value), std::move(result))), subquery());
    // The trace is on only around the destruction. The captured text must match in full, so any
    // other traced line would fail the test.
    set_sql_trace(4);
    testing::internal::CaptureStderr();
    simple.reset();
    const std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    std::string expected;
    for (const uint32_t leaf : leaves) expected += "[" + std::to_string(leaf) + "]SQLRowSource destructor\n";
    EXPECT_EQ(trace, expected);
}

TEST(Case, NullifiedBehaviourFollowsTheReachableClauses) {
    auto column = [](int32_t number) {
        return std::make_unique<SQLRSSCColumnRef>(0, number, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    };
    const SQLColumnRanges nullified{{0, 0}};
    // The operand is certainly NULL, so no clause can match and only the ELSE counts, the constant
    // 3.
    SQLRSSCSimpleCase null_operand(column(0), clauses(when(integer(1), integer(2))), integer(3));
    EXPECT_EQ(null_operand.GetNullifiedBehaviour(0, nullified), kNeverNull);
    // The condition compares a certain NULL and can never be true; what is left is the ELSE, the
    // nullified column itself.
    SQLRSSCSearchedCase unreachable(clauses(when_equal(column(0), integer(1), integer(2))), column(0));
    EXPECT_EQ(unreachable.GetNullifiedBehaviour(0, nullified), kCertainlyNull);
    SQLRSSCSearchedCase never_null(clauses(when_equal(column(1), integer(1), integer(2))), integer(3));
    EXPECT_EQ(never_null.GetNullifiedBehaviour(0, nullified), kNeverNull);
    // Whether the condition holds is open, but both ways end in NULL: the result is nullified and
    // there is no ELSE.
    SQLRSSCSearchedCase all_null(clauses(when_equal(column(1), integer(1), column(0))), nullptr);
    EXPECT_EQ(all_null.GetNullifiedBehaviour(0, nullified), kCertainlyNull);

    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(column(0));
    arguments.push_back(column(1));
    // The first argument is certainly NULL, so the answer is that of the second, which may be
    // NULL. In the next check a constant takes that place and rules NULL out, and with no
    // arguments at all nothing but NULL remains.
    EXPECT_EQ(SQLRSSCCoalesce(std::move(arguments)).GetNullifiedBehaviour(0, nullified), kMaybeNull);
    std::vector<SQLValueExprPtr> with_constant;
    with_constant.push_back(column(0));
    with_constant.push_back(integer(1));
    EXPECT_EQ(SQLRSSCCoalesce(std::move(with_constant)).GetNullifiedBehaviour(0, nullified), kNeverNull);
    EXPECT_EQ(SQLRSSCCoalesce(std::vector<SQLValueExprPtr>{}).GetNullifiedBehaviour(0, nullified), kCertainlyNull);
}

TEST(Case, ArrayResultsSetEveryValueNullAndCopiesAreOtherObjects) {
    InputRow row(1);
    row[0].SetArray(3);
    for (int32_t i = 0; i < 3; ++i) {
        row[0].GetElement(i).SetInteger(i);
    }
    auto array = [&] {
        return std::make_unique<SQLRSSCColumnRef>(0, 0, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable, 3));
    };
    // 1 does not match 2 and there is no ELSE, so the result is NULL. For an array that means an
    // array of the declared three elements, each of them NULL, rather than a single NULL value.
    SQLRSSCSimpleCase chosen(integer(1), clauses(when(integer(2), array())), nullptr);
    const SQLValueStore& result = row.evaluate(chosen);
    ASSERT_EQ(result.GetType(), QUARL_ARRAY);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(result.GetElement(i).IsNullValue());
    }
    SQLRSSCSimpleCase matched(integer(2), clauses(when(integer(2), array())), nullptr);
    EXPECT_EQ(row.evaluate(matched).GetElement(2).GetInteger(), 2);

    // Equality for a CASE is identity: it equals itself but not its own copy, unlike the
    // arithmetic nodes, whose clones compare equal. The copy must still evaluate like the
    // original.
    SQLValueExprPtr copy = chosen.Clone(nullptr);
    EXPECT_TRUE(chosen.Equals(chosen));
    EXPECT_FALSE(chosen.Equals(*copy));
    EXPECT_TRUE(row.evaluate(*copy).GetElement(0).IsNullValue());
}

}  // namespace
}  // namespace tarv::test
