/*
 * Checks how a company-number set stands in for a join column whose value arrives later through a
 * parameter. A leaf evaluates to the full range 0-999 until its parameter has a value, then to
 * that one company, or to none if the value lies outside the range. Intersections and unions built
 * over such leaves are then asked which join column and parameter they still expose.
 */
#include "sql/plan/conditions/compnr_set_column_ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../expressions/plan_fixture.h"
#include "sql/plan/conditions/compnr_restrictions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

std::string printed(const SQLVTCompnrSetExpr& expression) {
    return dump_of([&] { expression.Print(); });
}

// GetJoinColumn() and GetJoinParameter() return the addresses of these members, so the fixture is
// declared first in each test and outlives the leaves made from it.
struct Fixture {
    ColumnDescriptor descriptor{"_compnr", QUARL_INTEGER, 0};
    SQLVTSCColumnRef column{0, 3, descriptor};
    SQLVTSCColumnRef other{0, 7, descriptor};
    SQLParameter join;

    Fixture() { join.SetType(QUARL_INTEGER, 0, 1); }
};

TEST(CompnrSetColumnRef, EvaluatesThroughItsJoinParameter) {
    Fixture f;
    SQLVTCompnrSetColumnRef leaf(f.column);
    SQLVTCompnrSet value;
    leaf.Evaluate(value);
    EXPECT_EQ(printed(value), "{0-999}");
    EXPECT_EQ(printed(leaf), "JoinColumnRef(0,3)");

    leaf.SetJoinParameter(&f.join);
    leaf.Evaluate(value);
    // With a parameter attached but not yet assigned, the set stays at the full range and carries
    // the parameter's id after the question mark.
    EXPECT_EQ(printed(value), "{0-999}?" + std::to_string(f.join.GetId()));
    SQLParameter::AssignChecked(f.join, 8);
    EXPECT_EQ(leaf.Evaluate(value), SQLVTCompnrSet(8));
    // The same value object carried the parameter a moment ago, so Evaluate must clear it once the
    // company is known.
    EXPECT_EQ(value.GetParameter(), nullptr);
    EXPECT_EQ(printed(leaf).rfind("JoinParameter(id=" + std::to_string(f.join.GetId()) + ",", 0), 0u);
}

TEST(CompnrSetColumnRef, AJoinValueOutsideTheCompaniesReadsNone) {
    Fixture f;
    SQLVTCompnrSetColumnRef leaf(f.column);
    leaf.SetJoinParameter(&f.join);
    SQLVTCompnrSet value;
    // 1000 is the first number past the range, and 70000 does not even fit into 16 bits. None of
    // them may wrap round or be clipped to a real company.
    for (int32_t row_value : {1000, 1023, 1024, -1, 70000}) {
        SQLParameter::AssignChecked(f.join, row_value);
        leaf.Evaluate(value);
        EXPECT_EQ(value, SQLVTCompnrSet()) << row_value;
        // The empty set still counts as a restriction. Otherwise a join value without a company
        // would read as no limit at all.
        EXPECT_TRUE(value.IsRestricted());
    }
}

TEST(CompnrSetColumnRef, CombinationsTellTheJoinColumnOnlyWhenItIsTheOnlyOne) {
    Fixture f;
    auto leaf = std::make_shared<SQLVTCompnrSetColumnRef>(f.column);
    leaf->SetJoinParameter(&f.join);
    auto other = std::make_shared<SQLVTCompnrSetColumnRef>(f.other);
    auto constant = std::make_shared<SQLVTCompnrSet>(4);

    SQLVTCompnrSetExprRef both = sql_compnr_intersection(leaf, other);
    EXPECT_TRUE(both->IsCompnrJoin());
    // Two different join columns leave no single answer, so the column is null although a
    // parameter is still reported.
    EXPECT_EQ(both->GetJoinColumn(), nullptr);
    EXPECT_EQ(both->GetJoinParameter(), &f.join);

    SQLVTCompnrSetExprRef with_constant = sql_compnr_intersection(constant, leaf);
    EXPECT_EQ(with_constant->GetJoinColumn(), &f.column);
    EXPECT_EQ(with_constant->GetJoinParameter(), &f.join);
    // Operand order matters for the parameter but not for the column: with the constant first the
    // leaf's parameter is reported, with the leaf first it is null.
    EXPECT_EQ(sql_compnr_intersection(leaf, constant)->GetJoinParameter(), nullptr);
    EXPECT_EQ(sql_compnr_intersection(leaf, constant)->GetJoinColumn(), &f.column);

    SQLVTCompnrSetExprRef either = sql_compnr_union(constant, leaf);
    EXPECT_TRUE(either->IsCompnrJoin());
    EXPECT_TRUE(sql_compnr_refers_to_column(either));
    // Company 4 belongs to the union whatever the join delivers, so the join column alone no
    // longer decides the set and is not reported.
    EXPECT_EQ(either->GetJoinColumn(), nullptr);
    EXPECT_EQ(either->GetJoinParameter(), nullptr);
    EXPECT_FALSE(sql_compnr_refers_to_column(sql_compnr_union(constant, constant)));

    EXPECT_TRUE(leaf->IsColumnRef());
    EXPECT_EQ(leaf->AsColumnRef(), leaf.get());
    EXPECT_FALSE(either->IsColumnRef());
    EXPECT_EQ(either->AsColumnRef(), nullptr);
}

TEST(CompnrSetUnion, UnitesItsOperandsAndPrintsThemOnOneLine) {
    Fixture f;
    auto one = std::make_shared<SQLVTCompnrSet>(1);
    auto two = std::make_shared<SQLVTCompnrSet>(2);
    SQLVTCompnrSet value;
    sql_compnr_union(one, two)->Evaluate(value);
    SQLVTCompnrSet both(1);
    both.Add(2);
    EXPECT_EQ(value, both);
    EXPECT_FALSE(value.HasParameter());

    auto leaf = std::make_shared<SQLVTCompnrSetColumnRef>(f.column);
    leaf->SetJoinParameter(&f.join);
    sql_compnr_union(leaf, one)->Evaluate(value);
    // Company 1 already lies within 0-999, so the union adds nothing, but it must keep the mark of
    // the open parameter.
    EXPECT_EQ(printed(value), "{0-999}?" + std::to_string(f.join.GetId()));

    // Nested unions are neither flattened nor freed of duplicates: {1} is printed twice and the
    // inner parentheses stay.
    SQLVTCompnrSetExprRef nested = sql_compnr_union(sql_compnr_union(one, two), one);
    EXPECT_EQ(printed(*nested), "(({1} OR {2}) OR {1})");
}

}  // namespace
}  // namespace tarv::test
