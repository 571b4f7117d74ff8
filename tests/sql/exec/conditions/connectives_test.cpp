/*
 * Exercises AND, OR and NOT over probe conditions, whose answers, costs and truth sets the tests
 * choose. A test builds probes, moves their ownership into a connective and keeps raw pointers,
 * through which it reads afterwards how often each operand was evaluated or reset. This shows not
 * just the results but also the short cuts, the order of the operands and which objects a
 * connective really holds.
 */
#include <gtest/gtest.h>

#include "sql/base/truth.h"
#include "sql/exec/conditions/probes.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

// A probe together with a plain pointer to it. The pointer outlasts the move of `owned` into a
// connective, but must not be used once that connective is destroyed.
struct Probed {
    std::unique_ptr<ProbeCondition> owned;
    ProbeCondition* probe;
};

Probed probe(SQLTruthValue answer, double major = 1, double minor = 1, SQLTruthSet set = kTruthSetAll) {
    auto owned = std::make_unique<ProbeCondition>(answer, major, minor, set);
    // Taken before the move, which leaves `owned` empty.
    ProbeCondition* raw = owned.get();
    return {std::move(owned), raw};
}

// The truth values also serve as the bits of a truth set: T | U is the set that holds TRUE and
// UNKNOWN.
constexpr SQLTruthValue F = kTruthFalse;
constexpr SQLTruthValue T = kTruthTrue;
constexpr SQLTruthValue U = kTruthUnknown;

TEST(Connectives, EvaluateInKleeneLogicAndStopAsSoonAsTheAnswerIsDecided) {
    struct Case {
        SQLTruthValue a, b, and_, or_;
        bool and_reads_b, or_reads_b;
    };
    // Each row gives a, b, a AND b, a OR b, and whether either connective has to read b. In {F, U,
    // F, U, false, true}, FALSE settles the AND at once, while the OR must read b and becomes
    // UNKNOWN. An UNKNOWN on the left settles neither, so b is read for both.
    const Case cases[] = {
        {T, T, T, T, true, false}, {T, F, F, T, true, false}, {T, U, U, T, true, false},
        {F, T, F, T, false, true}, {F, F, F, F, false, true}, {F, U, F, U, false, true},
        {U, T, U, T, true, true},  {U, F, F, U, true, true},  {U, U, U, U, true, true},
    };
    for (const Case& c : cases) {
        auto a = probe(c.a), b = probe(c.b);
        SQLRSSCAnd conjunction(std::move(a.owned), std::move(b.owned));
        EXPECT_EQ(conjunction.Evaluate(), c.and_) << c.a << " AND " << c.b;
        EXPECT_EQ(b.probe->evaluations, c.and_reads_b ? 1 : 0) << c.a << " AND " << c.b;

        // Fresh probes, since the first pair now belongs to the conjunction and has already been
        // counted.
        auto x = probe(c.a), y = probe(c.b);
        SQLRSSCOr disjunction(std::move(x.owned), std::move(y.owned));
        EXPECT_EQ(disjunction.Evaluate(), c.or_) << c.a << " OR " << c.b;
        EXPECT_EQ(y.probe->evaluations, c.or_reads_b ? 1 : 0) << c.a << " OR " << c.b;
    }
    // The first pair spells out its type so that the element type of the list can be deduced; the
    // others follow it.
    for (const auto& [operand, negation] : {std::pair{F, T}, {T, F}, {U, U}}) {
        SQLRSSCNot negated(probe(operand).owned);
        EXPECT_EQ(negated.Evaluate(), negation);
    }
}

TEST(Connectives, NestedConjunctionsFlattenAndDisjunctionsDoNot) {
    auto a = probe(T), b = probe(T), c = probe(F);
    auto inner = std::make_unique<SQLRSSCAnd>(std::move(a.owned), std::move(b.owned));
    SQLRSSCAnd outer(std::move(inner), std::move(c.owned));
    ASSERT_EQ(outer.Operands().size(), 3u);
    // The flattened list holds the very probes that went into the inner AND, in their old order,
    // not copies of them.
    EXPECT_EQ(outer.Operands()[0].get(), a.probe);
    EXPECT_EQ(outer.Operands()[1].get(), b.probe);
    EXPECT_EQ(outer.Operands()[2].get(), c.probe);
    EXPECT_EQ(outer.Evaluate(), F);

    auto d = probe(F), e = probe(F), f = probe(T);
    auto inner_or = std::make_unique<SQLRSSCOr>(std::move(d.owned), std::move(e.owned));
    SQLRSSCOr outer_or(std::move(inner_or), std::move(f.owned));
    EXPECT_EQ(outer_or.Operands().size(), 2u);
    EXPECT_EQ(outer_or.Evaluate(), T);

    // A plain condition adds one entry and an AND adds its two operands, which makes 1 + 2 = 3.
    pSQLRSSCSearchCondList list;
    SQLRSSCSearchCond::AddToConjunctList(probe(T).owned, list);
    SQLRSSCSearchCond::AddToConjunctList(std::make_unique<SQLRSSCAnd>(probe(F).owned, probe(U).owned), list);
    EXPECT_EQ(list.size(), 3u);
}

