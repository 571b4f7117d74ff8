/*
 * Checks name lookup in a level that holds whole tables rather than a list of columns. The fixture
 * puts two tables of the same dictionary table side by side, the second numbered from the width of
 * the first, so a column position is the table's first column plus the index within the table. The
 * tests look up plain, combined and company-number columns by name and by position, and tell apart
 * three outcomes: found, not found, and refused with an SQL error. The last test covers calls that
 * end the process.
 */
#include "sql/plan/parse/table_scope.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

/// Two order lines tables in one level, the way a multi-join holds its FROM list: tcsls002 and tcsls002 b.
class TableScope : public SampleTables {
protected:
    // The indexes are read from the first table but hold for all three, as they are built from the
    // same dictionary table. The tests add width to reach the second table of a level.
    TableScope() {
        width = first.GetNumCols();
        orno = first.FindColumnIndex("orno");
        pono = first.FindColumnIndex("pono");
    }

    // The level is given the addresses of the tables, so they have to outlive it; the fixture's
    // members do. The positions of the second table start at width, directly after the last column
    // of the first.
    SQLVTTableScopeLevel level_of(bool combined_visible, SQLVTTable& second) {
        SQLVTTableScopeLevel level(combined_visible);
        level.AddTable({.table = &first, .first_column = 0});
        level.AddTable({.table = &second, .first_column = width});
        return level;
    }

