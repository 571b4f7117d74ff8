/*
 * Follows SQLVTTable, and the union, filter and join nodes above it, from construction through
 * name mapping to the row source that CreateRS builds. The company number runs through most tests:
 * a table holds a company set or is linked to the statement's company parameter, and the chosen
 * company selects the rows to fetch and becomes the last column. A company must therefore be
 * settled before CreateRS, by a parameter value, by FirstCompnr on the table's set, or by the
 * multi-company union. The SampleTables fixture supplies scopes, tree data, context and canned
 * rows, and records the fetches made.
 */
#include "sql/plan/nodes/table.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/rowsource/union.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/multi_compnr_union.h"
#include "sql/plan/nodes/table_columns.h"
#include "sql/plan/probes.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

using TableNode = SampleTables;

// Prepares the tree before running it and returns its rows as text. Spaces are removed, also those
// inside values, so the expected strings do not depend on padding.
std::string rows_of(SQLRowSource& tree) {
    prepare_tree(tree);
    std::string text = rows_text(run_tree(tree));
    std::erase(text, ' ');
    return text;
}

// Returns the state and message joined by a space, or an empty string when nothing is thrown.
// Exceptions that are not a SQLException pass through to the test.
std::string sql_state_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SQLException& error) {
        return std::string(error.GetSQLState()) + " " + error.GetMessage();
    }
    return "";
}

// Copies the index numbers in the given order and keeps count equal to their number. They are
// signed, so a test can pass a negative one.
std::unique_ptr<SQLIndexHint> hint_of(std::vector<int8_t> indexes) {
    auto hint = std::make_unique<SQLIndexHint>();
    hint->count = static_cast<int32_t>(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) hint->indexes[i] = indexes[i];
    return hint;
}

TEST_F(TableNode, ColumnsAreTheSchemaInNameOrderAndThePseudoColumnSpelledByTheMode) {
    SQLVTNodePtr table = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    // cuno, kind, limit, name, the added rcd_utc and the company number; no reference counter.
    ASSERT_EQ(table->GetNumCols(), 6);
    EXPECT_EQ(table->GetColumnDescriptor(0)->name, "cuno");
    EXPECT_EQ(table->GetColumnDescriptor(4)->name, "rcd_utc");
    EXPECT_EQ(table->GetColumnDescriptor(4)->type, QUARL_TIMESTAMP);
    // The column rcd_utc has a descriptor at position 4 and yet this is false, because it was
    // added by the node and is not in the table's own schema.
    EXPECT_FALSE(sql_table_has_utc_column(*table->AsTable()));
    SQLVTTable& node = *table->AsTable();
    sql_map_names(table, scopes, data, kMapAnsi, nullptr);
    EXPECT_EQ(table->GetColumnDescriptor(5)->name, "company_nr");
    EXPECT_EQ(node.FindColumnIndex("company_nr"), 5);
    // One spelling is valid at a time: after mapping with kMapAnsi the column answers to
    // company_nr, and the other name is not found. The second table below, mapped without that
    // flag, shows the reverse.
    EXPECT_EQ(node.FindColumnIndex("_compnr"), -1);
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(scopes.ResolveColumn({.text = "tccom001.company_nr", .qualifier = "tccom001", .column = "company_nr"},
                                     info, false));
    EXPECT_EQ(info.column, 5);
    ASSERT_EQ(info.compnr_tables.size(), 1u);
    EXPECT_EQ(info.source_table_name, "tccom001");

    SQLVTNodePtr other = std::make_unique<SQLVTTable>("tccom001", "c");
    sql_map_names(other, scopes, data, kMapBlobAllowed, nullptr);
    EXPECT_EQ(other->GetColumnDescriptor(5)->name, "_compnr");
    EXPECT_EQ(other->AsTable()->FindColumnIndex("company_nr"), -1);
    EXPECT_EQ(sql_table_correlation_name(*other->AsTable()), "c");
    // The constructor itself throws for a table that is not known. The comparison covers the five
    // characters of the state and leaves the message open.
    EXPECT_EQ(sql_state_of([] { SQLVTTable("tcnone001", std::nullopt); }).substr(0, 5), "QP999");
}