TEST(Connectives, CostWeightsAreSquaredAndNotAddsOneToTheMinorCost) {
    pSQLRSSCSearchCondList four;
    for (int i = 0; i < 4; ++i) four.push_back(probe(T, 1, 1).owned);
    SQLRSSCAnd conjunction(std::move(four));
    double major = 0, minor = 0;
    conjunction.GetCost(major, minor);
    // A plain sum would be 4, so the operands do not all count in full.
    EXPECT_DOUBLE_EQ(major, 1.8125);
    EXPECT_DOUBLE_EQ(minor, 1.8125);

    SQLRSSCNot negated(probe(T, 3, 2).owned);
    // Both variables still hold 1.8125 here; the expected 3 and 3 show that GetCost overwrites
    // them instead of adding to them.
    negated.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 3);
    EXPECT_DOUBLE_EQ(minor, 3);
}

TEST(Connectives, SimplificationOrdersTheOperandsByCost) {
    // The major cost decides before the minor: (0, 1) comes before (0, 2), and both before (100,
    // 0), although that has the smallest minor cost.
    auto dear = probe(F, 100, 0), cheap = probe(F, 0, 2), cheapest = probe(T, 0, 1);
    pSQLRSSCSearchCondList operands;
    operands.push_back(std::move(dear.owned));
    operands.push_back(std::move(cheap.owned));
    operands.push_back(std::move(cheapest.owned));
    SQLSearchCondPtr conjunction = std::make_unique<SQLRSSCAnd>(std::move(operands));
    // The condition is moved into a call of its own method, so a raw pointer makes the call and
    // later shows that the same object came back.
    SQLRSSCSearchCond* before = conjunction.get();
    conjunction = before->SimplifySubqueries(std::move(conjunction));
    ASSERT_EQ(conjunction.get(), before);
    const auto& sorted = static_cast<SQLRSSCAnd&>(*conjunction).Operands();
    EXPECT_EQ(sorted[0].get(), cheapest.probe);
    EXPECT_EQ(sorted[1].get(), cheap.probe);
    EXPECT_EQ(sorted[2].get(), dear.probe);
    EXPECT_EQ(conjunction->Evaluate(), F);
    EXPECT_EQ(dear.probe->evaluations, 0);  // the short cut skips the dear operand
}

TEST(Connectives, TruthSetsCombineOverEveryPair) {
    const SQLColumnRanges none;
    // {T, U} AND {F} gives F for both pairs. {U} OR {F, T} gives U and T. NOT swaps F for T and
    // leaves U alone. The probes' own answers play no part here.
    SQLRSSCAnd conjunction(probe(T, 1, 1, T | U).owned, probe(T, 1, 1, F).owned);
    EXPECT_EQ(conjunction.GetNullifiedBehaviour(0, none), F);
    SQLRSSCOr disjunction(probe(T, 1, 1, U).owned, probe(T, 1, 1, F | T).owned);
    EXPECT_EQ(disjunction.GetNullifiedBehaviour(0, none), T | U);
    SQLRSSCNot negated(probe(T, 1, 1, F | U).owned);
    EXPECT_EQ(negated.GetNullifiedBehaviour(0, none), T | U);
}

TEST(Connectives, AnEquiJoinIsAConjunctionOfEquiJoins) {
    auto a = probe(T), b = probe(T);
    a.probe->equi_join = 1;
    b.probe->equi_join = 1;
    SQLRSSCAnd both(std::move(a.owned), std::move(b.owned));
    // Both operands must be equi-joins; one that is not, as in the second conjunction, makes the
    // whole answer 0.
    EXPECT_EQ(both.IsEquiJoin(2), 1);
    auto c = probe(T), d = probe(T);
    c.probe->equi_join = 1;
    SQLRSSCAnd one(std::move(c.owned), std::move(d.owned));
    EXPECT_EQ(one.IsEquiJoin(2), 0);
    SQLRSSCOr either(probe(T).owned, probe(T).owned);
    EXPECT_EQ(either.IsEquiJoin(2), 0);
}

TEST(Connectives, CloneCopiesEveryOperandAndResetReachesThemAll) {
    auto a = probe(U), b = probe(T);
    SQLRSSCNot negated(std::make_unique<SQLRSSCOr>(std::move(a.owned), std::move(b.owned)));
    SQLSearchCondPtr copy = negated.Clone(nullptr);
    EXPECT_EQ(copy->Evaluate(), F);
    // NOT (U OR T) is F in the copy, yet the original probe was never evaluated: the copy works on
    // operands of its own.
    EXPECT_EQ(a.probe->evaluations, 0);
    negated.Reset();
    EXPECT_EQ(a.probe->resets, 1);
    EXPECT_EQ(b.probe->resets, 1);
}

TEST(Connectives, TheTraceIndentsTheOperandsByOneLevel) {
    SQLRSSCNot negated(std::make_unique<SQLRSSCAnd>(probe(T).owned, probe(F).owned));
    negated.Print();  // silent while the trace is off
    set_sql_trace(0x100);
    testing::internal::CaptureStderr();
    negated.Print();
    const std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(trace, "Not(\n   And(\n      Probe\n      Probe\n   )\n)\n");
}

}  // namespace
}  // namespace tarv::test
