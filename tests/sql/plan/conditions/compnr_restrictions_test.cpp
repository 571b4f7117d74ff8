// The company-number restrictions that comparisons on `_compnr` leave in a condition's restriction map, and how the
// connectives combine them.

#include "sql/plan/conditions/compnr_restrictions.h"

#include <gtest/gtest.h>

#include "condition_fixture.h"
#include "sql/client/compnr_set.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// Passed to Resolve to select ANSI mode, in which a disjunction of company restrictions is
// accepted.
constexpr uint32_t kAnsi = 0x10;
constexpr int32_t kCompnrOfT = 5;  // t's company-number column

// Sets the line on the comparison itself, which lets the tests tell an error of the condition from
// one of a value inside it.
SQLVTSCSearchCondPtr compare(SQLVTSCRowValueConstrPtr left, int32_t op, SQLVTSCRowValueConstrPtr right,
                             int32_t line = 0) {
    auto made = std::make_unique<SQLVTSCComparison>(std::move(left), op, std::move(right));
    made->lineNumber = line;
    return made;
}

SQLVTSCSearchCondPtr compnr_is(SQLVTSCValueExprPtr value, const std::string& column = "_compnr") {
    return compare(single(name(column, 4)), SQLVTSCComparison::kEqual, single(std::move(value)), 4);
}

// `table` is the number of the table's company-number column, as in kCompnrOfT. The result of Find
// is used unchecked, so the table must have a restriction; tests that expect none ask Empty()
// instead. Evaluate runs on each call, so a parameter assigned in between is taken into account.
SQLVTCompnrSet value_of(CompnrRestrictionMap& restrictions, int32_t table) {
    SQLVTCompnrSet value;
    restrictions.Find(table)->Evaluate(value);
    return value;
}

SQLVTCompnrSet members(std::initializer_list<int32_t> companies) {
    SQLVTCompnrSet set;
    for (int32_t company : companies) set.Add(company);
    return set;
}

// The company column may stand on either side of the equality. The comparison itself is not
// consumed when the restriction is recorded: the condition still exists after Resolve.
TEST(CompnrRestrictions, AConstantRestrictsTheTableReadEitherWay) {
    for (bool reversed : {false, true}) {
        Scopes scopes;
        SQLVTSCSearchCondPtr condition =
            reversed ? compare(single(integer(100)), 0, single(name("t._compnr"))) : compnr_is(integer(100));
        scopes.Resolve(condition);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(value_of(scopes.restrictions, kCompnrOfT), SQLVTCompnrSet(100)) << reversed;
        EXPECT_TRUE(value_of(scopes.restrictions, kCompnrOfT).IsRestricted());
    }
    // Only the pair that holds the company column counts, so a = 1 leaves no trace and the table
    // is restricted to company 7.
    Scopes scopes;
    SQLVTSCSearchCondPtr row = compare(row_of(name("a"), name("_compnr")), 0, row_of(integer(1), integer(7)));
    scopes.Resolve(row);
    EXPECT_EQ(value_of(scopes.restrictions, kCompnrOfT), SQLVTCompnrSet(7));
    // A comparison without a company column must not create an entry, not even an empty one.
    SQLVTSCSearchCondPtr plain = compare(single(name("a")), 0, single(integer(3)));
    Scopes other;
    other.Resolve(plain);
    EXPECT_TRUE(other.restrictions.Empty());
}

TEST(CompnrRestrictions, WhatNamesNoCompanyIsRefusedWithItsLine) {
    struct Case {
        std::function<SQLVTSCSearchCondPtr()> condition;
        std::string state, message;
        int32_t line;
    };
    const std::vector<Case> cases = {
        {[] { return compnr_is(integer(1000, 9)); }, "42I79", "Invalid company number 1000", 9},
        {[] { return compnr_is(integer(-1, 9)); }, "42I79", "Invalid company number -1", 9},
        {[] { return compare(single(name("_compnr", 4)), 3, single(integer(5)), 4); }, "42I89",
         "Invalid company number expression", 4},
        {[] { return compnr_is(text("A")); }, "42I89", "Invalid company number expression", 4},
        {[] { return compnr_is(real(1.5)); }, "42I89", "Invalid company number expression", 4},
    };
    for (const Case& c : cases) {
        Scopes scopes;
        SQLVTSCSearchCondPtr condition = c.condition();
        RaisedError error = raised_by([&] { scopes.Resolve(condition); });
        EXPECT_EQ(error.state, c.state) << c.message;
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, c.line) << c.message;
    }
}

TEST(CompnrRestrictions, AParameterBecomesAnIntegerCompanyParameterOfTheStatement) {
    Scopes scopes;
    SQLParameter& parameter = scopes.data.GetNamedParameter("company");
    // The parameter has no type of its own yet; its use against the company column makes it an
    // integer and enters it in the statement's list of company parameters.
    SQLVTSCSearchCondPtr condition = compnr_is(std::make_unique<SQLVTSCParameterRef>(&parameter));
    scopes.Resolve(condition);
    EXPECT_EQ(parameter.GetType(), QUARL_INTEGER);
    ASSERT_EQ(scopes.data.GetCompnrParameters().size(), 1u);
    EXPECT_EQ(scopes.data.GetCompnrParameters().front(), &parameter);
    // Before the parameter has a value, the table already counts as restricted, so it cannot be
    // taken for one that is open to all companies.
    SQLVTCompnrSet unknown = value_of(scopes.restrictions, kCompnrOfT);
    EXPECT_TRUE(unknown.IsRestricted());
    EXPECT_FALSE(unknown.HasParameter());
    // The restriction holds the parameter and not a value, so the same entry gives company 17 once
    // that is assigned, without resolving the condition again.
    SQLParameter::AssignChecked(parameter, 17);
    EXPECT_EQ(value_of(scopes.restrictions, kCompnrOfT), SQLVTCompnrSet(17));
}