TEST_F(TableNode, DumpsItsNamesMarksCompanySetsAndSchema) {
    SQLVTTable table("tccom002", std::nullopt);
    table.SetForUpdate();
    std::string dump = dump_text([&] { table.Dump(); });
    // A result of 0 from rfind with start 0 means that the dump begins with this text. The id is
    // read from the table because it is not a fixed number.
    EXPECT_EQ(dump.rfind("VTTable(\n   Id: " + std::to_string(table.GetId()) +
                             "\n   TableName: tccom002\n   Alias: NULL\n   ForUpdate: True\n"
                             "   Company_nr set: {0-999}*\n   Company_nr set expression: ",
                         0),
              0u)
        << dump;
    EXPECT_NE(dump.find("\n   Schema: "), std::string::npos) << dump;
    EXPECT_EQ(dump.substr(dump.size() - 2), ")\n");
}

using TableNodeDeathTest = SampleTables;

// EXPECT_DEATH runs its statement in a child process, so the table outlives the first call and can
// serve the second. The expected text is a regular expression, which is why the parentheses are
// escaped.
TEST_F(TableNodeDeathTest, ARetryFilterAndHintsForItsTablesAreNeverAskedOfATable) {
    SQLVTTable table("tccom002", std::nullopt);
    SQLRetrySpecList specs;
    EXPECT_DEATH(table.BuildRetryFilter(data, 1, specs), "SQLVTTable::BuildRetryFilter\\(\\) called");
    SQLVTIndexHintList hints;
    EXPECT_DEATH(table.SetIndexHintsOnTables(hints), "SQLVTTable::SetIndexHintsOnTables\\(\\) called");
}

// A join is built mapped, and the multi-join hands the index hints to the tables itself.
TEST_F(TableNodeDeathTest, AJoinIsNeverMappedAskedForUpdateOrGivenHints) {
    SQLVTJoin join(SQLVTJoin::kInner, std::make_unique<SQLVTTable>("tccom001", std::nullopt),
                   std::make_unique<SQLVTTable>("tccom002", std::nullopt), nullptr);
    SQLRetrySpecList specs;
    EXPECT_DEATH(join.BuildRetryFilter(data, 1, specs), "SQLVTJoin::BuildRetryFilter\\(\\) called");
    EXPECT_DEATH(join.IsForUpdate(), "SQLVTJoin::IsForUpdate\\(\\) called");
    EXPECT_DEATH(join.MapColumnNamesToIds(nullptr, scopes, data, 0, nullptr),
                 "SQLVTJoin::MapColumnNamesToIds\\(\\) called");
    SQLVTIndexHintList hints;
    EXPECT_DEATH(join.SetIndexHintsOnTables(hints), "SQLVTJoin::SetIndexHintsOnTables\\(\\) called");
    // The left table has 6 columns and the right one 4, so column 6 is the first of the right
    // table.
    EXPECT_EQ(join.GetNumCols(), 6 + 4);
    EXPECT_EQ(join.GetColumnDescriptor(6)->name, "name");
}

TEST_F(TableNode, IndexHintsAreCheckedAgainstTheDictionary) {
    SQLVTTable table("tccom001", "c");
    EXPECT_EQ(sql_state_of([&] { table.SetIndexHint(hint_of({3})); }), "42I44 Invalid index number 3 for table 'c'");
    EXPECT_EQ(sql_state_of([&] {
                  table.SetIndexHint(hint_of({1, -2}));
              }),
              "42I44 Invalid index number -2 for table 'c'");
    // A refused hint leaves nothing behind, not even the valid index 1 from the list {1, -2}.
    EXPECT_EQ(table.GetIndexHint(), nullptr);
    table.SetIndexHint(hint_of({2, 1}));
    EXPECT_EQ(sql_state_of([&] { table.SetIndexHint(hint_of({1})); }),
              "42I45 Multiple index hints specified on table 'c'");
    // The second hint was refused and the first one, with its two indexes, is still in force.
    EXPECT_EQ(table.GetIndexHint()->count, 2);
}

TEST_F(TableNode, ReadsTheCompanyOfTheStatementAndAppendsTheCompanyColumn) {
    // Canned rows are looked up by table and company and hold the five columns before the company
    // number. The table adds that number itself, which is the 7 at the end of the expected row.
    fetches.rows[{"tccom001", 7}] = {
        {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("n"), sql_timestamp(99)}};
    auto table = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    // Links the table to the statement's company parameter. The value may be assigned later, but
    // it has to be there when CreateRS runs.
    table->NewTableParameter(data);
    SQLParameter::AssignChecked(data.GetCompanyParameter(), 7);
    SQLVTNodePtr node = std::move(table);
    sql_map_names(node, scopes, data, 0, nullptr);
    std::unique_ptr<SQLRowSource> tree = node->CreateRS(context());
    EXPECT_EQ(rows_of(*tree), "'c1'|1|2.5|'n'|99|7\n");
    EXPECT_EQ(sql_table_single_compnr(*node->AsTable()), 7);
}

