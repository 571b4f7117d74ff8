#include "sql/plan/nodes/union.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

std::unique_ptr<MemoryNode> query(std::string name, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows) {
    return std::make_unique<MemoryNode>(std::move(name), std::move(columns), std::move(rows));
}

ColumnDescriptor described(std::string name, int32_t type, int32_t length, int8_t nullable, int32_t depth = 1) {
    return ColumnDescriptor(std::move(name), type, length, false, kLengthFixed, nullable, depth);
}

struct Refusal {
    std::string state;
    std::string message;
};

Refusal refusal(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SQLException& error) {
        return {error.GetSQLState(), error.GetMessage()};
    }
    return {};
}

TEST(UnionNode, AnIntegerBesideARealGivesARealColumnAndTheRowsOfBoth) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTNodePtr plan = std::make_unique<SQLVTUnion>(
        query("l", {sql_column("a", QUARL_INTEGER)}, {{sql_integer(1)}, {sql_integer(2)}}),
        query("r", {sql_column("a", QUARL_REAL)}, {{sql_real(2.0)}, {sql_real(1.5)}}), false);
    sql_map_names(plan, scopes, data, kMapTopLevel, nullptr);
    EXPECT_EQ(plan->GetColumnDescriptor(0)->type, QUARL_REAL);
    EXPECT_EQ(plan->GetColumnDescriptor(0)->name, "a");
    ASSERT_EQ(scopes.Count(), 1);
    EXPECT_EQ(scopes.GetNumCols(), 1);
    int32_t kind = -1;
    SQLVTClearUnrefKeyRef key;
    scopes.GetColumnNullSpec(0, kind, key);
    EXPECT_EQ(kind, 0);
    plan->Check();
    std::unique_ptr<SQLRowSource> tree = plan->CreateRS({});
    prepare_tree(*tree);
    std::string rows = rows_text(run_tree(*tree));
    EXPECT_EQ(rows, "1\n2\n1.5\n") << rows;
    std::string dump = dump_text([&] { plan->Dump(); });
    EXPECT_EQ(dump, "VTUnion(\n   All: False\n   LeftChild:\n      Memory(l)\n   RightChild:\n      Memory(r)\n)\n");
}

TEST(UnionNode, DescribesEachColumnFromBothSides) {
    struct Case {
        ColumnDescriptor left, right;
        int32_t type, length;
        int8_t nullable;
        std::string name;
    };
    std::vector<Case> cases = {
        {described("a", QUARL_REAL, 0, 1), described("a", QUARL_INTEGER, 0, 1), QUARL_REAL, 0, 1, "a"},
        {described("a", QUARL_STRING, 10, 1), described("b", QUARL_STRING, 20, 4), QUARL_STRING, 20, 4, ""},
        {described("a", QUARL_STRING, 10, 2), described("a", QUARL_STRING, -1, 1), QUARL_STRING, -1, 2, "a"},
        {described("a", QUARL_STRING, 10, 1), described("a", QUARL_ML_STRING, 9, 1, 3), QUARL_ML_STRING, 10, 1, "a"},
    };
    for (const Case& c : cases) {
        ColumnDescriptor column = sql_union_column(c.left, c.right, 1, 0);
        EXPECT_EQ(column.type, c.type);
        EXPECT_EQ(column.length, c.length);
        EXPECT_EQ(column.nullable, c.nullable);
        EXPECT_EQ(column.name, c.name);
    }
    Refusal types =
        refusal([] { sql_union_column(described("", QUARL_INTEGER, 0, 1), described("", QUARL_STRING, 3, 1), 2, 0); });
    EXPECT_EQ(types.state, "42T21");
    EXPECT_EQ(types.message, "Incompatible types for UNION column 2");
    Refusal depth = refusal(
        [] { sql_union_column(described("", QUARL_ML_STRING, 3, 1, 3), described("", QUARL_STRING, 3, 1, 2), 1, 0); });
    EXPECT_EQ(depth.state, "42T22");
    EXPECT_EQ(depth.message, "Incompatible array depth for UNION column 1");
}

// The right operand is no top-level query, neither side lies under the clear-unreferenced node, and a union
// without ALL compares its rows: multi-language columns in one language, no BLOB columns.
TEST(UnionNode, MapsItsOperandsWithTheFlagsEachSideMayHave) {
    struct Case {
        bool all;
        uint32_t left, right;
    };
    for (Case c : {Case{true, 0x601, 0x600}, Case{false, 0x001, 0x000}}) {
        std::vector<std::string> log;
        SQLVTScopeStack scopes;
        SQLVTreeData data;
        SQLVTNodePtr plan = std::make_unique<SQLVTUnion>(
            std::make_unique<MemoryNode>("l", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                         std::vector<SQLRow>{}, &log),
            std::make_unique<MemoryNode>("r", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                         std::vector<SQLRow>{}, &log),
            c.all);
        sql_map_names(plan, scopes, data, kMapTopLevel | kMapClearUnref | kMapMLStringAsIs | kMapBlobAllowed, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"l:Map" + std::to_string(c.left), "r:Map" + std::to_string(c.right)}))
            << c.all;
    }
}

TEST(UnionNode, RefusesDifferentColumnCountsRetryClausesAndIndexHints) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTNodePtr plan =
        std::make_unique<SQLVTUnion>(query("l", {sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_STRING, 2)}, {}),
                                     query("r", {sql_column("a", QUARL_INTEGER)}, {}), true);
    plan->lineNumber = 3;
    SQLVTUnion* node = static_cast<SQLVTUnion*>(plan.get());
    EXPECT_EQ(refusal([&] {
                  SQLRetrySpecList specs;
                  node->BuildRetryFilter(data, 0, specs);
              }).state,
              "42I74");
    SQLVTHints hints;
    EXPECT_NO_THROW(node->SetIndexHintsOnTables(hints.GetIndexHints()));
    int8_t index[] = {1};
    hints.AddIndexHint("t", 4, index, SQLIndexHint::kNoOrder);
    EXPECT_EQ(refusal([&] { node->SetIndexHintsOnTables(hints.GetIndexHints()); }).message,
              "Index hint specified on UNION query");
    try {
        sql_map_names(plan, scopes, data, 0, nullptr);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I71");
        EXPECT_EQ(error.GetMessage(), "Queries in UNION have different number of result columns");
        EXPECT_EQ(error.GetPosition(), 3);
    }
}

}  // namespace
}  // namespace tarv::test
