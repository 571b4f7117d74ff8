#include "sql/plan/parse/join_reference.h"

#include <gtest/gtest.h>

#include "../conditions/condition_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/compnr_set_column_ref.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/multi_join.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/query_assembly.h"
#include "sql/plan/probes.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

using JoinReference = SampleTables;

SQLPTTableReferencePtr leaf(const std::string& table, std::optional<std::string> alias = std::nullopt,
                            bool hidden = false) {
    return std::make_unique<SQLPTTable>(std::make_unique<SQLVTTable>(table, std::move(alias)), hidden);
}

SQLVTSCSearchCondPtr equal(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right) {
    return std::make_unique<SQLVTSCComparison>(single(std::move(left)), SQLVTSCComparison::kEqual,
                                               single(std::move(right)));
}

std::vector<std::string> names(SQLPTTableReference& reference, bool skip_hidden) {
    std::vector<std::string> found;
    for (reference.FirstTable(skip_hidden); !reference.AtEndOfTables(); reference.NextTable())
        found.push_back(reference.CurrentTableName());
    return found;
}

TEST_F(JoinReference, IteratesItsTablesLeftToRightAndSkipsHiddenOnesOnRequest) {
    auto inner = std::make_unique<SQLPTJoin>(SQLPTJoin::kInner, leaf("tccom001", "a"), leaf("tccom002", "b"), nullptr);
    SQLPTJoin outer(SQLPTJoin::kLeftOuter, std::move(inner), leaf("tcsls001", "d", true), nullptr);
    EXPECT_EQ(names(outer, false), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(names(outer, true), (std::vector<std::string>{"a", "b"}));

    SQLPTJoin hidden(SQLPTJoin::kInner, leaf("tccom001", std::nullopt, true), leaf("tccom002", std::nullopt, true),
                     nullptr);
    hidden.FirstTable(true);
    EXPECT_TRUE(hidden.AtEndOfTables());
}

TEST_F(JoinReference, HasTheNamesOfItsVisibleTablesOnly) {
    auto inner = std::make_unique<SQLPTJoin>(SQLPTJoin::kInner, leaf("tccom001", "a"), leaf("tccom002"), nullptr);
    SQLPTJoin outer(SQLPTJoin::kLeftOuter, std::move(inner), leaf("tcsls001", "d", true), nullptr);
    const std::pair<const char*, int32_t> cases[] = {{"a", 1}, {"tccom002", 1}, {"tccom001", 0},
                                                     {"A", 0}, {"d", 0},        {"tcsls001", 0}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(outer.HasTableName(name), expected) << name;
    EXPECT_EQ(leaf("tccom001", "x", true)->HasTableName("x"), 0);
}

TEST_F(JoinReference, FindsTheFirstOfItsVisibleNamesThatTheOtherSideOrAMultiJoinHas) {
    SQLPTJoin mine(SQLPTJoin::kInner, leaf("tccom001", "h", true), leaf("tccom002"), nullptr);
    SQLPTJoin theirs(SQLPTJoin::kInner, leaf("tccom001"), leaf("tccom002", "h"), nullptr);
    EXPECT_EQ(mine.FindCommonName(theirs), nullptr) << "a hidden table's name is not compared";
    SQLPTJoin other(SQLPTJoin::kInner, leaf("tcsls001"), leaf("tccom002"), nullptr);
    EXPECT_EQ(mine.FindCommonName(other), mine.GetRight().AsTable());

    SQLVTMultiJoin multijoin;
    ASSERT_EQ(multijoin.AddTable(leaf("tccom002"), true), 0);
    EXPECT_EQ(mine.FindNameInMultiJoin(multijoin), mine.GetRight().AsTable());
    EXPECT_EQ(theirs.FindNameInMultiJoin(multijoin), nullptr) << "tccom002 goes by h there";
}

TEST_F(JoinReference, NumbersItsColumnsFromTheLeftAndFindsARepeatedName) {
    SQLPTJoin join(SQLPTJoin::kInner, leaf("tccom002"), leaf("tccom001"), nullptr);
    EXPECT_EQ(join.AssignColumns(5), 15);
    EXPECT_EQ(join.GetFirstColumn(), 5);
    EXPECT_EQ(join.GetRight().GetFirstColumn(), 9);
    EXPECT_EQ(join.GetDuplicate(), nullptr);

    SQLPTJoin twice(SQLPTJoin::kInner, leaf("tccom001"), leaf("tccom001"), nullptr);
    ASSERT_NE(twice.GetDuplicate(), nullptr);
    EXPECT_EQ(twice.GetDuplicate(), twice.GetRight().AsTable());
    SQLPTJoin aliased(SQLPTJoin::kInner, leaf("tccom001", "t1"), leaf("tccom001", "t2"), nullptr);
    EXPECT_EQ(aliased.GetDuplicate(), nullptr);
}

TEST_F(JoinReference, DumpsItsTypeSidesAndCondition) {
    SQLPTJoin join(SQLPTJoin::kLeftOuter, leaf("tccom001", "a"), leaf("tccom002", "b"),
                   equal(name("a.name"), name("b.name")));
    std::string dump = dump_text([&] { join.Dump(); });
    EXPECT_EQ(dump.rfind("PTJoin(JoinType: LEFT OUTER JOIN\n   PTTable(\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n   On condition:\n      "), std::string::npos) << dump;
    EXPECT_EQ(dump.find(")\n)"), std::string::npos);
    for (int32_t type : {0, 2, 3})
        EXPECT_NE(dump_text([&] {
                      SQLPTJoin other(type, leaf("tccom001"), leaf("tccom002"), nullptr);
                      other.Dump();
                  }).find(sql_join_type_text(type)),
                  std::string::npos);
    EXPECT_STREQ(sql_join_type_text(2), "RIGHT OUTER JOIN");
    EXPECT_STREQ(sql_join_type_text(3), "FULL OUTER JOIN");
}

using JoinReferenceDeathTest = SampleTables;

TEST_F(JoinReferenceDeathTest, AnUnknownJoinTypeStopsTheEngineWhenDumped) {
    SQLPTJoin join(7, leaf("tccom001"), leaf("tccom002"), nullptr);
    EXPECT_DEATH(join.Dump(), "Unexpected JoinType 7");
}

TEST_F(JoinReference, MapsToAJoinNodeOverAPairLevelAndHandsTheConditionOver) {
    SQLPTJoin join(SQLPTJoin::kRightOuter, leaf("tccom001", "a"), leaf("tccom002", "b"),
                   equal(name("a.name"), name("srep")));
    SQLVTNodePtr node = join.AnalyzeCompnrJoin(scopes, data, 0, nullptr);
    auto* plan = dynamic_cast<SQLVTJoin*>(node.get());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetJoinType(), SQLVTJoin::kRightOuter);
    EXPECT_NE(plan->GetCondition(), nullptr);
    EXPECT_EQ(join.GetCondition(), nullptr);
    ASSERT_EQ(scopes.Count(), 1);
    EXPECT_EQ(scopes.GetNumCols(), 10);
    EXPECT_EQ(scopes.GetNumTables(), 2);
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(scopes.ResolveColumn({.text = "srep", .column = "srep"}, info, false));
    EXPECT_EQ(info.column, 7);
    EXPECT_THROW(scopes.ResolveColumn({.text = "name", .column = "name"}, info, false), SQLExSyntaxError);
}

TEST_F(JoinReference, AnOnConditionRestrictsATableByAConstantCompany) {
    ProbeLog probes;
    auto constant = std::make_unique<PlanProbe>("c", &probes);
    constant->restricts = 9;  // b's company number, after a's six columns
    constant->restriction = std::make_shared<SQLVTCompnrSet>(7);
    SQLPTJoin join(SQLPTJoin::kInner, leaf("tccom001", "a"), leaf("tccom002", "b"), std::move(constant));
    SQLVTNodePtr node = join.AnalyzeCompnrJoin(scopes, data, 0x611, nullptr);
    EXPECT_EQ(probes, (ProbeLog{"c:ResolveNames"}));
    EXPECT_EQ(dynamic_cast<SQLVTCompnrJoin*>(node.get()), nullptr);
    SQLVTCompnrSet value;
    join.GetRight().AsTable()->GetBaseTable()->GetCompnrSetExpr()->Evaluate(value);
    EXPECT_EQ(value, SQLVTCompnrSet(7));
    join.GetLeft().AsTable()->GetBaseTable()->GetCompnrSetExpr()->Evaluate(value);
    EXPECT_FALSE(value.IsRestricted());
}

TEST_F(JoinReference, ACompanyTakenFromALeftColumnMakesACompanyJoinWithAParameterOfThatColumnsType) {
    for (int32_t type : {SQLPTJoin::kInner, SQLPTJoin::kLeftOuter}) {
        SQLVTreeData statement;
        SQLVTScopeStack levels;
        SQLPTJoin join(type, leaf("tccom001", "a"), leaf("tccom002", "b"), equal(name("b._compnr"), name("a.cuno")));
        SQLVTNodePtr node = join.AnalyzeCompnrJoin(levels, statement, 0, nullptr);
        auto* plan = dynamic_cast<SQLVTCompnrJoin*>(node.get());
        ASSERT_NE(plan, nullptr) << type;
        SQLVTTable& customers = *join.GetLeft().AsTable()->GetBaseTable();
        const int32_t cuno = customers.FindColumnIndex("cuno");
        EXPECT_EQ(plan->GetCompnrColumns(), std::vector<int32_t>{cuno});
        ASSERT_EQ(statement.GetJoinParameters().size(), 1u);
        SQLParameter* parameter = statement.GetJoinParameters().front().get();
        EXPECT_EQ(plan->GetCompnrParameters(), std::vector<SQLParameter*>{parameter});
        const ColumnDescriptor& column = *customers.GetColumnDescriptor(cuno);
        EXPECT_EQ(parameter->GetType(), column.type);
        EXPECT_EQ(parameter->GetStrLength(), column.length);
        // The right table reads the company of each left row; the left one is not restricted.
        SQLVTCompnrSet value;
        join.GetRight().AsTable()->GetBaseTable()->GetCompnrSetExpr()->Evaluate(value);
        EXPECT_EQ(value.GetParameter(), parameter);
        customers.GetCompnrSetExpr()->Evaluate(value);
        EXPECT_FALSE(value.IsRestricted());
    }
}

TEST_F(JoinReference, AnOuterJoinMarksTheBaseTablesOfEachSideItFillsWithNulls) {
    struct Case {
        int32_t type;
        bool left_null, right_null;
    };
    for (const Case& c : {Case{SQLPTJoin::kInner, false, false}, Case{SQLPTJoin::kLeftOuter, false, true},
                          Case{SQLPTJoin::kRightOuter, true, false}, Case{SQLPTJoin::kFullOuter, true, true}}) {
        SCOPED_TRACE(sql_join_type_text(c.type));
        SQLVTScopeStack own_scopes;
        auto inner =
            std::make_unique<SQLPTJoin>(SQLPTJoin::kInner, leaf("tccom001", "a"), leaf("tccom002", "b"), nullptr);
        SQLPTJoin join(c.type, std::move(inner), leaf("tcsls001", "c"), nullptr);
        SQLVTNodePtr node = join.AnalyzeCompnrJoin(own_scopes, data, 0, nullptr);
        std::vector<bool> marked;
        for (join.FirstTable(false); !join.AtEndOfTables(); join.NextTable())
            marked.push_back(join.CurrentTable()->GetBaseTable()->IsNullExtended());
        EXPECT_EQ(marked, (std::vector<bool>{c.left_null, c.left_null, c.right_null}));
    }
}

// The customers "n" and "x" of company 1, left joined to the one salesperson "n": the company number of the
// salesperson side is 1 where it matched and NULL where the join filled it in.
TEST_F(JoinReference, TheCompanyColumnOfANullSuppliedRowIsNull) {
    fetches.rows[{"tccom001", 1}] = {
        {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("n"), sql_timestamp(0)},
        {sql_string("c2"), sql_integer(1), sql_real(2.5), sql_string("x"), sql_timestamp(0)}};
    fetches.rows[{"tccom002", 1}] = {{sql_string("n"), sql_string("s"), sql_timestamp(0)}};
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI" : "native");
        SQLVTreeData statement;
        sql_parse_state() = {.flags = ansi ? int32_t{kParseAnsi} : 0, .tree_data = &statement, .subquery_level = 1};
        auto leaf_of = [&](const std::string& table, const std::string& alias) {
            auto node = std::make_unique<SQLVTTable>(table, alias);
            statement.AddTable(*node);
            statement.NewTableParameter(*node);
            return std::make_unique<SQLPTTable>(std::move(node), false);
        };
        auto from = std::make_unique<SQLVTMultiJoin>();
        from->AddTable(std::make_unique<SQLPTJoin>(SQLPTJoin::kLeftOuter, leaf_of("tccom001", "a"),
                                                   leaf_of("tccom002", "b"), equal(name("a.name"), name("b.name"))),
                       false);
        std::string compnr = ansi ? "company_nr" : "_compnr";
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(
            SQLVTIdentifierName{.text = "a.name", .qualifier = "a", .column = "name"}, std::nullopt, std::nullopt));
        for (const char* side : {"a", "b"})
            list->Add(std::make_unique<SQLVTSelectItem>(
                SQLVTIdentifierName{.text = side + ("." + compnr), .qualifier = side, .column = compnr}, std::nullopt,
                std::nullopt));
        SQLVTNodePtr plan = sql_make_query_statement(
            sql_make_query_specification(0, 0, std::move(list), std::move(from), nullptr, nullptr, nullptr, nullptr),
            nullptr, 0, nullptr);
        SQLVTScopeStack own_scopes;
        sql_map_names(plan, own_scopes, statement, kMapTopLevel | (ansi ? uint32_t{kMapAnsi} : 0u), nullptr);
        plan->Check();
        SQLParameter::AssignChecked(statement.GetCompanyParameter(), 1);
        statement.CalculateMinimalTableCompnrSets();
        std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
        prepare_tree(*tree);
        std::string rows = rows_text(run_tree(*tree));
        std::erase(rows, ' ');
        EXPECT_EQ(rows, "'n'|1|1\n'x'|1|NULL\n");
    }
    sql_parse_state() = {};
}