TEST_F(TableNode, TheStatementsCompanyMustHaveAValueBeforeATreeIsBuilt) {
    // Two ways to lack a company: this table was never linked to the parameter, while the next one
    // is linked to a parameter without a value.
    SQLVTTable unlinked("tccom001", std::nullopt);
    EXPECT_THROW(unlinked.CreateRS(context()), SQLExInvalidExecTree);
    SQLVTTable table("tccom001", "c");
    table.NewTableParameter(data);
    try {
        table.CreateRS(context());
        ADD_FAILURE() << "a tree without a company";
    } catch (const SQLExInvalidExecTree& error) {
        EXPECT_EQ(error.GetMessage(), "the company of table 'c' is not known");
    }
    // The refusal comes before a fetch is created, so a failed build leaves no trace in the log.
    EXPECT_TRUE(fetches.made.empty());
}

TEST_F(TableNode, WithoutARealAuditColumnTheNullModeGivesANullTimestamp) {
    fetches.rows[{"tccom001", 3}] = {
        {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("n"), sql_timestamp(99)}};
    auto table = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    // A new table starts with the set {0-999}*, so it is cleared before 3 is added. FirstCompnr
    // then makes 3 the current company, which CreateRS needs.
    table->GetCompnrSet().Clear();
    table->GetCompnrSet().Add(3);
    table->GetCompnrSet().FirstCompnr();
    SQLVTNodePtr node = std::move(table);
    sql_map_names(node, scopes, data, kMapRcdUtcNull, nullptr);
    std::unique_ptr<SQLRowSource> tree = node->CreateRS(context());
    EXPECT_EQ(tree->NumResultCols(), 6);
    // The stored value 99 is replaced by NULL under kMapRcdUtcNull, but the column keeps its place
    // and the row still has 6 values.
    EXPECT_EQ(rows_of(*tree), "'c1'|1|2.5|'n'|NULL|3\n");
}

TEST_F(TableNode, AMultiCompanyUnionReadsEachCompanyInAscendingOrder) {
    // The companies are given out of order here and in the set below, so the ascending result must
    // come from the plan and not from the input.
    for (int32_t compnr : {300, 100, 200})
        fetches.rows[{"tccom002", compnr}] = {
            {sql_string("n"), sql_string("s" + std::to_string(compnr)), sql_timestamp(0)}};
    auto table = std::make_unique<SQLVTTable>("tccom002", "s");
    // Taken before the table moves into the union, which keeps it alive. Through this reference
    // the test changes the company set between two builds of the same plan.
    SQLVTTable& node = *table;
    SQLVTNodePtr plan = std::make_unique<SQLVTMultiCompnrUnion>(std::move(table));
    sql_map_names(plan, scopes, data, 0, nullptr);
    SQLVTCompnrSet set;
    for (int32_t compnr : {300, 100, 200}) set.Add(compnr);
    node.SetCompnrSet(set);
    EXPECT_EQ(sql_table_single_compnr(node), std::nullopt);
    std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
    EXPECT_EQ(rows_of(*tree), "'n'|'s100'|0|100\n'n'|'s200'|0|200\n'n'|'s300'|0|300\n");
    ASSERT_EQ(fetches.made.size(), 3u);
    EXPECT_EQ(fetches.made[0].second, 100);

    // The set is read again at every CreateRS, so the plan needs no new mapping. With one company
    // left, the single company is known as well.
    node.SetCompnrSet(SQLVTCompnrSet(100));
    fetches.made.clear();
    tree = plan->CreateRS(context());
    EXPECT_EQ(rows_of(*tree), "'n'|'s100'|0|100\n");
    EXPECT_EQ(sql_table_single_compnr(node), 100);

    // An empty set means that no company can match; this is reported as an error at the build
    // instead of giving an empty result.
    node.SetCompnrSet(SQLVTCompnrSet());
    EXPECT_EQ(sql_state_of([&] { plan->CreateRS(context()); }),
              "42I89 Conflict or unsupported combination in compnr restrictions on table 's'");
}

