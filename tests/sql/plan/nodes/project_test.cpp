/*
 * Runs projections over small in-memory tables through name mapping, checks, row source creation
 * and retry filtering. A Fixture collects select items, hands them to a projection and maps it
 * against its own scopes and statement data; the tests then read the projection's items, the named
 * results, the scopes and the rows. The retry tests skip mapping: they add finished items, let
 * BuildRetryFilter put a filter below the projection and inspect the condition. Scopes of an
 * enclosing query have to be pushed before mapping, because names are resolved during that step.
 */
#include "sql/plan/nodes/project.h"

#include <gtest/gtest.h>

#include <iterator>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/project.h"
#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/clear_unref.h"
#include "sql/plan/nodes/retry_filter.h"
#include "sql/plan/nodes/sort.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Builds the name as the parser would hand it over, with the full text next to its parts; errors
// quote the text and report the line.
SQLVTIdentifierName name(std::string qualifier, std::string column, int32_t line = 0) {
    std::string text = qualifier.empty() ? column : qualifier + "." + column;
    return {.text = text, .qualifier = qualifier, .column = column, .line = line};
}

// Holds what one mapping run needs. The scopes and statement data stay readable after mapping, so
// tests can check the side effects as well as the node itself.
struct Fixture {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    std::unique_ptr<SQLVTSelectList> list = std::make_unique<SQLVTSelectList>();

    Fixture& column(std::string column, std::optional<std::string> alias = std::nullopt,
                    std::optional<SQLVTNameText> target = std::nullopt) {
        list->Add(
            std::make_unique<SQLVTSelectItem>(name("", std::move(column), 3), std::move(target), std::move(alias)));
        return *this;
    }
    Fixture& expression(SQLVTSCValueExprPtr expression, std::optional<std::string> alias = std::nullopt) {
        list->Add(std::make_unique<SQLVTSelectItem>(std::move(expression), std::nullopt, std::move(alias)));
        return *this;
    }
    // An empty table name makes the item for a plain star. Otherwise the item carries the table as
    // both qualifier and column, which is how "t.*" is told from a column, and its line is 5.
    Fixture& star(std::string table = "") {
        if (table.empty())
            list->Add(std::make_unique<SQLVTSelectItem>());
        else
            list->Add(std::make_unique<SQLVTSelectItem>(name(table, table, 5)));
        return *this;
    }

    // The select list is moved into the projection, so a fixture can build one projection and must
    // have its items added first. The table has an integer, a string and a BLOB column, and the
    // BLOB is NULL in both rows.
    SQLVTNodePtr project(int32_t distinct = 0) {
        ColumnDescriptor blob = sql_column("blob", QUARL_BLOB);
        auto table = std::make_unique<MemoryNode>(
            "t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_STRING, 3), blob},
            std::vector<SQLRow>{{sql_integer(1), sql_string("x"), sql_null(QUARL_BLOB)},
                                {sql_integer(2), sql_string("y"), sql_null(QUARL_BLOB)}});
        return std::make_unique<SQLVTProject>(std::move(table), std::move(list), distinct);
    }

    // Builds and maps in one step; tests that have to touch the node before mapping call project()
    // and map it themselves.
    SQLVTNodePtr mapped(uint32_t flags = 0x601, int32_t distinct = 0) {
        SQLVTNodePtr node = project(distinct);
        sql_map_names(node, scopes, data, flags, nullptr);
        return node;
    }
};

// Maps the node and expects a syntax error with exactly this state, message and line; a mapping
// that succeeds is recorded as a failure.
void expect_error(SQLVTNodePtr& node, Fixture& f, uint32_t flags, const char* state, const std::string& message,
                  int32_t line) {
    try {
        sql_map_names(node, f.scopes, f.data, flags, nullptr);
        ADD_FAILURE() << state;
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), state);
        EXPECT_EQ(error.GetMessage(), message);
        EXPECT_EQ(error.GetPosition(), line);
    }
}

