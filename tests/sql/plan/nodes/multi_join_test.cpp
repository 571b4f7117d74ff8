/*
 * Builds FROM lists as multi-joins and checks what name mapping turns them into. Tables are added
 * first, then hints or the update mark are applied, and sql_map_names finally replaces the
 * multi-join by a union node or a chain of joins. Mapping also leaves a scope behind, through
 * which the tests resolve columns and tables to positions in the joined row. The remaining tests
 * look at single table references and at the text of the dumps.
 */
#include "sql/plan/nodes/multi_join.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/multi_compnr_union.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

using MultiJoin = SampleTables;

// Wraps a base table in a FROM item; without an alias the table's own name serves as its
// correlation name.
SQLPTTableReferencePtr base(std::string table, std::optional<std::string> alias = std::nullopt, bool hidden = false) {
    return std::make_unique<SQLPTTable>(std::make_unique<SQLVTTable>(std::move(table), std::move(alias)), hidden);
}

SQLVTIdentifierName column(std::string qualifier, std::string name) {
    std::string text = qualifier.empty() ? name : qualifier + "." + name;
    return {.text = text, .qualifier = qualifier, .column = name};
}

// Returns the SQL state and the message joined by a space, or an empty string when the operation
// throws nothing, so a missing error shows up as a failed comparison.
std::string state_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SQLException& error) {
        return std::string(error.GetSQLState()) + " " + error.GetMessage();
    }
    return "";
}

TEST_F(MultiJoin, ASingleItemBecomesItsMultiCompanyUnion) {
    auto join = std::make_unique<SQLVTMultiJoin>();
    EXPECT_EQ(join->AddTable(base("tccom001"), true), 0);
    SQLVTNodePtr plan = std::move(join);
    // Mapping takes the owning pointer by reference because it may put another node in its place;
    // after this call the multi-join must not be used through an older pointer.
    sql_map_names(plan, scopes, data, 0, nullptr);
    ASSERT_NE(dynamic_cast<SQLVTMultiCompnrUnion*>(plan.get()), nullptr);
    EXPECT_EQ(scopes.Count(), 1);
    EXPECT_EQ(plan->GetNumCols(), 6);
}

TEST_F(MultiJoin, ItemsBecomeALeftDeepChainOfInnerJoinsInFromOrder) {
    auto join = std::make_unique<SQLVTMultiJoin>();
    join->AddTable(base("tccom001", "a"), true);
    join->AddTable(base("tccom002", "b"), true);
    join->AddTable(base("tccom001", "c"), true);
    std::vector<std::pair<std::string, SQLWhereUsedKind>> used;
    SQLWhereUsedHook hook = [&](std::string_view text, SQLWhereUsedKind kind) { used.emplace_back(text, kind); };
    SQLVTNodePtr plan = std::move(join);
    sql_map_names(plan, scopes, data, 0, &hook);
    auto* outer = dynamic_cast<SQLVTJoin*>(plan.get());
    ASSERT_NE(outer, nullptr);
    // The left input of the top join is itself a join, which gives ((a, b), c). No condition is
    // attached, since a plain FROM list has none.
    EXPECT_NE(dynamic_cast<SQLVTJoin*>(&outer->GetLeft()), nullptr);
    EXPECT_EQ(outer->GetCondition(), nullptr);
    EXPECT_EQ(plan->GetNumCols(), 6 + 4 + 6);
    EXPECT_EQ(used.size(), 3u);
    EXPECT_EQ(used[1], std::make_pair(std::string("tccom002"), kWhereUsedTable));

    SQLVTColumnRefInfo info;
    ASSERT_TRUE(scopes.ResolveColumn(column("c", "cuno"), info, false));
    // Positions count through the whole joined row: a takes 0 to 5, b takes 6 to 9 and c starts at
    // 10, where its cuno lies.
    EXPECT_EQ(info.column, 10);
    ASSERT_TRUE(scopes.ResolveColumn(column("", "srep"), info, false));
    // An unqualified name works when one table alone has it: srep is the second column of b, so 6
    // + 1 = 7.
    EXPECT_EQ(info.column, 7);
    // Both a and c are tccom001, so cuno without a qualifier matches twice and is refused instead
    // of taking the first match.
    EXPECT_EQ(state_of([&] { scopes.ResolveColumn(column("", "cuno"), info, false); }),
              "42I02 Ambiguous column reference 'cuno'");
    SQLVTTableInfo table;
    ASSERT_TRUE(scopes.FindTable("b", table));
    EXPECT_EQ(table.first_column, 6);
}

