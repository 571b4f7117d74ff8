/*
 * Checks sets of company numbers from 0 to 999 and the expressions built over them. Beside its
 * members a set carries a mark for being unrestricted and, optionally, a parameter; comparison,
 * printing, intersection and union have to take these into account. Parameter and variable leaves
 * look at their source when they are evaluated, and the nodes above them combine the results. The
 * printed form is used throughout to make marks and parameters visible.
 */
#include "sql/client/compnr_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// Takes the set by value, because the walk moves a position that is kept in the set itself.
std::vector<int32_t> members(SQLVTCompnrSet set) {
    std::vector<int32_t> found;
    for (bool more = set.FirstCompnr(); more; more = set.NextCompnr()) found.push_back(set.GetCompnr());
    return found;
}

// Print() writes to standard error, and only while the SQL trace is on, so the trace is switched
// on around the capture. It is off afterwards, whatever it was before.
std::string printed(const SQLVTCompnrSetExpr& expression) {
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    expression.Print();
    std::string text = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return text;
}

SQLVTCompnrSet of(std::initializer_list<int32_t> companies) {
    SQLVTCompnrSet set;
    for (int32_t company : companies) set.Add(company);
    return set;
}

SQLVTCompnrSet unrestricted() {
    SQLVTCompnrSet set;
    set.SetAll();
    return set;
}

TEST(CompnrSet, IteratesItsMembersInAscendingOrderAndNeverTheMarks) {
    EXPECT_EQ(members(SQLVTCompnrSet()), std::vector<int32_t>{});
    EXPECT_EQ(members(of({999})), std::vector<int32_t>{999});
    EXPECT_EQ(members(of({700, 3, 31, 32, 0})), (std::vector<int32_t>{0, 3, 31, 32, 700}));
    std::vector<int32_t> all = members(unrestricted());
    // Exactly 1000 members ending in 999: a walk that ran on into the marks would find more.
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.back(), 999);

    SQLVTCompnrSet last = of({999});
    EXPECT_TRUE(last.FirstCompnr());
    EXPECT_EQ(last.GetCompnr(), 999);
    EXPECT_FALSE(last.NextCompnr());
    // Once past the end, a further call stays false and does not start over.
    EXPECT_FALSE(last.NextCompnr());
}

TEST(CompnrSet, PrintsRunsMarksAndTheAttachedParameter) {
    SQLParameter join;
    SQLVTCompnrSet restricted;
    restricted.SetAllRestricted(&join);
    // Neighbours form a run from two members on, as in {1-2}, and a lone member stands by itself.
    // `*` shows the mark that SetAll() sets, and `?` precedes the id of the attached parameter.
    struct Case {
        SQLVTCompnrSet set;
        std::string text;
    } cases[] = {
        {of({1, 2, 3, 5, 7, 8}), "{1-3,5,7-8}"},
        {of({1, 2}), "{1-2}"},
        {unrestricted(), "{0-999}*"},
        {restricted, "{0-999}?" + std::to_string(join.GetId())},
        {SQLVTCompnrSet(), "{}"},
        {of({0, 999}), "{0,999}"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.set), c.text);
    // Setting all bits, with or without the mark, keeps the attached parameter.
    restricted.SetAll();
    EXPECT_EQ(printed(restricted), "{0-999}*?" + std::to_string(join.GetId()));
    restricted.SetAllRestricted();
    EXPECT_EQ(printed(restricted), "{0-999}?" + std::to_string(join.GetId()));
    testing::internal::CaptureStderr();
    // printed() has left the trace off, so this call must write nothing.
    of({4}).Print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CompnrSet, IntersectionAndUnionKeepTheMarkOnlyWhereBothOrEitherHaveIt) {
    SQLVTCompnrSet five = SQLVTCompnrSet::Intersection(unrestricted(), of({5}));
    EXPECT_EQ(five, of({5}));
    EXPECT_TRUE(five.IsRestricted());
    EXPECT_EQ(SQLVTCompnrSet::Union(unrestricted(), of({5})), unrestricted());
    SQLVTCompnrSet none = SQLVTCompnrSet::Intersection(of({3}), of({4}));
    EXPECT_EQ(none, SQLVTCompnrSet());
    // An empty set counts as restricted too: the mark says that no restriction applies, not
    // whether there are members.
    EXPECT_TRUE(none.IsRestricted());

    SQLParameter p;
    SQLParameter q;
    SQLVTCompnrSet with_p;
    with_p.SetAllRestricted(&p);
    SQLVTCompnrSet with_q;
    with_q.SetAllRestricted(&q);
    // Both sets hold 0 to 999 without the mark, so the parameter alone makes them unequal.
    EXPECT_NE(with_p, with_q);
    // With a parameter on both sides the left one is kept. If just the right side has one, as in
    // the union below, it is taken from there.
    EXPECT_EQ(SQLVTCompnrSet::Intersection(with_p, with_q).GetParameter(), &p);
    EXPECT_EQ(SQLVTCompnrSet::Union(of({1}), with_q).GetParameter(), &q);
}

