/*
 * Checks how the parse helpers assemble a query specification and a complete statement from their
 * clauses. The node tree is built under a projection, with an optional filter and group node above
 * the tables. The helpers read the global parse state, which the fixture points at its own tree
 * data and which tests change to select a mode or subquery level. Clauses are handed over by
 * unique_ptr, so tests keep plain references to nodes they want to inspect later, and these stay
 * valid as long as the query does.
 */
#include "sql/plan/parse/query_assembly.h"

#include <gtest/gtest.h>

#include "../conditions/condition_fixture.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/refers.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/nodes/clear_unref.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/prepare.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/table_reference.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

class QueryAssembly : public SampleTables {
protected:
    // Subquery level 1 with no flags is the starting point of each test. The destructor clears the
    // state before the base fixture is destroyed, so the global does not keep a pointer to data
    // that is gone.
    QueryAssembly() { sql_parse_state() = {.flags = 0, .tree_data = &data, .subquery_level = 1}; }
    ~QueryAssembly() override { sql_parse_state() = {}; }

    std::unique_ptr<SQLVTMultiJoin> from(const std::string& table, std::optional<std::string> alias = std::nullopt) {
        auto tables = std::make_unique<SQLVTMultiJoin>();
        auto node = std::make_unique<SQLVTTable>(table, std::move(alias));
        // The table is registered while node still owns it, because the move on the next line
        // leaves node null.
        data.AddTable(*node);
        tables->AddTable(std::make_unique<SQLPTTable>(std::move(node), false), false);
        return tables;
    }
};

// The two flags are set by hand and not derived from the expression, so a caller must pass values
// that fit it: both true for MAX, only the first for COUNT(*), neither for a plain column.
std::unique_ptr<SQLVTSelectList> select_of(SQLVTSCValueExprPtr expression, bool set_function, bool value_function) {
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(std::move(expression), std::nullopt, std::nullopt));
    list->hasSetFunction = set_function ? 1 : 0;
    list->hasValueSetFunction = value_function ? 1 : 0;
    return list;
}

SQLVTSCValueExprPtr max_of(const std::string& column) {
    return std::make_unique<SQLVTSCSetFuncSpec>(1, name(column));
}

SQLVTSCValueExprPtr count_all() {
    return std::make_unique<SQLVTSCSetFuncSpec>();
}

// The cast is unchecked, so the argument must be a query whose top node is the projection, as
// sql_make_query_specification returns here. The reference points into that tree and does not
// outlive it.
SQLVTNode& child_of(SQLVTNodePtr& projection) {
    return static_cast<SQLVTProject&>(*projection).GetChild();
}

TEST_F(QueryAssembly, AValueSetFunctionOutsideAnsiModeGetsCountAboveZeroInItsHaving) {
    // There is no GROUP BY, yet the tree becomes projection, filter, group. In SQL, MAX over no
    // rows still gives one row holding null; a HAVING that asks for a count above zero drops that
    // row.
    SQLVTNodePtr query = sql_make_query_specification(0, 0, select_of(max_of("limit"), true, true), from("tccom001"),
                                                      nullptr, nullptr, nullptr, nullptr);
    auto* having = dynamic_cast<SQLVTFilter*>(&child_of(query));
    ASSERT_NE(having, nullptr);
    auto* count = dynamic_cast<const SQLVTSCComparison*>(having->GetCondition());
    ASSERT_NE(count, nullptr);
    std::string dump = dump_text([&] { count->Dump(); });
    EXPECT_NE(dump.find("COUNT"), std::string::npos) << dump;
    auto* group = dynamic_cast<SQLVTGroup*>(&having->GetChild());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsGrouping());
}