TEST(ProjectNode, AStarPassesEveryColumnThroughAndRecordsUnnamedResults) {
    Fixture f;
    f.star();
    SQLVTNodePtr node = f.mapped();
    ASSERT_EQ(node->GetNumCols(), 3);
    for (const SQLVTProjectItem& item : static_cast<SQLVTProject&>(*node).GetItems())
        EXPECT_EQ(item.kind, SQLVTProjectItem::kChildColumn);
    EXPECT_EQ(node->GetColumnDescriptor(1)->name, "b");
    EXPECT_EQ(f.data.GetNamedItems()->size(), 3u);
    // The in-memory table has no source table set, so its columns give results without a name,
    // although the descriptors still carry one.
    EXPECT_FALSE(f.data.GetNamedItem(0).name.has_value());
    EXPECT_EQ(f.scopes.Count(), 1);
    EXPECT_EQ(f.scopes.GetNumCols(), 3);
    std::unique_ptr<SQLRowSource> tree = node->CreateRS({});
    auto* project = dynamic_cast<SQLRSProject*>(tree.get());
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetProjection().size(), 3u);
    // Passed-through columns are plain references whose descriptions the statement fills in later.
    for (int32_t column = 0; column < 3; ++column) {
        auto* reference = dynamic_cast<const SQLRSSCColumnRef*>(project->GetProjection()[column].get());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->GetNestingLevel(), 0);
        EXPECT_EQ(reference->GetColumnId(), column);
        const ColumnDescriptor& described = reference->GetDescriptor();
        EXPECT_EQ(described.name, "<incomplete>");
        EXPECT_EQ(described.type, QUARL_UNDEFINED);
        EXPECT_EQ(described.length, 0);
        EXPECT_EQ(described.depth, 1);
        EXPECT_EQ(described.nullable, kColumnMaybeNullable);
    }
    // The descriptions are still incomplete at this point, yet the rows come through, since a
    // reference finds its value by column number.
    EXPECT_EQ(run_plan(*node), "1|'x'|NULL\n2|'y'|NULL\n");
}

TEST(ProjectNode, AliasesNameTheOutputColumnsThatOrderByFinds) {
    Fixture f;
    f.column("b", "x").column("a");
    SQLVTNodePtr node = f.mapped();
    EXPECT_EQ(node->GetNumCols(), 2);
    EXPECT_EQ(node->GetColumnDescriptor(0)->name, "x");
    // A passed-through column without a descriptor of its own is described by the child's column it passes.
    EXPECT_EQ(node->GetColumnDescriptor(1)->name, "a");
    EXPECT_EQ(f.data.GetNamedItem(0).name, "x");
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(f.scopes.ResolveColumn(name("", "x"), info, false));
    EXPECT_EQ(info.column, 0);
    EXPECT_FALSE(f.scopes.ResolveColumn(name("", "b"), info, false));  // the projection hides what it renames
    EXPECT_EQ(run_plan(*node), "'x'|1\n'y'|2\n");

    Fixture g;
    g.column("b").column("a");
    auto specs = std::make_unique<SQLVTSortSpecList>();
    specs->Add(std::make_unique<SQLVTSortSpec>(name("", "a"), SQLVTSortSpec::kDescending));
    // The sort lies above the projection, so its key "a" is looked up among the output columns,
    // where a is the second one, and the rows come back in the order 2, 1.
    SQLVTNodePtr sorted = std::make_unique<SQLVTSort>(g.project(), std::move(specs));
    sql_map_names(sorted, g.scopes, g.data, 0x601, nullptr);
    EXPECT_EQ(run_plan(*sorted), "'y'|2\n'x'|1\n");
}

