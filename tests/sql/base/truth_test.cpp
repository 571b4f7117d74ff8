/*
 * Checks three-valued logic at two levels: operators on single truth values and the same operators
 * on sets of them. A single value also serves as a set of one, so the rows of one table run
 * through both families, and `|` joins members into larger sets. A set operation has to yield
 * every outcome that some pair of members can give.
 */
#include "sql/base/truth.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(TruthValues, CombineByThreeValuedLogic) {
    struct Row {
        SQLTruthValue a, b, conjunction, disjunction;
    };
    constexpr Row kTable[] = {
        {kTruthFalse, kTruthFalse, kTruthFalse, kTruthFalse},
        {kTruthFalse, kTruthTrue, kTruthFalse, kTruthTrue},
        {kTruthFalse, kTruthUnknown, kTruthFalse, kTruthUnknown},
        {kTruthTrue, kTruthFalse, kTruthFalse, kTruthTrue},
        {kTruthTrue, kTruthTrue, kTruthTrue, kTruthTrue},
        {kTruthTrue, kTruthUnknown, kTruthUnknown, kTruthTrue},
        {kTruthUnknown, kTruthFalse, kTruthFalse, kTruthUnknown},
        {kTruthUnknown, kTruthTrue, kTruthUnknown, kTruthTrue},
        {kTruthUnknown, kTruthUnknown, kTruthUnknown, kTruthUnknown},
    };
    for (const Row& row : kTable) {
        EXPECT_EQ(sql_truth_and(row.a, row.b), row.conjunction) << row.a << " AND " << row.b;
        EXPECT_EQ(sql_truth_or(row.a, row.b), row.disjunction) << row.a << " OR " << row.b;
        EXPECT_EQ(sql_truth_set_and(row.a, row.b), row.conjunction);
        EXPECT_EQ(sql_truth_set_or(row.a, row.b), row.disjunction);
    }
    EXPECT_EQ(sql_truth_not(kTruthFalse), kTruthTrue);
    EXPECT_EQ(sql_truth_not(kTruthTrue), kTruthFalse);
    EXPECT_EQ(sql_truth_not(kTruthUnknown), kTruthUnknown);
}

TEST(TruthSets, HoldEveryOutcomeOfTheirMembers) {
    // TRUE AND FALSE and UNKNOWN AND FALSE both give FALSE, so two members shrink to one outcome.
    EXPECT_EQ(sql_truth_set_and(kTruthTrue | kTruthUnknown, kTruthFalse), kTruthFalse);
    EXPECT_EQ(sql_truth_set_and(kTruthTrue, kTruthUnknown), kTruthUnknown);
    // The four pairs give TRUE, FALSE (FALSE OR FALSE), TRUE and UNKNOWN (UNKNOWN OR FALSE), which
    // is the full set.
    EXPECT_EQ(sql_truth_set_or(kTruthFalse | kTruthUnknown, kTruthTrue | kTruthFalse), kTruthSetAll);
    EXPECT_EQ(sql_truth_set_not(kTruthSetAll), kTruthSetAll);
    EXPECT_EQ(sql_truth_set_not(kTruthTrue | kTruthUnknown), kTruthFalse | kTruthUnknown);
    // An empty operand leaves no pair to combine, so even the full set on the other side yields
    // nothing.
    EXPECT_EQ(sql_truth_set_and(kTruthSetEmpty, kTruthSetAll), kTruthSetEmpty);

    SQLTruthSet set = kTruthSetEmpty;
    sql_truth_set_add(set, kTruthTrue, kTruthUnknown);
    EXPECT_TRUE(sql_truth_set_contains(set, kTruthUnknown));
    EXPECT_FALSE(sql_truth_set_contains(set, kTruthFalse));
    sql_truth_set_clear(set);
    EXPECT_EQ(set, kTruthSetEmpty);
}

}  // namespace
}  // namespace tarv