TEST_F(QueryAssembly, TheGroupNodeIsKeptOrTentativeByTheModeAndTheLevel) {
    struct Case {
        int32_t flags;
        int32_t level;
        bool value_function;
        bool having_added;
        bool kept;
    } cases[] = {
        {0, 1, false, false, true},          // COUNT(*): kept, nothing added
        {kParseAnsi, 1, true, false, true},  // MAX in ANSI mode: nothing added
        {0, 2, true, false, false},          // MAX in a predicate subquery: tentative
    };
    // Flags and level are read from the global state, so they must be set before each query is
    // built. No case here adds a HAVING, so the group node is expected directly below the
    // projection. In the third case it exists but IsGrouping is false, which is what tentative
    // means here.
    for (const Case& c : cases) {
        sql_parse_state().flags = c.flags;
        sql_parse_state().subquery_level = c.level;
        SQLVTNodePtr query = sql_make_query_specification(
            0, 0, select_of(c.value_function ? max_of("limit") : count_all(), true, c.value_function), from("tccom001"),
            nullptr, nullptr, nullptr, nullptr);
        SQLVTNode& below = child_of(query);
        EXPECT_EQ(dynamic_cast<SQLVTFilter*>(&below) != nullptr, c.having_added);
        auto* group = dynamic_cast<SQLVTGroup*>(&below);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->IsGrouping(), c.kept);
    }
    // The loop leaves level 2 behind, so it is put back to 1. A query with neither a set function
    // nor GROUP BY gets no group node at all.
    sql_parse_state().subquery_level = 1;
    SQLVTNodePtr plain = sql_make_query_specification(0, 0, select_of(name("cuno"), false, false), from("tccom001"),
                                                      nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(dynamic_cast<SQLVTGroup*>(&child_of(plain)), nullptr);
}

TEST_F(QueryAssembly, AGroupedQueryMayNotReadATableForUpdate) {
    auto group_by = std::make_unique<SQLVTGroupByList>();
    group_by->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("cuno")));
    auto tables = from("tccom001", "c");
    tables->GetTableReference(0).AsTable()->SetPosition(3);
    RaisedError error = raised_by([&] {
        sql_make_query_specification(0, 1, select_of(name("cuno"), false, false), std::move(tables), nullptr,
                                     std::move(group_by), nullptr, nullptr);
    });
    EXPECT_EQ(error.state, "42I57");
    EXPECT_EQ(error.message, "Table 'c' selected for update in grouped query");
    EXPECT_EQ(error.line, 3);

    // A set function without GROUP BY also makes the query grouped, so COUNT(*) for update is
    // refused with the same state.
    EXPECT_EQ(raised_by([&] {
                  sql_make_query_specification(0, 1, select_of(count_all(), true, false), from("tccom001"), nullptr,
                                               nullptr, nullptr, nullptr);
              }).state,
              "42I57");
    // For update alone is no problem: without grouping the flag is accepted and can be read back
    // from the projection.
    SQLVTNodePtr accepted = sql_make_query_specification(0, 1, select_of(name("cuno"), false, false), from("tccom001"),
                                                         nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(accepted->IsForUpdate());
}

TEST_F(QueryAssembly, ImplicitFromTakesTheTablesTheSelectListQualifies) {
    // Five select items give three tables, in order of first mention. tccom002 is found inside a
    // set function argument and tcsls001 through its star; tcnone001 adds nothing, and the second
    // mention of tccom001 does not add it again.
    sql_parse_state().flags = kParseImplicitFrom;
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(
        SQLVTIdentifierName{.text = "tccom001.cuno", .qualifier = "tccom001", .column = "cuno"}, std::nullopt,
        std::nullopt));
    list->Add(std::make_unique<SQLVTSelectItem>(std::make_unique<SQLVTSCSetFuncSpec>(4, name("tccom002.srep")),
                                                std::nullopt, std::nullopt));
    list->Add(std::make_unique<SQLVTSelectItem>(
        SQLVTIdentifierName{.text = "tcnone001.x", .qualifier = "tcnone001", .column = "x"}, std::nullopt,
        std::nullopt));
    list->Add(std::make_unique<SQLVTSelectItem>(
        SQLVTIdentifierName{.text = "tcsls001.*", .qualifier = "tcsls001", .column = "*"}));
    list->Add(std::make_unique<SQLVTSelectItem>(
        SQLVTIdentifierName{.text = "tccom001.name", .qualifier = "tccom001", .column = "name"}, std::nullopt,
        std::nullopt));
    auto tables = std::make_unique<SQLVTMultiJoin>();
    // Ownership of the list passes to the query, which fills this empty list while it is built, so
    // the added tables are read through the reference.
    SQLVTMultiJoin& added = *tables;
    SQLVTNodePtr query =
        sql_make_query_specification(0, 0, std::move(list), std::move(tables), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(added.GetNumTables(), 3);
    EXPECT_EQ(added.GetTableReference(0).AsTable()->GetName(), "tccom001");
    EXPECT_EQ(added.GetTableReference(1).AsTable()->GetName(), "tccom002");
    EXPECT_EQ(added.GetTableReference(2).AsTable()->GetName(), "tcsls001");
    // The implied tables are registered with the tree data as well, not just placed in the FROM
    // clause.
    EXPECT_EQ(data.GetTables().size(), 3u);
    EXPECT_NE(data.GetUsedCompanyParameter(), nullptr);

    RaisedError missing = raised_by([&] {
        sql_make_query_specification(0, 0, select_of(integer(1), false, false), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    });
    EXPECT_EQ(missing.state, "42I60");
    EXPECT_EQ(missing.message, "FROM clause is missing");
    EXPECT_EQ(missing.line, 0);
}

SQLVTSCSearchCondPtr refers_to(const std::string& table, int32_t line) {
    auto refers = std::make_unique<SQLVTSCRefers>(
        single(name("cuno", line)), nullptr,
        std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(table)), nullptr,
        SQLVTSCRefers::kAuto);
    // The line goes on the predicate as well as on its column, since the HAVING error below is
    // expected at the line of the predicate.
    refers->lineNumber = line;
    return refers;
}