TEST(ProjectNode, ColumnsOfATableGetDerivedResultNamesAndAreReported) {
    Fixture f;
    f.column("a").column("b", "x");
    SQLVTNodePtr node = f.project();
    auto& table = static_cast<MemoryNode&>(static_cast<SQLVTProject&>(*node).GetChild());
    table.source = reinterpret_cast<SQLVTTable*>(&table);
    std::vector<std::string> reported;
    SQLWhereUsedHook hook = [&](std::string_view text, SQLWhereUsedKind kind) {
        reported.push_back(std::string(text) + ":" + std::to_string(kind));
    };
    sql_map_names(node, f.scopes, f.data, 0x601, &hook);
    // The hook is told the table's own column names: b is reported as "t.b" even though its result
    // is called x.
    EXPECT_EQ(reported, (std::vector<std::string>{"t.a:3", "t.b:3"}));
    EXPECT_EQ(f.data.GetNamedItem(0).name, "t.a");
    // The flag tells a name made up from table and column (1) from one the statement gave as an
    // alias (0).
    EXPECT_EQ(f.data.GetNamedItem(0).derived, 1);
    EXPECT_EQ(f.data.GetNamedItem(1).name, "x");
    EXPECT_EQ(f.data.GetNamedItem(1).derived, 0);
}

TEST(ProjectNode, ExpressionsGetADescriptorOfTheirOneType) {
    Fixture f;
    f.expression(std::make_unique<SQLVTSCIntegerConst>(7), "seven");
    SQLVTNodePtr node = f.mapped();
    const ColumnDescriptor& seven = *node->GetColumnDescriptor(0);
    EXPECT_EQ(seven.name, "seven");
    EXPECT_EQ(seven.type, QUARL_INTEGER);
    // The constant supplies a type but no declared length, which the descriptor shows as -1.
    EXPECT_EQ(seven.length, -1);
    EXPECT_EQ(seven.nullable, kColumnMaybeNullable);
    node->Check();
    // The constant is produced once for each row of the table, hence two lines.
    EXPECT_EQ(run_plan(*node), "7\n7\n");

    Fixture g;
    // Nothing gives the parameter a type, so the select item has no single type to describe its
    // column with, and mapping stops.
    g.expression(std::make_unique<SQLVTSCParameterRef>(&g.data.GetNamedParameter("p")));
    SQLVTNodePtr ambiguous = g.project();
    ambiguous->lineNumber = 0;
    try {
        sql_map_names(ambiguous, g.scopes, g.data, 0x601, nullptr);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42T26");
        EXPECT_EQ(error.GetMessage(), "Value expression in SELECT clause has ambiguous type");
    }
}

TEST(ProjectNode, NamesAreCheckedAgainstTheFromClause) {
    {
        Fixture f;
        f.column("zz");
        SQLVTNodePtr node = f.project();
        expect_error(node, f, 0x601, "42I03", "Unknown column 'zz'", 3);
    }
    {
        Fixture f;
        f.star("u");
        SQLVTNodePtr node = f.project();
        expect_error(node, f, 0x601, "42I04", "Unknown table 'u'", 5);
    }
    {
        Fixture f;
        // The target carries its own line, 9, and the error reports that one instead of the
        // column's 3.
        f.column("a", std::nullopt, SQLVTNameText{"target", 9});
        SQLVTNodePtr node = f.project();
        // These flags lack bit 0x1, and without it a select item may not name a target.
        expect_error(node, f, 0x600, "42I73", "Unexpected select target 'target'", 9);
    }
    {
        Fixture f;
        f.column("blob");
        // The BLOB column is refused because of the distinct argument; the block after this one
        // selects the same column without it and maps normally.
        SQLVTNodePtr node = f.project(1);
        expect_error(node, f, 0x601, "42I94", "Unsupported use of BLOB column 'blob'", 0);
    }
    {
        Fixture f;
        f.column("blob");
        EXPECT_EQ(f.mapped(0x601, 0)->GetNumCols(), 1);
    }
}

