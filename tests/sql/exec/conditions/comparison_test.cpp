/*
 * Checks comparisons, BETWEEN and IN lists over row values: their truth values, how many operands
 * they read, their costs, and how nullified columns narrow their results. Operands are ProbeValue
 * objects that give a fixed value and count their evaluations. Helpers build lists of probes, the
 * condition takes the list over, and bound_evaluate binds it before evaluating. Raw pointers kept
 * beside a list let a test ask afterwards whether an operand was read.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/probes.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

// Short names for the tables below. They are also joined with | to form sets of possible results,
// such as F | U.
constexpr SQLTruthValue F = kTruthFalse;
constexpr SQLTruthValue T = kTruthTrue;
constexpr SQLTruthValue U = kTruthUnknown;

// An integer, or NULL.
using Int = std::optional<int32_t>;

// A NULL still carries the integer type, so both operands of a comparison have the same type.
SQLValueStore value_of(Int v) {
    return v ? sql_integer(*v) : sql_null(QUARL_INTEGER);
}

// Probes in a list, and where they are.
struct Row {
    // The list owns the probes and the vector only points at them. After the list is moved into a
    // condition, the pointers are valid as long as that condition lives.
    pSQLRSSCValueExprList list;
    std::vector<ProbeValue*> probes;
};

Row row(const std::vector<Int>& values) {
    Row r;
    for (Int v : values) {
        auto p = std::make_unique<ProbeValue>(value_of(v));
        // The pointer is taken before the move. Moving a unique_ptr leaves the probe where it is,
        // so the address stays right.
        r.probes.push_back(p.get());
        r.list.push_back(std::move(p));
    }
    return r;
}

Row strings(const std::vector<const char*>& texts) {
    Row r;
    for (const char* text : texts) {
        auto p = std::make_unique<ProbeValue>(sql_string(text));
        r.probes.push_back(p.get());
        r.list.push_back(std::move(p));
    }
    return r;
}

template <class Condition>
SQLTruthValue bound_evaluate(Condition& condition) {
    SQLPrepareContext context(0, 0);
    // Operands are bound before the evaluation; the tests go through this helper so that the order
    // is kept.
    condition.GetValueStore(context);
    return condition.Evaluate();
}

SQLTruthValue compare(const std::vector<Int>& left, int oper, const std::vector<Int>& right) {
    // The list of a temporary Row is moved, not copied, and the discarded probe pointers are not
    // needed here.
    SQLRSSCComparison comparison(row(left).list, oper, row(right).list);
    return bound_evaluate(comparison);
}

TEST(Comparison, OperatorsAreNamedInTheirInternalOrder) {
    const char* const kNames[] = {"EQUAL",        "NOT_EQUAL",          "LESS_THAN",
                                  "GREATER_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN_OR_EQUAL"};
    for (int oper = kCompEqual; oper <= kCompGreaterThanOrEqual; ++oper)
        EXPECT_STREQ(sql_comp_oper_name(oper), kNames[oper]);
    // The last valid code is 5, so 6 is the first one without a name.
    EXPECT_DEATH(sql_comp_oper_name(6), "Unexpected operator 6");
}

TEST(Comparison, RowValuesCompareAsOneEqualityOrLexicographically) {
    struct Case {
        std::vector<Int> left;
        int oper;
        std::vector<Int> right;
        SQLTruthValue expected;
    };
    // Equality looks for any unequal pair: (1, NULL) = (2, 5) is false because 1 and 2 differ, but
    // against (1, 5) it is unknown. An ordering goes from left to right: (2, NULL) > (1, 9) is
    // true at the first position, while (NULL, 1) < (2, 0) is unknown there and the second pair
    // cannot settle it.
    const Case cases[] = {
        {{1, {}}, kCompEqual, {2, 5}, F},       {{1, {}}, kCompEqual, {1, 5}, U},
        {{1, {}}, kCompNotEqual, {2, 5}, T},    {{1, {}}, kCompNotEqual, {1, 5}, U},
        {{1, 2}, kCompLessThan, {1, 3}, T},     {{1, 2}, kCompLessThanOrEqual, {1, 2}, T},
        {{1, 2}, kCompLessThan, {1, 2}, F},     {{1, 2}, kCompGreaterThanOrEqual, {1, 2}, T},
        {{1, 2}, kCompGreaterThan, {1, 2}, F},  {{{}, 1}, kCompLessThan, {2, 0}, U},
        {{2, {}}, kCompGreaterThan, {1, 9}, T}, {{5}, kCompGreaterThan, {4}, T},
        {{5}, kCompNotEqual, {5}, F},
    };
    for (const Case& c : cases) EXPECT_EQ(compare(c.left, c.oper, c.right), c.expected) << sql_comp_oper_name(c.oper);
}

TEST(Comparison, AnOrderingIsDecidedByTheFirstUnequalPositionAndReadsNoFurther) {
    Row left = row({1, 7, 3}), right = row({2, 0, 0});
    // The first pair, 1 and 2, decides the result, so the third operand must stay unread. Its
    // pointer is taken before the list is moved away.
    ProbeValue* unread = left.probes[2];
    SQLRSSCComparison comparison(std::move(left.list), kCompLessThan, std::move(right.list));
    EXPECT_EQ(bound_evaluate(comparison), T);
    EXPECT_EQ(unread->evaluations, 0);
}

TEST(Comparison, StringsIgnoreTrailingBlanksAndOrderByTheStoreCollation) {
    SQLRSSCComparison equal(strings({"ab"}).list, kCompEqual, strings({"ab   "}).list);
    EXPECT_EQ(bound_evaluate(equal), T);
    // With the trailing blank ignored the two are equal, so less-than is false.
    SQLRSSCComparison less(strings({"ab"}).list, kCompLessThan, strings({"ab "}).list);
    EXPECT_EQ(bound_evaluate(less), F);
    SQLRSSCComparison ordered(strings({"ab"}).list, kCompLessThan, strings({"b"}).list);
    EXPECT_EQ(bound_evaluate(ordered), T);
}

TEST(Comparison, BetweenTestsBothBoundsAsRowValues) {
    struct Case {
        std::vector<Int> x, lo, hi;
        SQLTruthValue expected;
        bool reads_upper;
    };
    // Only a false lower test spares the upper one: 5 against the bounds 6 and 10 stops at once.
    // With a NULL lower bound the upper one still matters, since 5 <= 3 makes the result false
    // while 5 <= 10 leaves it unknown.
    const Case cases[] = {
        {{5}, {1}, {10}, T, true},  {{5}, {6}, {10}, F, false},        {{5}, {{}}, {3}, F, true},
        {{5}, {{}}, {10}, U, true}, {{1, 5}, {1, 2}, {1, 9}, T, true}, {{1, 5}, {1, 6}, {1, 9}, F, false},
        {{{}}, {1}, {10}, U, true}, {{10}, {1}, {10}, T, true},
    };
    for (const Case& c : cases) {
        Row x = row(c.x), lo = row(c.lo), hi = row(c.hi);
        // The first value of the upper bound is enough to watch, because a comparison starts
        // there.
        ProbeValue* upper = hi.probes[0];
        SQLRSSCBetween between(std::move(x.list), std::move(lo.list), std::move(hi.list));
        EXPECT_EQ(bound_evaluate(between), c.expected);
        EXPECT_EQ(upper->evaluations != 0, c.reads_upper);
    }
}

TEST(Comparison, InListIsAnOrOfEqualities) {
    struct Case {
        Int tested;
        std::vector<Int> set;
        SQLTruthValue expected;
    };
    // 3 is found in (1, NULL, 3) and gives true. 4 is not found, and the NULL turns false into
    // unknown. An empty set gives false even for a NULL on the left, as there is nothing to
    // compare.
    const Case cases[] = {
        {3, {1, {}, 3}, T}, {4, {1, {}, 3}, U}, {4, {}, F}, {{}, {1}, U}, {{}, {}, F}, {2, {2, 5}, T},
    };
    for (const Case& c : cases) {
        auto tested = std::make_unique<ProbeValue>(value_of(c.tested));
        SQLRSSCInSet in(std::move(tested), row(c.set).list);
        EXPECT_EQ(bound_evaluate(in), c.expected);
    }
    Row set = row({7, 8});
    // The set is read in order, so the match on 7 must leave the 8 unread.
    ProbeValue* after_match = set.probes[1];
    SQLRSSCInSet in(std::make_unique<ProbeValue>(sql_integer(7)), std::move(set.list));
    EXPECT_EQ(bound_evaluate(in), T);
    EXPECT_EQ(after_match->evaluations, 0);
}

TEST(Comparison, CostsAddTheListsUp) {
    double major = 0, minor = 0;
    SQLRSSCInSet in(std::make_unique<ProbeValue>(sql_integer(1)), row({1, 2, 3, 4}).list);
    in.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 0);
    EXPECT_DOUBLE_EQ(minor, 9);
    SQLRSSCComparison pair(row({1, 2}).list, kCompEqual, row({1, 2}).list);
    pair.GetCost(major, minor);
    // The value goes from 9 down to 3 although the variables are not reset, so GetCost sets them
    // and does not add to them.
    EXPECT_DOUBLE_EQ(minor, 3);
    SQLRSSCBetween between(row({1}).list, row({1}).list, row({1}).list);
    between.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(minor, 3);
}

// Operands that are certainly NULL (2), never NULL (1) or either (4) when the given columns are nullified.
pSQLRSSCValueExprList nullabilities(const std::vector<int32_t>& answers) {
    pSQLRSSCValueExprList list;
    // The second argument is the probe's answer about NULL, and the value 0 is just a filler.
    for (int32_t answer : answers) list.push_back(std::make_unique<ProbeValue>(sql_integer(0), answer));
    return list;
}

TEST(Comparison, NullifiedColumnsNarrowTheTruthValues) {
    const SQLColumnRanges ranges{{0, 3}};
    struct Case {
        int oper;
        std::vector<int32_t> left, right;
        SQLTruthSet expected;
    };
    // In the first row each pair has a NULL, so no pair can differ and only unknown is left. In
    // the second row the last pair may differ, which adds false, but never true; for not-equal
    // that becomes true or unknown. An ordering whose first pair is never NULL can end in any of
    // the three.
    const Case comparisons[] = {
        {kCompEqual, {kCertainlyNull, kNeverNull}, {kNeverNull, kCertainlyNull}, U},
        {kCompEqual, {kCertainlyNull, kNeverNull}, {kNeverNull, kNeverNull}, F | U},
        {kCompEqual, {kNeverNull}, {kMaybeNull}, kTruthSetAll},
        {kCompNotEqual, {kCertainlyNull, kNeverNull}, {kNeverNull, kNeverNull}, T | U},
        {kCompNotEqual, {kCertainlyNull}, {kNeverNull}, U},
        {kCompLessThan, {kNeverNull, kCertainlyNull}, {kNeverNull, kNeverNull}, kTruthSetAll},
        {kCompLessThan, {kNeverNull}, {kCertainlyNull}, U},
    };
    for (const Case& c : comparisons) {
        SQLRSSCComparison comparison(nullabilities(c.left), c.oper, nullabilities(c.right));
        EXPECT_EQ(comparison.GetNullifiedBehaviour(0, ranges), c.expected) << sql_comp_oper_name(c.oper);
    }
    const auto between = [&](int32_t x, int32_t lo, int32_t hi) {
        SQLRSSCBetween b(nullabilities({x}), nullabilities({lo}), nullabilities({hi}));
        return b.GetNullifiedBehaviour(0, ranges);
    };
    EXPECT_EQ(between(kCertainlyNull, kNeverNull, kNeverNull), U);
    EXPECT_EQ(between(kNeverNull, kCertainlyNull, kCertainlyNull), U);
    // The lower test is unknown, so the result is false when the upper test fails and unknown
    // otherwise; it cannot be true.
    EXPECT_EQ(between(kNeverNull, kCertainlyNull, kNeverNull), F | U);
    EXPECT_EQ(between(kNeverNull, kNeverNull, kMaybeNull), kTruthSetAll);
    const auto in = [&](int32_t tested, const std::vector<int32_t>& set) {
        SQLRSSCInSet i(std::make_unique<ProbeValue>(sql_integer(0), tested), nullabilities(set));
        return i.GetNullifiedBehaviour(0, ranges);
    };
    // The empty set is decided before the tested value is looked at, so even a certain NULL gives
    // false.
    EXPECT_EQ(in(kCertainlyNull, {}), F);
    EXPECT_EQ(in(kCertainlyNull, {kNeverNull}), U);
    EXPECT_EQ(in(kNeverNull, {kCertainlyNull, kCertainlyNull}), U);
    // Without a NULL on either side unknown drops out, and a match or no match remains.
    EXPECT_EQ(in(kNeverNull, {kNeverNull, kNeverNull}), F | T);
    EXPECT_EQ(in(kMaybeNull, {kNeverNull}), kTruthSetAll);
    // One NULL among the set's values is enough to stop any narrowing.
    EXPECT_EQ(in(kNeverNull, {kNeverNull, kCertainlyNull}), kTruthSetAll);
}

SQLValueExprPtr column(int32_t level, int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(level, number, sql_column("c", QUARL_INTEGER));
}

TEST(Comparison, AnEquiJoinComparesLeftColumnsWithRightColumnsForEquality) {
    const auto equi_join = [](SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
        pSQLRSSCValueExprList l, r;
        l.push_back(std::move(left));
        r.push_back(std::move(right));
        // The argument 3 is the number of columns on the left side of the join, so column 0
        // belongs to the left and column 4 to the right.
        return SQLRSSCComparison(std::move(l), oper, std::move(r)).IsEquiJoin(3);
    };
    EXPECT_EQ(equi_join(column(0, 0), kCompEqual, column(0, 4)), 1);
    // The sides are not swapped for the caller: the left operand must come from the left input.
    EXPECT_EQ(equi_join(column(0, 4), kCompEqual, column(0, 0)), 0);
    EXPECT_EQ(equi_join(column(0, 0), kCompEqual, std::make_unique<ProbeValue>(sql_integer(5))), 0);
    EXPECT_EQ(equi_join(column(0, 0), kCompLessThan, column(0, 4)), 0);
    // An outer column belongs to neither input, even though its number 0 lies in the left range.
    EXPECT_EQ(equi_join(column(-1, 0), kCompEqual, column(0, 4)), 0);
}

TEST(Comparison, CloneEvaluatesItsOwnOperands) {
    SQLRSSCComparison comparison(row({1}).list, kCompLessThan, row({2}).list);
    // The original is never bound, so the copy has to give its result, 1 < 2, from operands of its
    // own.
    SQLSearchCondPtr copy = comparison.Clone(nullptr);
    EXPECT_EQ(bound_evaluate(*copy), T);
}

}  // namespace
}  // namespace tarv::test