TEST_F(JoinReference, AnUnknownColumnInTheConditionLeavesNothingBehind) {
    SQLPTJoin join(SQLPTJoin::kInner, leaf("tccom001", "a"), leaf("tccom002", "b"),
                   equal(name("a.nowhere", 4), integer(1)));
    RaisedError error = raised_by([&] { join.AnalyzeCompnrJoin(scopes, data, 0, nullptr); });
    EXPECT_EQ(error.line, 4);
    EXPECT_FALSE(error.state.empty());
}

TEST_F(JoinReference, ADerivedTableMapsWithTheDerivedBitsAndTheOnConditionWithoutBlobs) {
    std::vector<std::string> log;
    auto derived = [&log] {
        return std::make_unique<SQLPTTable>(
            std::make_unique<MemoryNode>(
                "s", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), sql_column("doc", QUARL_BLOB)},
                std::vector<SQLRow>{}, &log),
            "d");
    };
    SQLPTTableReferencePtr alone = derived();
    SQLVTNodePtr node = alone->AnalyzeCompnrJoin(scopes, data, 0xFFF, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"s:Map" + std::to_string(0x718)}));
    EXPECT_EQ(alone->CurrentTableName(), "d");
    SQLVTColumnRefInfo info;
    EXPECT_TRUE(scopes.ResolveColumn({.text = "d.a", .qualifier = "d", .column = "a"}, info, false));
    EXPECT_FALSE(scopes.ResolveColumn({.text = "s.a", .qualifier = "s", .column = "a"}, info, false));
    scopes.Pop();

    // The sides keep the BLOB bit; the ON condition loses it.
    log.clear();
    SQLPTJoin join(SQLPTJoin::kInner, derived(), leaf("tccom001", "c"), equal(name("d.doc", 6), name("d.doc")));
    RaisedError refused = raised_by([&] { join.AnalyzeCompnrJoin(scopes, data, kMapBlobAllowed, nullptr); });
    EXPECT_EQ(refused.state, "42I94");
    EXPECT_EQ(refused.message, "Unsupported use of BLOB column 'doc'");
    EXPECT_EQ(refused.line, 6);
    EXPECT_EQ(log, (std::vector<std::string>{"s:Map" + std::to_string(kMapBlobAllowed)}));
}

}  // namespace
}  // namespace tarv::test