TEST(ProjectNode, AColumnOfAnEnclosingQueryBecomesAnOuterReference) {
    Fixture f;
    // The enclosing query's level goes on the stack first, so the projection's own tables are
    // searched before it and outer_col is found one level out.
    f.scopes.Push(std::make_unique<SQLVTColumnScopeLevel>(
        std::vector<SQLVTColumnInfo>{{.correlation_name = "o", .descriptor = sql_column("outer_col", QUARL_INTEGER)}}));
    f.column("outer_col");
    SQLVTNodePtr node = f.mapped(0x600);
    const SQLVTProjectItem& item = static_cast<SQLVTProject&>(*node).GetItems().front();
    ASSERT_EQ(item.kind, SQLVTProjectItem::kExpression);
    ASSERT_TRUE(item.expression->IsColumnRef());
    // Level 0 means the projection's own input and -1 the query directly around it. Since no child
    // column holds the value, the item is an expression and not a passed-through column.
    EXPECT_EQ(item.expression->AsColumnRef()->GetLevel(), -1);
    auto& level = static_cast<SQLVTColumnScopeLevel&>(f.scopes.Top());
    EXPECT_EQ(level.GetColumns().front().inner_column, -1);
}

TEST(ProjectNode, ASelectItemDumpsItsTextAliasAndHostVariable) {
    SQLVTSelectItem all;
    SQLVTSelectItem table(name("t", "t"));
    SQLVTSelectItem column(name("t", "name"), std::nullopt, "n");
    SQLVTSelectItem expression(std::make_unique<SQLVTSCIntegerConst>(7), SQLVTNameText{.text = "v"}, std::nullopt);
    set_sql_trace(1);
    CaptureStderr();
    for (const SQLVTSelectItem* item : {&all, &table, &column, &expression}) item->Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    // The three parts are the text, the quoted alias and the target with a colon in front; a
    // missing alias or target prints as NULL. An item without a name prints as a star.
    EXPECT_EQ(dump,
              "VTSelectItem(*,NULL,NULL)VTSelectItem(t.t,NULL,NULL)VTSelectItem(t.name,\"n\",NULL)"
              "VTSelectItem(IntegerConst(7),NULL,:v)");
}

TEST(ProjectNode, DumpsTheSelectListBeforeAndTheItemsAfterMapping) {
    Fixture f;
    f.column("a", "x").expression(std::make_unique<SQLVTSCIntegerConst>(7));
    SQLVTNodePtr node = f.project(1);
    set_sql_trace(1);
    CaptureStderr();
    node->Dump();
    sql_map_names(node, f.scopes, f.data, 0x601, nullptr);
    node->Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    // Before mapping the dump shows names and aliases as written. Afterwards column a has become
    // ColumnRef(0,0), that is level 0 and column 0, and the alias x is no longer printed with it.
    EXPECT_EQ(dump,
              "VTProject(\n   distinct\n   VTSelectItem(a,\"x\",NULL),\n   VTSelectItem(IntegerConst(7),NULL,NULL)\n"
              "   Child:\n      Memory(t)\n)\n"
              "VTProject(\n   distinct\n   Projection:\n      ColumnRef(0,0),IntegerConst(7)\n   Child:\n"
              "      Memory(t)\n)\n");
}

// A projection over b, an ML column m and a constant, as name mapping leaves it.
SQLVTNodePtr retry_projection() {
    auto table = std::make_unique<MemoryNode>(
        "t",
        std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER),
                                      sql_column("m", QUARL_ML_STRING, 4)},
        std::vector<SQLRow>{});
    // No select list is given because the items are added directly, already resolved, as they
    // would stand after mapping.
    auto project = std::make_unique<SQLVTProject>(std::move(table), nullptr, 0);
    // Item and column numbers differ on purpose: item 0 reads child column 1 and item 1 reads
    // child column 2, so a mix-up of the two would show.
    project->AddItem({.kind = SQLVTProjectItem::kChildColumn, .column = 1}, nullptr);
    ColumnDescriptor m = sql_column("m", QUARL_ML_STRING, 4);
    project->AddItem({.kind = SQLVTProjectItem::kExpression, .expression = std::make_unique<SQLVTSCColumnRef>(0, 2, m)},
                     nullptr);
    project->AddItem({.kind = SQLVTProjectItem::kExpression, .expression = std::make_unique<SQLVTSCIntegerConst>(7)},
                     nullptr);
    return project;
}

