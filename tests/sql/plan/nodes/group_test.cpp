/*
 * Exercises a grouping plan node from mapping to rows. Mapping resolves the grouping columns and
 * leaves a scope on the stack; after that, set functions are registered one by one, each call
 * returning the output column that holds the result, and only then is the plan checked, dumped or
 * run. The cases cover equal functions sharing a column, grouping over a derived table, refused
 * types and columns, a plan with no grouping at all, and text in several languages read in the
 * language that a statement parameter selects.
 */
#include "sql/plan/nodes/group.h"

#include <gtest/gtest.h>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/table_fixture.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv::test {
namespace {

struct Fixture {
    SQLVTScopeStack scopes;
    SQLVTreeData data;

    // Group 'a' has two rows that are not adjacent and 'b' has one, so a correct result needs real
    // grouping and not just merging of neighbours. It is static so that tests building their own
    // node can use the same rows.
    static std::unique_ptr<MemoryNode> rows() {
        return std::make_unique<MemoryNode>(
            "t",
            std::vector<ColumnDescriptor>{sql_column("g", QUARL_STRING, 2), sql_column("v", QUARL_INTEGER),
                                          sql_column("d", QUARL_DATE), sql_column("r", QUARL_REAL)},
            std::vector<SQLRow>{{sql_string("a"), sql_integer(1), sql_date(10), sql_real(0.5)},
                                {sql_string("b"), sql_integer(5), sql_date(20), sql_real(1.5)},
                                {sql_string("a"), sql_integer(3), sql_date(5), sql_real(2.5)}});
    }

    // An empty list of names stands for a query without GROUP BY: the node then gets no list and a
    // false flag. Otherwise each name becomes an identifier that mapping has yet to resolve.
    std::unique_ptr<SQLVTGroup> group(std::vector<std::string> columns) {
        auto list = std::make_unique<SQLVTGroupByList>();
        for (std::string& name : columns)
            list->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(name)));
        return std::make_unique<SQLVTGroup>(rows(), columns.empty() ? nullptr : std::move(list), !columns.empty());
    }

    // The node's scope stays on the fixture's stack after mapping, and later look-ups through
    // scopes depend on that. Ownership passes to the returned plan, so a test that needs the group
    // itself takes a reference first.
    SQLVTNodePtr mapped(std::unique_ptr<SQLVTGroup> node) {
        SQLVTNodePtr plan = std::move(node);
        sql_map_names(plan, scopes, data, 0, nullptr);
        return plan;
    }
};

// Refers to a column of the grouping's input by number, in scope 0. The name is the same for each
// number, and a new object is made on each call, so two references to one column are equal in
// content but not in address.
std::shared_ptr<SQLVTSCValueExpr> column(int32_t number, int32_t type) {
    return std::make_shared<SQLVTSCColumnRef>(0, number, sql_column("c", type));
}

// Builds a new row source for each call, so one plan can be run again after a parameter has
// changed.
std::string rows_of(SQLVTNode& plan) {
    std::unique_ptr<SQLRowSource> tree = plan.CreateRS({});
    prepare_tree(*tree);
    return rows_text(run_tree(*tree));
}

// Returns the state and message of an SQLException, or an empty string if nothing was thrown, so a
// missing error fails the comparison.
std::string state_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SQLException& error) {
        return std::string(error.GetSQLState()) + " " + error.GetMessage();
    }
    return "";
}

