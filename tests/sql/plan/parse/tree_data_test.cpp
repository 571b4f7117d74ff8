/*
 * Checks the data kept for one statement: its parameters, the names of its select targets and the
 * tables behind its select stars. Parameters are handed out by reference, so asking twice for the
 * same one must give the same object.
 */
#include "sql/plan/parse/tree_data.h"

#include <gtest/gtest.h>

#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

TEST(TreeData, KeepsEachParameterOnceByItsIdOrName) {
    SQLVTreeData data;
    SQLParameter& first = data.GetNamedParameter("p");
    EXPECT_EQ(&data.GetNamedParameter("p"), &first);
    // Parameters without a name are never shared; each request makes a new one.
    EXPECT_NE(&data.GetNamedParameter(std::nullopt), &data.GetNamedParameter(std::nullopt));
    data.AddCompnrParameter(first);
    data.AddCompnrParameter(first);
    EXPECT_EQ(data.GetCompnrParameters().size(), 1u);

    // Asking whether the company parameter is used does not create it. GetCompanyParameter does,
    // and a release makes it count as unused again.
    EXPECT_EQ(data.GetUsedCompanyParameter(), nullptr);
    SQLParameter& company = data.GetCompanyParameter();
    EXPECT_EQ(company.GetType(), QUARL_INTEGER);
    EXPECT_EQ(data.GetUsedCompanyParameter(), &company);
    data.ReleaseCompanyParameter();
    EXPECT_EQ(data.GetUsedCompanyParameter(), nullptr);
    EXPECT_EQ(data.GetDateParameter().GetType(), QUARL_DATE);
    EXPECT_EQ(data.GetUtcTimeParameter().GetType(), QUARL_TIMESTAMP);
    EXPECT_EQ(&data.GetTransactionTimeParameter(), &data.GetTransactionTimeParameter());
}

TEST(TreeData, RecordsSelectTargetsAndSelectStarTables) {
    SQLVTreeData data;
    data.AddNamedItem("x", 0);
    data.AddNamedItem(std::nullopt, 1);
    // The names are printed as trace output on stderr, so the trace is on only around the capture.
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    data.PrintNamedItems();
    std::string printed = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(printed, "[0] x\n[1] <NULL> (derived)\n");
    std::shared_ptr<SQLVTNamedItems> kept = data.GetNamedItems();
    // A new array takes the place of the old one instead of emptying it, so a holder of the old
    // shared pointer keeps its two names.
    data.NewNameArray();
    EXPECT_EQ(kept->size(), 2u);
    EXPECT_TRUE(data.GetNamedItems()->empty());

    EXPECT_FALSE(data.HasTableEntries(3));
    data.AddSelectStarTable(3, "t", 1);
    EXPECT_TRUE(data.HasTableEntries(3));
    EXPECT_EQ(data.GetSelectStarTables()->front().table_name, "t");
}

}  // namespace
}  // namespace tarv::test