TEST(CompnrSet, AValueOutsideTheCompaniesNamesNone) {
    // 1000, 1001 and 1023 lie above the last company but below 1024, so a check against a size
    // rounded up to a power of two would let them through.
    for (int32_t value : {-1, 1000, 1001, 1023, 1024, 5000, INT32_MIN})
        EXPECT_EQ(SQLVTCompnrSet::OfValue(value), SQLVTCompnrSet()) << value;
    EXPECT_EQ(SQLVTCompnrSet::OfValue(0), of({0}));
    EXPECT_EQ(SQLVTCompnrSet::OfValue(999), of({999}));
}

TEST(CompnrSetExpr, AParameterLeafNamesItsCompanyOnceItHasAValue) {
    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    SQLVTCompnrSetParameter leaf(parameter);
    SQLVTCompnrSet value;
    // A parameter without a value rules out no company, yet the result lacks the `*`: a
    // restriction is still to come.
    leaf.Evaluate(value);
    EXPECT_EQ(printed(value), "{0-999}");
    SQLParameter::AssignChecked(parameter, 17);
    EXPECT_EQ(leaf.Evaluate(value), of({17}));
    SQLParameter::AssignChecked(parameter, 1000);
    EXPECT_EQ(leaf.Evaluate(value), SQLVTCompnrSet());
    EXPECT_FALSE(leaf.IsCompnrJoin());
    EXPECT_EQ(leaf.GetJoinColumn(), nullptr);
}

TEST(CompnrSetExpr, AVariableFollowsItsTargetAndPrintsItsId) {
    SQLVTCompnrSet target = unrestricted();
    auto variable = std::make_shared<SQLVTCompnrSetVariable>(target);
    auto later = std::make_shared<SQLVTCompnrSetVariable>(target);
    EXPECT_EQ(later->GetId(), variable->GetId() + 1);
    EXPECT_EQ(printed(*variable), std::to_string(variable->GetId()) + ":{0-999}*");
    // The variable refers to `target` and holds no copy, so this assignment shows in the next
    // print and evaluation. The target therefore has to outlive its variables.
    target = of({100});
    auto restricted = std::make_shared<SQLVTCompnrSetIntersection>(variable, std::make_shared<SQLVTCompnrSet>(100));
    EXPECT_EQ(printed(*restricted), "(" + std::to_string(variable->GetId()) + ":{100} AND {100})");
    SQLVTCompnrSet value;
    EXPECT_EQ(restricted->Evaluate(value), of({100}));

    auto either = std::make_shared<SQLVTCompnrSetUnion>(std::make_shared<SQLVTCompnrSet>(3), restricted);
    EXPECT_EQ(either->Evaluate(value), of({3, 100}));
    EXPECT_EQ(printed(*either), "({3} OR " + printed(*restricted) + ")");
    // The union shares ownership of its operand, so the operand survives the reset of the local
    // pointer and goes when the union does.
    std::weak_ptr<SQLVTCompnrSetExpr> operand = restricted;
    restricted.reset();
    EXPECT_FALSE(operand.expired());
    either.reset();
    EXPECT_TRUE(operand.expired());
}

}  // namespace
}  // namespace tarv::test