TEST(GroupNode, GroupsBySetFunctionsThatTheScopeRegisters) {
    Fixture f;
    std::unique_ptr<SQLVTGroup> node = f.group({"g"});
    SQLVTGroup& group = *node;
    SQLVTNodePtr plan = f.mapped(std::move(node));
    EXPECT_TRUE(group.IsGroupColumn(0));
    EXPECT_FALSE(group.IsGroupColumn(1));
    SQLVTColumnRefInfo info;
    // The grouping column can be found through the scope that mapping left behind, and it is
    // output column 0; the set functions registered below are therefore numbered from 1.
    ASSERT_TRUE(f.scopes.ResolveColumn({.text = "g", .column = "g"}, info, false));
    EXPECT_EQ(info.column, 0);
    auto v = column(1, QUARL_INTEGER);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kSum, v)), 1);
    // The argument is a separate object with the same content, and the sum still gets column 1.
    // Equal functions are recognised by what they say, not by address, and COUNT(*) below likewise
    // keeps column 3 when asked for twice.
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kSum, column(1, QUARL_INTEGER))),
              1);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kAvg, v)), 2);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::CountStar()), 3);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::CountStar()), 3);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kCount, v)), 4);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kMin, column(2, QUARL_DATE))),
              5);
    // The average of an integer column is a real, and a count can never be null. The minimum keeps
    // the type of its argument, here a date.
    EXPECT_EQ(plan->GetColumnDescriptor(2)->type, QUARL_REAL);
    EXPECT_EQ(plan->GetColumnDescriptor(3)->nullable, kColumnNotNullable);
    EXPECT_EQ(plan->GetColumnDescriptor(5)->type, QUARL_DATE);
    EXPECT_EQ(plan->GetColumnDescriptor(0)->name, "g");
    plan->Check();
    std::string rows = rows_of(*plan);
    // Group 'a' has v = 1 and 3, which gives sum 4, average 2 and both counts 2, and its dates 10
    // and 5 give the minimum 5. Group 'b' has one row, so its sum and average are both 5, its
    // counts 1 and its date 20.
    EXPECT_EQ(rows, "'a'|4|2|2|2|5\n'b'|5|5|1|1|20\n");
    std::string dump = dump_text([&] { plan->Dump(); });
    EXPECT_NE(dump.find("VTGroup(\n   GroupColumns:\n      0\n   GroupSpec:\n      GroupSpec(0)\n      GroupSpec(SUM("),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("      GroupSpec(COUNT(*))\n"), std::string::npos);
    EXPECT_NE(dump.find("   Child:\n      Memory(t)\n)\n"), std::string::npos);
}

// A derived table's pass-through columns reach the row sources without a type of their own; the grouping above
// it keys and aggregates on the descriptors that the statement's look-up gives them from the rows beneath.
TEST(GroupNode, GroupsTheColumnsOfADerivedTable) {
    Fixture f;
    auto list = std::make_unique<SQLVTSelectList>();
    for (const char* name : {"g", "v", "r"})
        list->Add(std::make_unique<SQLVTSelectItem>(SQLVTIdentifierName{.text = name, .column = name}, std::nullopt,
                                                    std::nullopt));
    auto derived = std::make_unique<SQLVTProject>(Fixture::rows(), std::move(list), 0);
    SQLVTProject& projection = *derived;
    auto keys = std::make_unique<SQLVTGroupByList>();
    keys->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("g")));
    auto node = std::make_unique<SQLVTGroup>(std::move(derived), std::move(keys), true);
    SQLVTGroup& group = *node;
    SQLVTNodePtr plan = f.mapped(std::move(node));
    // The case is worth running only if the projection really passes its columns through, so this
    // is asserted before anything is registered.
    for (const SQLVTProjectItem& item : projection.GetItems()) ASSERT_EQ(item.kind, SQLVTProjectItem::kChildColumn);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::GroupingColumn(0)), 0);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kMax, column(0, QUARL_STRING))),
              1);
    // Columns are numbered as the derived table lists them, g, v, r, so r is 2 here although it is
    // 3 in the rows beneath. Its sum is 0.5 + 2.5 = 3 for 'a' and 1.5 for 'b'.
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kSum, column(2, QUARL_REAL))),
              2);
    plan->Check();
    EXPECT_EQ(run_plan(*plan), "'a'|'a'|3\n'b'|'b'|1.5\n");
}

TEST(GroupNode, RefusesTypesThatASetFunctionCannotTake) {
    Fixture f;
    std::unique_ptr<SQLVTGroup> node = f.group({});
    SQLVTGroup& group = *node;
    SQLVTNodePtr plan = f.mapped(std::move(node));
    EXPECT_EQ(
        state_of([&] {
            group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kSum, column(2, QUARL_DATE)));
        }),
        "42T20 Invalid argument type for SUM function");
    EXPECT_EQ(
        state_of([&] {
            group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kAvg, column(0, QUARL_STRING)));
        }),
        "42T20 Invalid argument type for AVG function");
    // A refused function leaves no output column behind: the count is still 0, and the next
    // accepted function gets number 0.
    EXPECT_EQ(group.GetNumCols(), 0);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kMax, column(0, QUARL_STRING))),
              0);
    // The argument made by column() states no length, and the result reports -1, not the 2 that
    // rows() gives to g.
    EXPECT_EQ(plan->GetColumnDescriptor(0)->length, -1);
}