// Three companies are (100 UNION ALL 200) UNION ALL 300; one company, or the statement's, is the table's own leaf.
TEST_F(TableNode, AMultiCompanyUnionIsLeftDeepAndOneCompanyIsNoUnion) {
    auto table = std::make_unique<SQLVTTable>("tccom002", "s");
    SQLVTTable& node = *table;
    table->NewTableParameter(data);
    SQLParameter::AssignChecked(data.GetCompanyParameter(), 100);
    SQLVTNodePtr plan = std::make_unique<SQLVTMultiCompnrUnion>(std::move(table));
    sql_map_names(plan, scopes, data, 0, nullptr);
    SQLVTCompnrSet three;
    for (int32_t compnr : {300, 100, 200}) three.Add(compnr);
    node.SetCompnrSet(three);
    std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
    auto* top = dynamic_cast<SQLRSUnion*>(tree.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetAll(), 1);
    // Three companies need two unions: the left side of the top one is a union, and the left side
    // of that is a plain leaf.
    auto* left = dynamic_cast<SQLRSUnion*>(&top->GetLeft());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(dynamic_cast<SQLRSUnion*>(&left->GetLeft()), nullptr);
    SQLVTCompnrSet with_current = three;
    // After SetAll the three companies added before no longer lead to a union. One leaf for the
    // statement's company is built, which is why the parameter was given the value 100 above.
    with_current.SetAll();
    for (const SQLVTCompnrSet& set : {SQLVTCompnrSet(100), with_current}) {
        node.SetCompnrSet(set);
        tree = plan->CreateRS(context());
        EXPECT_EQ(dynamic_cast<SQLRSUnion*>(tree.get()), nullptr);
    }
}

TEST_F(TableNode, ARestrictionIntersectsTheTablesExpression) {
    SQLVTTable table("tccom002", std::nullopt);
    auto restriction = std::make_shared<SQLVTCompnrSet>(5);
    // The restriction does not replace the table's set but is joined to it with AND: {0-999}* and
    // {5} evaluate to {5}.
    table.RestrictCompnrSet(restriction);
    SQLVTCompnrSet value;
    table.GetCompnrSetExpr()->Evaluate(value);
    EXPECT_TRUE(value.IsRestricted());
    // FirstCompnr has to come before GetCompnr, since it moves the set to its first company;
    // NextCompnr then reports that there is no other.
    ASSERT_TRUE(value.FirstCompnr());
    EXPECT_EQ(value.GetCompnr(), 5);
    EXPECT_FALSE(value.NextCompnr());
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    table.GetCompnrSetExpr()->Print();
    std::string printed = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(printed.find(":{0-999}* AND {5})"), std::string::npos) << printed;
}

TEST_F(TableNode, AFilterRestrictsTheTableWhoseCompanyColumnItsConditionNames) {
    ProbeLog probes;
    auto condition = std::make_unique<PlanProbe>("c", &probes);
    // Column 5 is the company number of tccom001. The probe thus acts as a condition on that
    // column which allows company 42 and, being used up, leaves nothing to test per row.
    condition->restricts = 5;
    condition->restriction = std::make_shared<SQLVTCompnrSet>(42);
    condition->used_up = true;
    auto table = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    SQLVTTable& node = *table;
    SQLVTNodePtr plan = std::make_unique<SQLVTFilter>(std::move(table), std::move(condition));
    sql_map_names(plan, scopes, data, 0, nullptr);
    // With its condition used up the filter has no work left, so mapping puts the table in its
    // place in plan. The reference node stays valid because the table itself is kept.
    EXPECT_EQ(plan.get(), &node);
    SQLVTCompnrSet value;
    node.GetCompnrSetExpr()->Evaluate(value);
    EXPECT_EQ(value, SQLVTCompnrSet(42));
}