// The company is not known from the condition alone, so the entry keeps a reference to the column
// it must equal, here `a` with column id 0, and no join parameter.
TEST(CompnrRestrictions, AnotherColumnLeavesAJoinLeafForTheJoinAnalysis) {
    Scopes scopes;
    SQLVTSCSearchCondPtr condition = compnr_is(name("a"));
    scopes.Resolve(condition);
    SQLVTCompnrSetExprRef restriction = scopes.restrictions.Find(kCompnrOfT);
    ASSERT_TRUE(restriction->IsColumnRef());
    ASSERT_NE(restriction->GetJoinColumn(), nullptr);
    EXPECT_EQ(restriction->GetJoinColumn()->GetColumnId(), 0);
    EXPECT_EQ(restriction->GetJoinParameter(), nullptr);
}

TEST(CompnrRestrictions, ConjunctionsIntersectAndDisjunctionsUniteOnlyInAnsiMode) {
    Scopes both;
    SQLVTSCSearchCondPtr conjunction = std::make_unique<SQLVTSCAnd>(compnr_is(integer(1)), compnr_is(integer(2)));
    both.Resolve(conjunction);
    // Companies 1 and 2 have nothing in common, so the set is empty. IsRestricted is checked as
    // well, because an empty set that comes from a restriction must not be mistaken for no
    // restriction at all.
    SQLVTCompnrSet empty = value_of(both.restrictions, kCompnrOfT);
    EXPECT_EQ(empty, SQLVTCompnrSet());
    EXPECT_TRUE(empty.IsRestricted());

    auto disjunction = [] {
        SQLVTSCSearchCondPtr made = std::make_unique<SQLVTSCOr>(compnr_is(integer(1)), compnr_is(integer(2)));
        made->lineNumber = 6;
        return made;
    };
    Scopes normal;
    SQLVTSCSearchCondPtr refused = disjunction();
    RaisedError error = raised_by([&] { normal.Resolve(refused); });
    EXPECT_EQ(error.state, "42I30");
    EXPECT_EQ(error.message, "Compnr specification in OR condition");
    EXPECT_EQ(error.line, 6);
    Scopes ansi;
    SQLVTSCSearchCondPtr united = disjunction();
    ansi.Resolve(united, kAnsi);
    EXPECT_EQ(value_of(ansi.restrictions, kCompnrOfT), members({1, 2}));
}

// In the first condition both sides name a company, so the result is 1 and 2; the extra a = 5
// narrows the rows of one side but not the companies.
TEST(CompnrRestrictions, OnlyATableThatEveryOperandOfADisjunctionRestrictsStaysRestricted) {
    Scopes scopes(true);
    SQLVTSCSearchCondPtr mixed = std::make_unique<SQLVTSCOr>(
        std::make_unique<SQLVTSCAnd>(compnr_is(integer(1)), compare(single(name("a")), 0, single(integer(5)))),
        compnr_is(integer(2)));
    scopes.Resolve(mixed, kAnsi);
    EXPECT_EQ(value_of(scopes.restrictions, kCompnrOfT), members({1, 2}));

    Scopes partial;
    // The side a = 5 can hold in any company, so keeping company 1 would lose rows. The
    // restriction is dropped without an error.
    SQLVTSCSearchCondPtr one_sided =
        std::make_unique<SQLVTSCOr>(compnr_is(integer(1)), compare(single(name("a")), 0, single(integer(5))));
    partial.Resolve(one_sided, kAnsi);
    EXPECT_TRUE(partial.restrictions.Empty());
}

TEST(CompnrRestrictions, ARestrictionUnderNotIsRefusedInEveryMode) {
    // ANSI mode loosens the rule for OR but not the one for NOT. After the refusal the map is
    // still empty, so the operand's restriction did not leak out of the negation.
    for (uint32_t flags : {0u, kAnsi}) {
        Scopes scopes;
        SQLVTSCSearchCondPtr negation = std::make_unique<SQLVTSCNot>(compnr_is(integer(1)));
        negation->lineNumber = 8;
        RaisedError error = raised_by([&] { scopes.Resolve(negation, flags); });
        EXPECT_EQ(error.state, "42I29");
        EXPECT_EQ(error.message, "Compnr specification in NOT condition");
        EXPECT_EQ(error.line, 8);
        EXPECT_TRUE(scopes.restrictions.Empty());
    }
}

// With `true` the scopes also contain an outer table `o`. Comparing its company with a column of
// this query is accepted but restricts no table here, so the map stays empty; a constant is
// refused on the line of the comparison.
TEST(CompnrRestrictions, AnOuterQuerysCompanyMayOnlyMeetAColumnOfThisQuery) {
    Scopes accepted(true);
    SQLVTSCSearchCondPtr by_column = compare(single(name("o._compnr")), 0, single(name("a")));
    accepted.Resolve(by_column);
    EXPECT_TRUE(accepted.restrictions.Empty());

    Scopes refused(true);
    SQLVTSCSearchCondPtr by_constant = compare(single(name("o._compnr", 3)), 0, single(integer(5)), 3);
    RaisedError error = raised_by([&] { refused.Resolve(by_constant); });
    EXPECT_EQ(error.state, "42I89");
    EXPECT_EQ(error.message, "Compnr restriction on outer column reference");
    EXPECT_EQ(error.line, 3);
}

}  // namespace
}  // namespace tarv::test