TEST(GroupNode, WithoutSpecsItCountsAndWithoutGroupingItLeavesThePlan) {
    Fixture f;
    SQLVTNodePtr plan = f.mapped(f.group({}));
    // With no column asked for, the run yields a single row holding the number of input rows, 3.
    // This has to come before the simplification, which takes the group out and leaves its child
    // as the plan.
    EXPECT_EQ(rows_of(*plan), "3\n");
    sql_simplify(plan);
    EXPECT_NE(dynamic_cast<MemoryNode*>(plan.get()), nullptr);
}

TEST(GroupNode, AnUnknownGroupingColumnIsRefusedAtItsLine) {
    Fixture f;
    auto list = std::make_unique<SQLVTGroupByList>();
    list->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("zz")));
    // The line is set on the identifier and not on the group node, and the error's position shows
    // that the identifier's line is the one reported.
    list->back()->lineNumber = 7;
    SQLVTNodePtr plan = std::make_unique<SQLVTGroup>(Fixture::rows(), std::move(list), true);
    try {
        sql_map_names(plan, f.scopes, f.data, 0, nullptr);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_EQ(error.GetMessage(), "Unknown column 'zz'");
        EXPECT_EQ(error.GetPosition(), 7);
    }
}

TEST(GroupNode, ASelectListSetFunctionRegistersThroughTheScope) {
    Fixture f;
    SQLVTNodePtr plan = f.mapped(f.group({}));
    SQLVTSCValueExprPtr sum = std::make_unique<SQLVTSCSetFuncSpec>(
        SQLRSGroupSpec::kSum, std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("v")));
    // Resolving needs the scope pushed by the mapping above. The set function registers itself
    // with the group and is replaced by a reference to its output column, so the expression dumps
    // as ColumnRef(0,0) and the plan grows from no columns to one. The result is 1 + 5 + 3 = 9.
    sql_resolve_names(sum, f.scopes, f.data, 0, nullptr, 0);
    EXPECT_EQ(dump_text([&] { sum->Dump(); }), "ColumnRef(0,0)");
    EXPECT_EQ(plan->GetNumCols(), 1);
    EXPECT_EQ(rows_of(*plan), "9\n");
}

TEST(GroupNode, ArraysBlobsAndUndecidableTypesAreRefused) {
    Fixture f;
    auto input = std::make_unique<MemoryNode>(
        "t", std::vector<ColumnDescriptor>{sql_column("b", QUARL_BLOB), ColumnDescriptor("p", QUARL_REAL, 2, 3)},
        std::vector<SQLRow>{});
    auto list = std::make_unique<SQLVTGroupByList>();
    list->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("b")));
    SQLVTNodePtr blob = std::make_unique<SQLVTGroup>(std::move(input), std::move(list), true);
    blob->lineNumber = 9;
    try {
        sql_map_names(blob, f.scopes, f.data, 0, nullptr);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_EQ(error.GetMessage(), "Unsupported use of BLOB column 'b'");
        EXPECT_EQ(error.GetPosition(), 9);
    }

    // The array case maps on its own scope stack, so scopes from the refused mapping above play no
    // part in it.
    SQLVTScopeStack scopes;
    auto arrays = std::make_unique<SQLVTGroup>(
        std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{ColumnDescriptor("p", QUARL_REAL, 2, 3)},
                                     std::vector<SQLRow>{}),
        nullptr, false);
    SQLVTGroup& group = *arrays;
    SQLVTNodePtr plan = std::move(arrays);
    sql_map_names(plan, scopes, f.data, 0, nullptr);
    auto element = std::make_shared<SQLVTSCColumnRef>(0, 0, ColumnDescriptor("p", QUARL_REAL, 2, 3));
    // Registering an array column as an argument is accepted; the refusal comes later, when the
    // plan is checked.
    group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kMax, element));
    EXPECT_EQ(state_of([&] { plan->Check(); }), "42I51 Aggregate function applied to array column");
}

TEST(GroupNode, TheWhereUsedHookHearsEveryGroupingColumn) {
    Fixture f;
    std::vector<std::string> used;
    SQLWhereUsedHook hook = [&](std::string_view text, SQLWhereUsedKind) { used.emplace_back(text); };
    SQLVTNodePtr plan = f.group({"g", "v"});
    sql_map_names(plan, f.scopes, f.data, 0, &hook);
    // The hook is called once for each grouping column, in list order. The names were written
    // without a table, and they arrive with a bare dot in front.
    EXPECT_EQ(used, (std::vector<std::string>{".g", ".v"}));
}