TEST_F(TableNode, AJoinHasTheLeftColumnsThenTheRightOnes) {
    fetches.rows[{"tccom002", 1}] = {{sql_string("a"), sql_string("n"), sql_timestamp(0)},
                                     {sql_string("b"), sql_string("m"), sql_timestamp(0)}};
    fetches.rows[{"tccom001", 1}] = {
        {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("n"), sql_timestamp(9)}};
    auto left = std::make_unique<SQLVTTable>("tccom002", std::nullopt);
    auto right = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    left->SetCompnrSet(SQLVTCompnrSet(1));
    right->SetCompnrSet(SQLVTCompnrSet(1));
    // The join is built without a company parameter, so both tables must have a current company
    // before CreateRS reaches them.
    left->GetCompnrSet().FirstCompnr();
    right->GetCompnrSet().FirstCompnr();
    SQLVTJoin join(SQLVTJoin::kInner, std::move(left), std::move(right), nullptr);
    EXPECT_EQ(join.GetNumCols(), 10);
    EXPECT_EQ(join.GetColumnDescriptor(4)->name, "cuno");
    std::unique_ptr<SQLRowSource> tree = join.CreateRS(context());
    // Without a condition each left row meets each right row: 2 times 1 gives 2 rows, with 4
    // columns from the left and 6 from the right.
    EXPECT_EQ(rows_of(*tree), "'a'|'n'|0|1|'c1'|1|2.5|'n'|9|1\n'b'|'m'|0|1|'c1'|1|2.5|'n'|9|1\n");
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    join.Dump();
    std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(dump.find("VTJoin(\n   JoinType: INNER JOIN\n   LeftChild:\n      VTTable("), std::string::npos) << dump;
    EXPECT_EQ(dump.find("JoinCond:"), std::string::npos);
}

TEST_F(TableNode, AnOuterJoinWhoseConditionFailsPadsWithNulls) {
    fetches.rows[{"tccom002", 1}] = {{sql_string("a"), sql_string("n"), sql_timestamp(0)}};
    auto left = std::make_unique<SQLVTTable>("tccom002", std::nullopt);
    auto right = std::make_unique<SQLVTTable>("tccom002", "r");
    for (SQLVTTable* table : {left.get(), right.get()}) {
        table->SetCompnrSet(SQLVTCompnrSet(1));
        table->GetCompnrSet().FirstCompnr();
    }
    ProbeLog probes;
    auto condition = std::make_unique<PlanProbe>("on", &probes);
    // The right table does have a row for company 1, but the condition rejects the pair. The left
    // row is kept and the 4 right columns become NULL, the company number among them.
    condition->answer = kTruthFalse;
    SQLVTJoin join(SQLVTJoin::kLeftOuter, std::move(left), std::move(right), std::move(condition));
    std::unique_ptr<SQLRowSource> tree = join.CreateRS(context());
    EXPECT_EQ(rows_of(*tree), "'a'|'n'|0|1|NULL|NULL|NULL|NULL\n");
    std::string dump = dump_text([&] { join.Dump(); });
    EXPECT_NE(dump.find("   JoinType: LEFT OUTER JOIN\n"), std::string::npos);
    EXPECT_NE(dump.find("   JoinCond:\n      on\n)\n"), std::string::npos) << dump;
}

// Notes the table and company of each request and answers with a condition that is false, so a
// leaf that applies it lets no row through.
class Roles : public SQLRoleConditionSource {
public:
    SQLSearchCondPtr Get(std::string_view table, int32_t compnr, const SQLVTCreateRSContext&) override {
        asked.emplace_back(std::string(table), compnr);
        return std::make_unique<ProbeCondition>(kTruthFalse);
    }
    int32_t Allows(int32_t, std::string_view, int32_t, int32_t) override { return 1; }
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr; }
    std::vector<std::pair<std::string, int32_t>> asked;
};

TEST_F(TableNode, TheRolesDataPermissionsFilterTheLeafAndACompanyMustBeChosen) {
    fetches.rows[{"tccom002", 4}] = {{sql_string("a"), sql_string("n"), sql_timestamp(0)}};
    SQLVTTable table("tccom002", std::nullopt);
    table.SetCompnrSet(SQLVTCompnrSet(4));
    // One company in the set is not enough: until FirstCompnr has made 4 the current company,
    // CreateRS throws.
    EXPECT_THROW(table.CreateRS(context()), SQLExInvalidExecTree);
    table.GetCompnrSet().FirstCompnr();
    Roles roles;
    SQLVTCreateRSContext with_roles = context();
    with_roles.role_conditions = &roles;
    std::unique_ptr<SQLRowSource> tree = table.CreateRS(with_roles);
    EXPECT_EQ(rows_of(*tree), "");
    // One request is expected. The failed build above ran with a context without roles and so
    // asked for nothing.
    EXPECT_EQ(roles.asked, (std::vector<std::pair<std::string, int32_t>>{{"tccom002", 4}}));
}

}  // namespace
}  // namespace tarv::test