// Takes pairs of item number and direction and gives each key a parameter of its own, which later
// holds the value of the retry point for that key.
SQLRetrySpecList retry_keys(const std::vector<std::pair<int32_t, int32_t>>& items_and_directions) {
    SQLRetrySpecList keys;
    for (auto [item, direction] : items_and_directions) keys.Append(item, direction);
    for (SQLRetrySpec& key : keys) key.parameter = std::make_unique<SQLParameter>();
    return keys;
}

std::string dump_condition(const SQLVTSCSearchCond& condition) {
    // Tracing is switched on around the dump and off again right after, so that later steps of the
    // test write no trace.
    set_sql_trace(1);
    CaptureStderr();
    condition.Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    return dump;
}

TEST(ProjectNode, RetryKeysTakeTheColumnsTheyCompareAndAComputedKeyIsRefused) {
    SQLVTNodePtr node = retry_projection();
    auto& project = static_cast<SQLVTProject&>(*node);
    SQLVTreeData data;
    SQLRetrySpecList keys = retry_keys({{0, 0}, {1, 1}});
    ASSERT_NE(project.BuildRetryFilter(data, 2, keys), nullptr);
    // A key comes in with an item number and leaves with the child column behind that item: item 0
    // becomes column 1 and item 1 becomes column 2. The filter works below the projection, where
    // just the child's columns exist.
    EXPECT_EQ(keys.begin()->position, 1);
    EXPECT_EQ(std::next(keys.begin())->position, 2);

    // The second key sorts by a value that no column holds; the first still took its column.
    SQLRetrySpecList computed = retry_keys({{0, 0}, {2, 0}});
    try {
        project.BuildRetryFilter(data, 1, computed);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I75");
        EXPECT_EQ(error.GetMessage(),
                  "RETRY clause cannot be used in an ORDER BY clause that references a generic value expression");
        EXPECT_EQ(error.GetPosition(), 0);
    }
    EXPECT_EQ(computed.begin()->position, 1);
}

TEST(ProjectNode, TheRetryConditionSelectsTheRowsBeyondTheRetryPoint) {
    struct Case {
        int32_t direction;
        int32_t retry_kind;
        const char* op;
    };
    // Direction 0 looks for greater values and 1 for smaller ones. Retry kind 2 includes the row
    // at the retry point itself, while 0 and 1 leave it out, so {0, 2} gives ">=" and {1, 0} gives
    // "<". Direction 7 compares for equality.
    for (Case c : {Case{0, 2, ">="}, Case{0, 1, ">"}, Case{1, 2, "<="}, Case{1, 0, "<"}, Case{7, 2, "="}}) {
        SQLVTNodePtr node = retry_projection();
        auto& project = static_cast<SQLVTProject&>(*node);
        SQLVTreeData data;
        SQLRetrySpecList keys = retry_keys({{0, c.direction}});
        ASSERT_NE(project.BuildRetryFilter(data, c.retry_kind, keys), nullptr);
        // BuildRetryFilter has to run first, since it fills in the column positions of the keys.
        // The last argument is the key at which the condition starts.
        SQLVTSCSearchCondPtr condition = project.BuildRetryCondition(data, c.retry_kind, keys, keys.begin());
        std::string dump = dump_condition(*condition);
        EXPECT_EQ(dump.find("Comparison(\n   ( ColumnRef(0,1) )\n   " + std::string(c.op) + "\n"), 0u)
            << c.op << ": " << dump;
        // Column b is a plain integer, so the condition needs no statement language.
        EXPECT_EQ(data.language_used, 0);
    }

    // Two keys: b beyond its value, or b at its value and m beyond its own, m read in the statement language.
    SQLVTNodePtr node = retry_projection();
    auto& project = static_cast<SQLVTProject&>(*node);
    SQLVTreeData data;
    SQLRetrySpecList keys = retry_keys({{0, 0}, {1, 1}});
    ASSERT_NE(project.BuildRetryFilter(data, 2, keys), nullptr);
    SQLVTSCSearchCondPtr condition = project.BuildRetryCondition(data, 2, keys, keys.begin());
    // The key on m wraps its column to read one language of the value, and that records in the
    // statement data that the language is used.
    EXPECT_EQ(data.language_used, 1);
    std::string dump = dump_condition(*condition);
    size_t at = 0;
    // Written out, the condition is b > v1 or (b = v1 and m <= v2). The first key is strict even
    // for retry kind 2, because rows with an equal b are left to the second branch; the last key
    // alone takes the inclusive form.
    for (const char* part : {"Or(", "( ColumnRef(0,1) )", " >\n", "And(", "( ColumnRef(0,1) )", " =\n",
                             "( MLOneLang(ParameterRef(", "ColumnRef(0,2)) )", " <=\n"}) {
        // Each search begins at the previous hit, so the parts must appear in this order, while
        // the text between them, such as the parameters, stays free.
        at = dump.find(part, at);
        ASSERT_NE(at, std::string::npos) << part << " in " << dump;
    }
}