TEST_F(MultiJoin, ADerivedTableIsNamedByItsCorrelationNameOnly) {
    auto inner = std::make_unique<MemoryNode>("x", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                              std::vector<SQLRow>{{sql_integer(1)}});
    auto join = std::make_unique<SQLVTMultiJoin>();
    // The node calls itself "x", but the FROM item gives it the name "d". From here on "d" is the
    // sole name that finds it, both in the join and in the scopes after mapping.
    join->AddTable(std::make_unique<SQLPTTable>(std::move(inner), "d"), true);
    EXPECT_TRUE(join->FindTableByName("d"));
    EXPECT_FALSE(join->FindTableByName("x"));
    SQLVTNodePtr plan = std::move(join);
    sql_map_names(plan, scopes, data, kMapTopLevel | kMapClearUnref, nullptr);
    SQLVTColumnRefInfo info;
    EXPECT_TRUE(scopes.ResolveColumn(column("d", "a"), info, false));
    EXPECT_EQ(info.correlation_name, "d");
    EXPECT_FALSE(scopes.ResolveColumn(column("x", "a"), info, false));
    std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
    prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), "1\n");
}

TEST_F(MultiJoin, ARepeatedTableUnderTheSameNameIsDroppedOnlyWithTheCheck) {
    SQLVTMultiJoin join;
    EXPECT_EQ(join.AddTable(base("tccom001"), true), 0);
    // With the check on, a second item of the same table and name gives -1 and is not stored.
    // Otherwise the result is the new item's position: the alias "other" makes the item distinct
    // and takes 1, and with the check off the duplicate is stored at 2.
    EXPECT_EQ(join.AddTable(base("tccom001"), true), -1);
    EXPECT_EQ(join.AddTable(base("tccom001", "other"), true), 1);
    EXPECT_EQ(join.AddTable(base("tccom001"), false), 2);
    EXPECT_EQ(join.GetNumTables(), 3);
    join.AddTable(base("tccom002", "hidden", true), false);
    // A hidden item is stored and takes position 3, yet a lookup by name passes over it.
    EXPECT_FALSE(join.FindTableByName("hidden"));
    join.SetForUpdate();
    EXPECT_TRUE(join.IsForUpdate());
    // The update mark set on the join also reaches a table added afterwards, which here lands at
    // position 4.
    join.AddTable(base("tccom002", "late"), false);
    EXPECT_TRUE(join.GetTableReference(4).AsTable()->IsForUpdate());
}

TEST_F(MultiJoin, IndexHintsGoToTheTablesTheyName) {
    SQLVTMultiJoin join;
    join.AddTable(base("tccom001", "c"), true);
    SQLVTHints hints;
    int8_t second[] = {2};
    hints.AddIndexHint("c", 4, second, SQLIndexHint::kNoOrder);
    // The hint names the correlation name "c"; the index number 2 ends up on the base table behind
    // that item.
    join.SetIndexHintsOnTables(hints.GetIndexHints());
    EXPECT_EQ(join.GetTableReference(0).AsTable()->GetBaseTable()->GetIndexHint()->indexes[0], 2);

    // The table already holds a hint from the first clause, so a second one is an error, reported
    // at the line of the later hint.
    SQLVTHints again;
    again.AddIndexHint("c", 5, second, SQLIndexHint::kNoOrder);
    try {
        join.SetIndexHintsOnTables(again.GetIndexHints());
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I45");
        EXPECT_EQ(error.GetPosition(), 5);
    }
    SQLVTHints unknown;
    // Once a table has an alias, its own name no longer finds it, so a hint on "tccom001" counts
    // as one for an unknown table.
    unknown.AddIndexHint("tccom001", 6, second, SQLIndexHint::kNoOrder);
    EXPECT_EQ(state_of([&] { join.SetIndexHintsOnTables(unknown.GetIndexHints()); }), "42I04 Unknown table 'tccom001'");
}

