/*
 * Checks the compnr sets that the tree data works out for its tables, and the trace written on the
 * way. Tables are added to data and then restricted by constants, parameters or another table's
 * expression, after which the calculation leaves a set on each. Results are compared as printed
 * text. The last test covers the set size and the company parameter of a table instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/plan/conditions/compnr_set_column_ref.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

using MinimalCompnrSets = SampleTables;

std::string set_text(const SQLVTCompnrSet& set) {
    return dump_text([&] { set.Print(); });
}

// The trace goes to stderr, so the capture must be running before the calculation starts. The
// trace mask returns to 0 so that later calculations run untraced.
std::string traced(SQLVTreeData& data) {
    set_sql_trace(0x1000);
    testing::internal::CaptureStderr();
    data.CalculateMinimalTableCompnrSets();
    std::string text = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return text;
}

TEST_F(MinimalCompnrSets, ASingleRestrictedTableTakesOneIterationAndIsTraced) {
    SQLVTTable t1("tccom001", std::nullopt);
    data.AddTable(t1);
    t1.RestrictCompnrSet(std::make_shared<SQLVTCompnrSet>(100));
    // Restricting a table intersects its own variable, on the left, with the given set. The trace
    // prints ids, so they are read from the objects rather than fixed in the expected text.
    auto variable = std::dynamic_pointer_cast<SQLVTCompnrSetIntersection>(t1.GetCompnrSetExpr());
    ASSERT_NE(variable, nullptr);
    int32_t id = std::static_pointer_cast<SQLVTCompnrSetVariable>(variable->GetLeft())->GetId();
    std::string expected = "SQLVTreeData::CalculateMinimalTableCompnrSets:\n  iteration 0\n    tccom001 (id " +
                           std::to_string(t1.GetId()) + "): \n      expr: (" + std::to_string(id) +
                           ":{100} AND {100})\n      set : {100}\n";
    EXPECT_EQ(traced(data), expected);
    EXPECT_EQ(set_text(t1.GetCompnrSet()), "{100}");
}

TEST_F(MinimalCompnrSets, ACompanyJoinedToARestrictedTableFollowsItAndAnAliasIsTraced) {
    SQLVTTable first("tccom001", std::nullopt);
    SQLVTTable second("tccom002", "b");
    SQLVTTable free_table("tccom002", "tccom002");
    data.AddTable(first);
    data.AddTable(second);
    data.AddTable(free_table);
    first.RestrictCompnrSet(std::make_shared<SQLVTCompnrSet>(7));
    // The second table is tied to the expression of the first, so the 7 reaches it through the
    // calculation, which ends after iterations 0 and 1.
    second.RestrictCompnrSet(first.GetCompnrSetExpr());
    std::string trace = traced(data);
    EXPECT_EQ(set_text(first.GetCompnrSet()), "{7}");
    EXPECT_EQ(set_text(second.GetCompnrSet()), "{7}");
    EXPECT_EQ(set_text(free_table.GetCompnrSet()), "{0-999}*");
    EXPECT_NE(trace.find("  iteration 1\n"), std::string::npos);
    EXPECT_EQ(trace.find("  iteration 2\n"), std::string::npos);
    EXPECT_NE(trace.find("    tccom002 b (id "), std::string::npos);
    EXPECT_NE(trace.find("    tccom002 (id "), std::string::npos);
    EXPECT_EQ(trace.find("tccom002 tccom002"), std::string::npos);
}

TEST_F(MinimalCompnrSets, ParametersCountOnceBoundAndJoinParametersNever) {
    SQLVTTable by_parameter("tccom001", std::nullopt);
    SQLVTTable by_join("tccom002", std::nullopt);
    data.AddTable(by_parameter);
    data.AddTable(by_join);
    SQLParameter& parameter = data.GetNamedParameter("c");
    parameter.SetType(QUARL_INTEGER, 0, 1);
    // The parameter is typed but unbound here, so the first run gives the full range; once 12 is
    // assigned, the second run gives {12}.
    by_parameter.RestrictCompnrSet(std::make_shared<SQLVTCompnrSetParameter>(parameter));
    SQLVTSCColumnRef column(0, 0, *by_parameter.GetColumnDescriptor(0));
    auto join_leaf = std::make_shared<SQLVTCompnrSetColumnRef>(column);
    auto join = std::make_unique<SQLParameter>();
    join->SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(*join, 4);
    join_leaf->SetJoinParameter(join.get());
    // The id is read before the move, which leaves join null. Moving ownership to data does not
    // move the parameter itself, so the leaf's pointer stays valid.
    int32_t join_id = join->GetId();
    data.AddJoinParameter(std::move(join));
    by_join.RestrictCompnrSet(join_leaf);

    data.CalculateMinimalTableCompnrSets();
    EXPECT_EQ(set_text(by_parameter.GetCompnrSet()), "{0-999}");
    EXPECT_EQ(set_text(by_join.GetCompnrSet()), "{0-999}?" + std::to_string(join_id));
    SQLParameter::AssignChecked(parameter, 12);
    data.CalculateMinimalTableCompnrSets();
    EXPECT_EQ(set_text(by_parameter.GetCompnrSet()), "{12}");
}

TEST_F(MinimalCompnrSets, WithoutTablesOnlyTheHeaderIsWritten) {
    EXPECT_EQ(traced(data), "SQLVTreeData::CalculateMinimalTableCompnrSets:\n");
}

TEST_F(MinimalCompnrSets, TheSetSizeIsAConstantOrTheBoundParameter) {
    EXPECT_FALSE(data.GetSetSize().has_value());
    data.SetSetSize(20);
    EXPECT_EQ(data.GetSetSize()->GetMaxRows(), 20);
    SQLParameter& rows = data.GetNamedParameter("n");
    rows.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(rows, 3);
    data.SetSetSizeParameter(rows);
    EXPECT_EQ(data.GetSetSize()->GetMaxRows(), 3);

    SQLVTTable table("tccom001", std::nullopt);
    data.NewTableParameter(table);
    EXPECT_EQ(table.GetCompnrParameter(), data.GetUsedCompanyParameter());
}

}  // namespace
}  // namespace tarv::test