TEST_F(QueryAssembly, RefersToLeavesTheWhereClauseForTheFromClauseAndIsRefusedInHaving) {
    // Alone it empties the WHERE clause; beside a condition it leaves that condition.
    auto tables = from("tccom001");
    SQLVTMultiJoin& only = *tables;
    SQLVTNodePtr query = sql_make_query_specification(0, 0, select_of(name("cuno"), false, false), std::move(tables),
                                                      refers_to("tccom002", 2), nullptr, nullptr, nullptr);
    // With REFERS TO as the whole condition nothing is left to filter on, so the projection sits
    // directly on the tables, which now hold the reference.
    EXPECT_EQ(&child_of(query), &only);
    ASSERT_TRUE(only.HasReferences());
    EXPECT_EQ(only.GetReferences().size(), 1u);

    tables = from("tccom001");
    SQLVTMultiJoin& beside = *tables;
    // Assigning to query gives up the first tree, so the reference named only must not be used
    // from here on. Of the AND, just the comparison remains as the filter condition, without a
    // connective around it.
    query = sql_make_query_specification(
        0, 0, select_of(name("cuno"), false, false), std::move(tables),
        std::make_unique<SQLVTSCAnd>(
            refers_to("tccom002", 2),
            std::make_unique<SQLVTSCComparison>(single(name("kind")), SQLVTSCComparison::kEqual, single(integer(1)))),
        nullptr, nullptr, nullptr);
    auto* filter = dynamic_cast<SQLVTFilter*>(&child_of(query));
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(dynamic_cast<const SQLVTSCComparison*>(filter->GetCondition()), nullptr);
    EXPECT_EQ(beside.GetReferences().size(), 1u);

    // In implicit FROM mode the table it refers to joins the FROM clause.
    sql_parse_state().flags = kParseImplicitFrom;
    auto implicit = std::make_unique<SQLVTMultiJoin>();
    SQLVTMultiJoin& added = *implicit;
    // The select list holds only a constant and names no table, so the one table found afterwards
    // can only come from the predicate.
    query = sql_make_query_specification(0, 0, select_of(integer(1), false, false), std::move(implicit),
                                         refers_to("tccom002", 2), nullptr, nullptr, nullptr);
    ASSERT_EQ(added.GetNumTables(), 1);
    EXPECT_EQ(added.GetTableReference(0).AsTable()->GetName(), "tccom002");
    sql_parse_state().flags = 0;

    auto group_by = std::make_unique<SQLVTGroupByList>();
    group_by->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("cuno")));
    RaisedError error = raised_by([&] {
        sql_make_query_specification(
            0, 0, select_of(name("cuno"), false, false), from("tccom001"), nullptr, std::move(group_by),
            std::make_unique<SQLVTSCAnd>(std::make_unique<SQLVTSCComparison>(
                                             single(name("kind")), SQLVTSCComparison::kEqual, single(integer(1))),
                                         refers_to("tccom002", 6)),
            nullptr);
    });
    EXPECT_EQ(error.state, "42I33");
    EXPECT_EQ(error.message, "REFERS TO predicate in HAVING clause");
    EXPECT_EQ(error.line, 6);
}