TEST_F(MultiJoin, TheDumpShowsReferencesOnlyWithAWhereClause) {
    SQLVTMultiJoin join;
    join.AddTable(base("tccom002"), true);
    std::string plain = dump_text([&] { join.Dump(); });
    EXPECT_EQ(plain.find("\n   References:"), std::string::npos);
    EXPECT_NE(plain.find("VTMultiJoin(\n   ForUpdate: False\n   TableReferences:\n      PTTable(\n         IsHidden: "
                         "False\n         Correlation name: tccom002\n         VTTable("),
              std::string::npos)
        << plain;
    // Starting the references makes the dump print their heading even though the list is still
    // empty, which is why HasReferences stays false here.
    join.StartReferences();
    EXPECT_FALSE(join.HasReferences());
    EXPECT_NE(dump_text([&] { join.Dump(); }).find("   References:\n)"), std::string::npos);
}

TEST_F(MultiJoin, AnItemIteratesItsTableAndKeepsItsNodeOnlyUntilItHandsItOver) {
    SQLPTTableReferencePtr hidden = base("tccom002", std::nullopt, true);
    // Passing true skips hidden tables, so the iteration ends at once; passing false visits the
    // one table and ends after a single step.
    hidden->FirstTable(true);
    EXPECT_TRUE(hidden->AtEndOfTables());
    hidden->FirstTable(false);
    EXPECT_FALSE(hidden->AtEndOfTables());
    EXPECT_EQ(hidden->CurrentTableName(), "tccom002");
    hidden->NextTable();
    EXPECT_TRUE(hidden->AtEndOfTables());
    // The item takes its columns from position 5 and returns the next free one: with four columns
    // that is 5 + 4 = 9.
    EXPECT_EQ(hidden->AssignColumns(5), 9);
    EXPECT_EQ(hidden->GetFirstColumn(), 5);
    // Ownership of the node moves to the caller, so it must remain usable after the item that held
    // it is destroyed.
    SQLVTNodePtr node = hidden->AsTable()->ReleaseNode();
    hidden.reset();
    EXPECT_EQ(node->GetNumCols(), 4);
    auto derived = std::make_unique<SQLPTTable>(
        std::make_unique<MemoryNode>("x", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                     std::vector<SQLRow>{}),
        "d");
    EXPECT_EQ(dump_text([&] { derived->Dump(); }), "PTTable(\n   Correlation name: d\n   Memory(x)\n)\n");
}

TEST_F(MultiJoin, AMultiCompanyUnionDumpsTheTablesSetExpression) {
    auto table = std::make_unique<SQLVTTable>("tccom002", "s");
    SQLVTMultiCompnrUnion node(std::move(table));
    std::string dump = dump_text([&] { node.Dump(); });
    // Searching backwards from position 0 can match just at the start, which anchors the heading
    // to the beginning of the dump.
    EXPECT_EQ(dump.rfind("VTMultiCompnrUnion(\n   CompnrSetExpr: ", 0), 0u) << dump;
    EXPECT_NE(dump.find(":{0-999}*\n   Child: \n      VTTable(\n         Id: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("         TableName: tccom002\n         Alias: s\n         ForUpdate: False\n"
                        "         Company_nr set: {0-999}*\n         Company_nr set expression: "),
              std::string::npos)
        << dump;
}

}  // namespace
}  // namespace tarv::test