// Builds one value with two language elements, English at 0 and Dutch at 1. The language code "nl
// " is padded with blanks to the five characters of "en_US". Lengths are passed along with the
// pointers because a string_view need not end in a zero.
SQLValueStore texts(std::string_view english, std::string_view dutch) {
    SQLValueStore value;
    value.SetArray(2);
    value.GetElement(0).SetMLString("en_US", english.data(), static_cast<int32_t>(english.size()));
    value.GetElement(1).SetMLString("nl   ", dutch.data(), static_cast<int32_t>(dutch.size()));
    return value;
}

TEST(GroupNode, AMultiLanguageColumnGroupsAndAggregatesInTheStatementLanguage) {
    // Sets the data languages for the whole process, with en_US first and nl second. The column's
    // depth of 2 and the two elements made by texts() have to agree with this list.
    al_read_data_langs("en_US:b\nnl:a\n");
    ColumnDescriptor multi = sql_column("m", QUARL_ML_STRING, 10);
    multi.depth = 2;
    multi.length_kind = kLengthVariable;
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    auto list = std::make_unique<SQLVTGroupByList>();
    list->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("m")));
    auto node = std::make_unique<SQLVTGroup>(
        std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{multi, sql_column("v", QUARL_INTEGER)},
                                     std::vector<SQLRow>{{texts("house", "huis"), sql_integer(1)},
                                                         {texts("house", "woning"), sql_integer(2)},
                                                         {texts("home", "huis"), sql_integer(4)}}),
        std::move(list), true);
    SQLVTGroup& group = *node;
    SQLVTNodePtr plan = std::move(node);
    sql_map_names(plan, scopes, data, 0, nullptr);
    // Grouping on a multi-language column marks the statement as depending on the language,
    // although no set function has been registered yet.
    EXPECT_EQ(data.language_used, 1);

    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::GroupingColumn(0)), 0);
    // Kept in a variable because the test looks at it again after registration, to see that the
    // caller's object was not changed.
    auto argument = std::make_shared<SQLVTSCColumnRef>(0, 0, multi);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kMin, argument)), 1);
    EXPECT_EQ(group.DeriveSetFunctionTypes(SQLVTGroupSpec::SetFunction(SQLRSGroupSpec::kSum, column(1, QUARL_INTEGER))),
              2);
    // Both the grouping column and the set function over the multi-language column read one language.
    for (int32_t output : {0, 1}) {
        EXPECT_EQ(plan->GetColumnDescriptor(output)->type, QUARL_STRING) << output;
        EXPECT_EQ(plan->GetColumnDescriptor(output)->depth, 1) << output;
    }
    EXPECT_EQ(plan->GetColumnDescriptor(0)->name, "m");
    // The caller's argument stays as it was; the registered set function holds the wrapped one.
    EXPECT_TRUE(argument->IsColumnRef());
    plan->Check();
    std::string dump = dump_text([&] { plan->Dump(); });
    // The dump shows the language in all three places where it matters: the grouping column, the
    // output column that repeats it, and the argument of MIN, which is wrapped to yield one
    // language.
    EXPECT_NE(dump.find("GroupColumns:\n      0 (language: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("GroupSpec(0, language: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("GroupSpec(MIN(MLOneLang("), std::string::npos) << dump;

    // Language 1 picks the Dutch texts: 'huis' occurs in rows 1 and 3, so its sum is 1 + 4 = 5,
    // and 'woning' has 2. With language 0 the same rows fall into other groups: 'house' has 1 + 2
    // = 3 and 'home' has 4. The plan is neither mapped nor checked again in between, so the
    // language is not fixed before the row source is built.
    data.GetLanguageParameter().GetValueStore().SetInteger(1);
    EXPECT_EQ(rows_of(*plan), "'huis'|'huis'|5\n'woning'|'woning'|2\n");
    data.GetLanguageParameter().GetValueStore().SetInteger(0);
    EXPECT_EQ(rows_of(*plan), "'home'|'home'|4\n'house'|'house'|3\n");
    // Empties the process-wide language list again, so that the setting does not reach later
    // tests.
    al_read_data_langs("");
}

}  // namespace
}  // namespace tarv::test