TEST(RetryFilterNode, FiltersTheRowsBeyondTheRetryPointOnlyWhileActivated) {
    auto table = std::make_unique<MemoryNode>(
        "t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
        std::vector<SQLRow>{{sql_integer(3)}, {sql_integer(1)}, {sql_integer(4)}, {sql_integer(2)}});
    SQLVTProject project(std::move(table), nullptr, 0);
    project.AddItem({.kind = SQLVTProjectItem::kChildColumn, .column = 0}, nullptr);
    SQLVTreeData data;
    SQLRetrySpecList keys = retry_keys({{0, 0}});
    // The projection keeps the filter in its own tree, so this is a reference and not an owner;
    // switching the filter changes what a run of the projection returns.
    auto& filter = static_cast<SQLVTRetryFilter&>(*project.BuildRetryFilter(data, 1, keys));
    SQLParameter& retry_value = *keys.begin()->parameter;
    retry_value.SetType(QUARL_INTEGER, 0, 1);
    // The value is assigned after the filter was built and still takes effect, since the condition
    // refers to the parameter and reads it when the plan runs.
    SQLParameter::AssignChecked(retry_value, 2);

    EXPECT_EQ(run_plan(project), "3\n1\n4\n2\n") << "deactivated, the tree is the query's own";
    filter.SetActivated(true);
    // One ascending key with retry kind 1 gives a > 2, so 3 and 4 remain, in the order of the
    // table.
    EXPECT_EQ(run_plan(project), "3\n4\n");
    EXPECT_EQ(filter.GetNumCols(), 1);

    set_sql_trace(1);
    CaptureStderr();
    filter.Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(dump.find("VTRetryFilter(\n   Filter is activated\n   SearchCond: \n      Comparison("), 0u) << dump;
    EXPECT_NE(dump.find("   Child: \n      Memory(t)\n)\n"), std::string::npos) << dump;
    // The filter does not support this call itself and ends the process, so a request has to go to
    // the projection.
    EXPECT_DEATH(filter.BuildRetryFilter(data, 1, keys), "SQLVTRetryFilter::BuildRetryFilter\\(\\) called");

    // A filter as it is made, before the projection gives it its condition.
    SQLVTRetryFilter bare(std::make_unique<MemoryNode>(
        "t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)}, std::vector<SQLRow>{}));
    set_sql_trace(1);
    CaptureStderr();
    bare.Dump();
    dump = GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(dump,
              "VTRetryFilter(\n   Filter is deactivated\n   SearchCond: \n      -- none --\n   Child: \n      "
              "Memory(t)\n)\n");
}

// Gives a bare name that is still unresolved; mapping has to find its column.
SQLVTSCValueExprPtr identifier(const std::string& text) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
}

TEST(ProjectNode, AnArrayElementWithAConstantIndexIsNamedByTableColumnAndIndex) {
    struct Case {
        uint32_t flags;
        std::optional<std::string> alias;
        bool constant_index;
        std::optional<std::string> result;
        int32_t derived;
    };
    // The name "t.arr(2)" appears when flag 0x4 is set, the index is a constant and there is no
    // alias. The second case lacks the flag and the fourth has a column as index, so both stay
    // nameless with derived at 1. In the third the alias wins.
    for (const Case& c : {Case{0x605, std::nullopt, true, "t.arr(2)", 0}, Case{0x601, std::nullopt, true, {}, 1},
                          Case{0x605, "x", true, "x", 0}, Case{0x605, std::nullopt, false, {}, 1}}) {
        ColumnDescriptor array = sql_column("arr", QUARL_INTEGER);
        // A depth above 1 makes arr an array, so the parenthesised 2 picks an element instead of
        // cutting a substring.
        array.depth = 3;
        auto table = std::make_unique<MemoryNode>(
            "t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), array}, std::vector<SQLRow>{});
        table->source = reinterpret_cast<SQLVTTable*>(table.get());
        SQLVTSCValueExprPtr index = std::make_unique<SQLVTSCIntegerConst>(2);
        if (!c.constant_index) index = identifier("a");
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(
            std::make_unique<SQLVTSCSubstrOrIndexing>(identifier("arr"), std::move(index)), std::nullopt, c.alias));
        SQLVTNodePtr node = std::make_unique<SQLVTProject>(std::move(table), std::move(list), 0);
        SQLVTScopeStack scopes;
        SQLVTreeData data;
        sql_map_names(node, scopes, data, c.flags, nullptr);
        EXPECT_EQ(data.GetNamedItem(0).name, c.result);
        EXPECT_EQ(data.GetNamedItem(0).derived, c.derived);
        // Only the result is named: the output column keeps the alias or no name.
        EXPECT_EQ(node->GetColumnDescriptor(0)->name, c.alias.value_or(""));
    }
}

TEST(ProjectNode, AColumnThatAKeptClearUnrefKeyReadsBecomesAHiddenOutputColumn) {
    SQLVTreeData data;
    SQLVTScopeStack scopes;
    // The key reads child columns 2 and 0, in that order. Column a is also selected but c is not,
    // which covers both a reference that can be redirected and one that needs a new column.
    auto operand = std::make_unique<SQLVTSCGenericRowValueConstr>();
    operand->AddElement(std::make_unique<SQLVTSCColumnRef>(0, 2, sql_column("c", QUARL_INTEGER)));
    operand->AddElement(std::make_unique<SQLVTSCColumnRef>(0, 0, sql_column("a", QUARL_INTEGER)));
    // The key is shared between the test and the table node, so the renumbering done during
    // mapping can be seen through this pointer.
    auto key = std::make_shared<SQLVTClearUnrefKey>(1, std::move(operand));
    auto table = std::make_unique<MemoryNode>(
        "t",
        std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER),
                                      sql_column("c", QUARL_INTEGER)},
        std::vector<SQLRow>{{sql_integer(1), sql_integer(2), sql_integer(3)}});
    table->null_kind = SQLVTClearUnref::kClearOrUnreferenced;
    table->null_reference = key;
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(name("", "b"), std::nullopt, std::nullopt));
    list->Add(std::make_unique<SQLVTSelectItem>(name("", "a"), std::nullopt, std::nullopt));
    SQLVTNodePtr node = std::make_unique<SQLVTProject>(std::move(table), std::move(list), 0);
    sql_map_names(node, scopes, data, 0x601, nullptr);

    // c is read by the key but not selected: a hidden third column that the output scope does not show.
    ASSERT_EQ(node->GetNumCols(), 3);
    const SQLVTProjectItem& hidden = static_cast<SQLVTProject&>(*node).GetItems().back();
    EXPECT_EQ(hidden.kind, SQLVTProjectItem::kChildColumn);
    EXPECT_EQ(hidden.column, 2);
    EXPECT_EQ(node->GetColumnDescriptor(2)->name, "c");
    // The scope and the named results keep to the two selected columns, so an outer query cannot
    // name the hidden one, although the node itself has three.
    EXPECT_EQ(scopes.GetNumCols(), 2);
    EXPECT_EQ(data.GetNamedItems()->size(), 2u);
    // The key's references now name the projection's columns: c the hidden one, a the second.
    SQLVTSCRowValueConstr& renumbered = key->GetOperand();
    ASSERT_TRUE(renumbered.FirstElement());
    EXPECT_EQ(renumbered.CurrentElement()->AsColumnRef()->GetColumnId(), 2);
    ASSERT_TRUE(renumbered.NextElement());
    EXPECT_EQ(renumbered.CurrentElement()->AsColumnRef()->GetColumnId(), 1);
    // The row holds b, a and then the hidden c, so the key can still read its value above the
    // projection.
    EXPECT_EQ(run_plan(*node), "2|1|3\n");
}