TEST_F(QueryAssembly, AStatementStacksSortPrepareAndClearUnrefAndTakesItsHints) {
    sql_parse_state().flags = kParseClearUnref;
    SQLVTNodePtr query = sql_make_query_specification(0, 0, select_of(name("cuno"), false, false), from("tccom001"),
                                                      nullptr, nullptr, nullptr, nullptr);
    auto order = std::make_unique<SQLVTSortSpecList>();
    order->Add(std::make_unique<SQLVTSortSpec>(1, 0, nullptr));
    auto hints = std::make_unique<SQLVTHints>();
    // The hint setter works on the current hints, so these must be installed before the call. They
    // are uninstalled again before ownership of the hints moves to the statement.
    sql_set_current_hints(hints.get());
    sql_hints_set_ordered();
    sql_set_current_hints(nullptr);
    SQLVTNodePtr statement = sql_make_query_statement(std::move(query), std::move(order), 1, std::move(hints));
    ASSERT_NE(dynamic_cast<SQLVTClearUnref*>(statement.get()), nullptr);
    ASSERT_NE(statement->GetHints(), nullptr);
    std::string dump = dump_text([&] { statement->Dump(); });
    // The dump writes a parent before its child, so finding the prepare node ahead of the sort
    // node shows that it lies above it. The clear node on top was already checked by type.
    size_t prepare = dump.find("VTPrepare");
    size_t sort = dump.find("VTSort");
    EXPECT_NE(prepare, std::string::npos) << dump;
    EXPECT_LT(prepare, sort) << dump;

    sql_parse_state().flags = 0;
    // Without an order, hints or the clear flag nothing is stacked, and the projection comes back
    // as the top node.
    SQLVTNodePtr bare =
        sql_make_query_statement(sql_make_query_specification(0, 0, select_of(name("cuno"), false, false),
                                                              from("tccom001"), nullptr, nullptr, nullptr, nullptr),
                                 nullptr, 0, nullptr);
    EXPECT_NE(dynamic_cast<SQLVTProject*>(bare.get()), nullptr);
}

TEST_F(QueryAssembly, IndexHintsGoToTheTablesAndTheOtherHintsToTheProjection) {
    auto tables = from("tccom001", "c");
    SQLVTMultiJoin& added = *tables;
    auto hints = std::make_unique<SQLVTHints>();
    const int8_t first[] = {1};
    // The hint names the table by its alias c, and it has to land on the base table behind that
    // reference. The ordered hint set below belongs to no single table, so it stays with the
    // projection.
    hints->AddIndexHint("c", 2, first, SQLIndexHint::kNoOrder);
    sql_set_current_hints(hints.get());
    sql_hints_set_ordered();
    sql_set_current_hints(nullptr);
    SQLVTNodePtr query = sql_make_query_specification(0, 0, select_of(name("cuno"), false, false), std::move(tables),
                                                      nullptr, nullptr, nullptr, std::move(hints));
    EXPECT_NE(query->GetHints(), nullptr);
    const SQLIndexHint* kept = added.GetTableReference(0).AsTable()->GetBaseTable()->GetIndexHint();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->indexes[0], 1);

    auto unknown = std::make_unique<SQLVTHints>();
    // No table in this FROM clause is called x. The second argument, 5, is the line under which
    // the error is reported.
    unknown->AddIndexHint("x", 5, first, SQLIndexHint::kNoOrder);
    RaisedError error = raised_by([&] {
        sql_make_query_specification(0, 0, select_of(name("cuno"), false, false), from("tccom001"), nullptr, nullptr,
                                     nullptr, std::move(unknown));
    });
    EXPECT_EQ(error.state, "42I04");
    EXPECT_EQ(error.message, "Unknown table 'x'");
    EXPECT_EQ(error.line, 5);
}

}  // namespace
}  // namespace tarv::test