    // Gives the SQL state and the message in one string, or an empty string if the lookup did not
    // throw. A lookup that merely returns false also gives the empty string, so those cases are
    // checked with EXPECT_FALSE instead.
    static std::string refusal(const std::function<void()>& lookup) {
        try {
            lookup();
        } catch (const SQLExSyntaxError& error) {
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
        return "";
    }

    SQLVTTable first{"tcsls002", std::nullopt};
    SQLVTTable aliased{"tcsls002", "b"};
    SQLVTTable unaliased{"tcsls002", std::nullopt};
    int32_t width = 0;
    int32_t orno = -1;
    int32_t pono = -1;
};

TEST_F(TableScope, AQualifiedNameStopsAtTheFirstTableOfItsNameAndAnUnqualifiedOneInTwoIsAmbiguous) {
    SQLVTTableScopeLevel level = level_of(true, unaliased);
    EXPECT_EQ(level.GetNumCols(), 2 * width);
    SQLVTColumnRefInfo info;
    // Both tables answer to "tcsls002" here. The qualified lookup takes the first, giving pono and
    // not width + pono, and reports no ambiguity.
    ASSERT_TRUE(level.ResolveColumn("tcsls002", "pono", info));
    EXPECT_EQ(info.column, pono);
    EXPECT_EQ(info.source_table, &first);
    EXPECT_EQ(info.in_base_table, 1);
    ASSERT_TRUE(level.ResolveColumn("tcsls002", "line", info));
    EXPECT_EQ(info.kind, SQLVTColumnRefInfo::kCombined);
    // "line" is a combined column made of orno and pono; the result lists the positions of its
    // parts in that order.
    EXPECT_EQ(info.children, (std::vector<int32_t>{orno, pono}));
    EXPECT_EQ(refusal([&] { level.ResolveColumn("", "pono", info); }), "42I02 Ambiguous column reference 'pono'");
    EXPECT_EQ(refusal([&] { level.ResolveColumn("", "line", info); }), "42I02 Ambiguous column reference 'line'");
    // Asking only for combined columns follows the same rule: without a qualifier, a match in both
    // tables is refused.
    EXPECT_EQ(refusal([&] { level.ResolveCombinedColumn("", "line", info); }),
              "42I02 Ambiguous column reference 'line'");
    // No table is called "c", so this is a plain miss and not an error.
    EXPECT_FALSE(level.ResolveColumn("c", "pono", info));

    // Inside a set function no column of an ungrouped table may stand; the lookup's own rules come first.
    EXPECT_EQ(refusal([&] { level.ResolveSetFunctionColumn("tcsls002", "pono", info); }),
              "42I21 Aggregate function applied to column 'tcsls002.pono', which is not a column of a grouped table.");
    // The ambiguity is reported before the grouping rule gets its turn, and an unknown name below
    // still gives false instead of either error.
    EXPECT_EQ(refusal([&] { level.ResolveSetFunctionColumn("", "pono", info); }),
              "42I02 Ambiguous column reference 'pono'");
    EXPECT_FALSE(level.ResolveSetFunctionColumn("", "nocol", info));
}

TEST_F(TableScope, TheSecondTableCountsFromItsFirstColumnAndItsCompanyColumnKnowsIt) {
    SQLVTTableScopeLevel level = level_of(true, aliased);
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(level.ResolveColumn("b", "line", info));
    EXPECT_EQ(info.correlation_name, "b");
    EXPECT_EQ(info.combined_name, "line");
    // The parts of a combined column are positions in the level, so both are moved by width for
    // the second table.
    EXPECT_EQ(info.children, (std::vector<int32_t>{width + orno, width + pono}));
    ASSERT_TRUE(level.ResolveCombinedColumn("b", "line", info));
    EXPECT_EQ(info.children, (std::vector<int32_t>{width + orno, width + pono}));

    // The company-number pseudo column is one past the schema's last column.
    ASSERT_TRUE(level.ResolveColumn("b", "_compnr", info));
    // The second table covers positions width to 2 * width - 1, and the company-number column is
    // the last of them. The width therefore includes this column.
    EXPECT_EQ(info.column, 2 * width - 1);
    EXPECT_EQ(info.compnr_tables, (std::vector<SQLVTTable*>{&aliased}));
    EXPECT_EQ(info.source_column, "_compnr");
    EXPECT_EQ(refusal([&] { level.ResolveColumn("", "_compnr", info); }), "42I02 Ambiguous column reference '_compnr'");
    // The name company_nr is not known on a table that was only constructed and never mapped under
    // ANSI naming.
    EXPECT_FALSE(level.ResolveColumn("b", "company_nr", info));

    level.GetColumnInfoByPos(width + pono, info);
    EXPECT_EQ(info.column, width + pono);
    EXPECT_EQ(info.correlation_name, "b");
    EXPECT_EQ(info.source_column, "pono");
    // The same info object held the second table after an earlier lookup. An ordinary column has
    // to come back with an empty list, not with that leftover.
    EXPECT_TRUE(info.compnr_tables.empty());
    // Position width - 1 is the last one of the first table, so it is that table's company-number
    // column. One more would already belong to the second table.
    level.GetColumnInfoByPos(width - 1, info);
    EXPECT_EQ(info.compnr_tables, (std::vector<SQLVTTable*>{&first}));
    EXPECT_EQ(level.GetColumnDescriptor(width + orno)->name, "orno");
    // The first position past the end gives a null descriptor, whereas GetColumnInfoByPos ends the
    // process for a position that no table covers.
    EXPECT_EQ(level.GetColumnDescriptor(2 * width), nullptr);

    SQLVTTableInfo table;
    ASSERT_TRUE(level.GetTableInfo("b", table));
    EXPECT_EQ(table.table, &aliased);
    EXPECT_EQ(table.first_column, width);
    EXPECT_FALSE(level.GetTableInfo("tcsls001", table));
}

// With combined columns switched off, the general lookup and the lookup made for combined columns
// both find nothing, and the unqualified name is not even ambiguous. Ordinary columns are still
// found.
TEST_F(TableScope, WithoutCombinedColumnsVisibleACombinedNameIsNoColumn) {
    SQLVTTableScopeLevel level = level_of(false, aliased);
    SQLVTColumnRefInfo info;
    EXPECT_FALSE(level.ResolveColumn("b", "line", info));
    EXPECT_FALSE(level.ResolveColumn("", "line", info));
    EXPECT_FALSE(level.ResolveCombinedColumn("b", "line", info));
    ASSERT_TRUE(level.ResolveColumn("b", "orno", info));
    EXPECT_EQ(info.column, width + orno);
}

TEST(TableScopeDeathTest, AColumnOutsideEveryTableAndANullSpecStopTheEngine) {
    // The level has no tables, so no position can belong to one. GoogleTest runs each dying
    // statement in a child process, which lets the test go on to the second one.
    SQLVTTableScopeLevel level(true);
    SQLVTColumnRefInfo info;
    EXPECT_DEATH(level.GetColumnInfoByPos(7, info),
                 "SQLVTTableScopeLevel::GetColumnInfoByPos\\(\\): ColumnNr 7 not found");
    int32_t kind = 0;
    SQLVTClearUnrefKeyRef reference;
    EXPECT_DEATH(level.GetColumnNullSpec(0, kind, reference), "SQLVTTableScopeLevel::GetColumnNullSpec\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