/// An enclosing query's level that knows a combined column "ok" of its two columns.
class OuterColumns final : public SQLVTColumnScopeLevel {
public:
    OuterColumns()
        : SQLVTColumnScopeLevel({{.correlation_name = "o", .descriptor = sql_column("o1", QUARL_STRING, 4)},
                                 {.correlation_name = "o", .descriptor = sql_column("o2", QUARL_REAL)}}) {}

    // The qualifier is ignored and just "ok" is known. The children are positions in this level's
    // own column list, so 0 and 1 stand for o1 and o2.
    bool ResolveCombinedColumn(std::string_view, std::string_view name, SQLVTColumnRefInfo& info) override {
        if (name != "ok") return false;
        info.kind = SQLVTColumnRefInfo::kCombined;
        info.correlation_name = "o";
        info.combined_name = "ok";
        info.children = {0, 1};
        return true;
    }
};

TEST(ProjectNode, ACombinedColumnOfSeveralPartsTakesNoNameAndGivesAColumnForEachPart) {
    for (bool aliased : {true, false}) {
        Fixture f;
        f.scopes.Push(std::make_unique<OuterColumns>());
        f.column("ok", aliased ? std::optional<std::string>("x") : std::nullopt);
        SQLVTNodePtr node = f.project();
        if (aliased) {
            expect_error(node, f, 0x601, "42I52", "Result parameter defined on multi part combined column 'ok'", 3);
            continue;
        }
        sql_map_names(node, f.scopes, f.data, 0x601, nullptr);
        // A single select item gives two output columns and also two named results, so positions
        // after such an item shift by its number of parts.
        ASSERT_EQ(node->GetNumCols(), 2);
        ASSERT_EQ(f.data.GetNamedItems()->size(), 2u);
        for (size_t part = 0; part < 2; ++part) {
            EXPECT_FALSE(f.data.GetNamedItem(part).name.has_value()) << "no table gives the parts a derived name";
            EXPECT_EQ(f.data.GetNamedItem(part).derived, 1);
        }
    }
}

TEST(ProjectNode, TheCombinedColumnOfAnEnclosingQueryIsDescribedByThatQuerysLevel) {
    Fixture f;
    f.scopes.Push(std::make_unique<OuterColumns>());
    f.column("ok");
    SQLVTNodePtr node = f.mapped(0x600);
    ASSERT_EQ(node->GetNumCols(), 2);
    // Name and type come from the parts in the enclosing level, not from the combined name "ok",
    // which names no output column.
    EXPECT_EQ(node->GetColumnDescriptor(0)->name, "o1");
    EXPECT_EQ(node->GetColumnDescriptor(0)->type, QUARL_STRING);
    EXPECT_EQ(node->GetColumnDescriptor(1)->name, "o2");
    EXPECT_EQ(node->GetColumnDescriptor(1)->type, QUARL_REAL);
    for (const SQLVTProjectItem& item : static_cast<SQLVTProject&>(*node).GetItems()) {
        ASSERT_EQ(item.kind, SQLVTProjectItem::kExpression);
        // The parts belong to the query one level out, so they are outer references held in
        // expressions, not columns of the child.
        EXPECT_EQ(item.expression->AsColumnRef()->GetLevel(), -1);
    }
}

}  // namespace
}  // namespace tarv::test
