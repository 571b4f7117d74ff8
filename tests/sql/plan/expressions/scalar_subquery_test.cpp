/*
 * Tests a subquery used as a single value: its name resolution, the type and depth it takes from
 * its selected column, its dump and its evaluable form. A memory node without rows stands under
 * the expression, as these tests look at planning and not at results. Resolution runs against the
 * enclosing scope stack, and the subquery's own level must be gone when it ends. Node and
 * expression carry separate lines, which shows which of them an error refers to.
 */
#include "sql/plan/expressions/scalar_subquery.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/memory_node.h"

namespace tarv::test {
namespace {

/// A subquery over the columns, which selects all of them.
std::unique_ptr<SQLVTSCScalarSubquery> subquery_of(std::vector<ColumnDescriptor> columns, int32_t line = 0) {
    auto node = std::make_unique<MemoryNode>("s", std::move(columns), std::vector<SQLRow>{});
    // Differs from the expression's line on purpose: errors about the select list or the placement
    // report 12, a failed cast reports the expression's own line.
    node->lineNumber = 12;
    auto expression = std::make_unique<SQLVTSCScalarSubquery>(std::move(node));
    expression->lineNumber = line;
    return expression;
}

struct Outer {
    Outer() {
        scopes.Push(
            std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{{"t", "t", {column("a", QUARL_INTEGER)}}}));
    }
    SQLVTScopeStack scopes;
    SQLVTreeData data;
};

TEST(PlanScalarSubquery, ResolvesInTheEnclosingScopeAndDropsItsOwnLevel) {
    Outer o;
    std::vector<std::string> log;
    auto node = std::make_unique<MemoryNode>("s", std::vector<ColumnDescriptor>{column("x", QUARL_INTEGER)},
                                             std::vector<SQLRow>{}, &log);
    SQLVTSCValueExprPtr expression = std::make_unique<SQLVTSCScalarSubquery>(std::move(node));
    // Passes a wide set of map flags, of which the node's log must show just three. The set
    // function flag is left out because a subquery inside a set function is refused, as the last
    // case here shows.
    sql_resolve_names(expression, o.scopes, o.data, 0x7FF & ~kMapSetFunctionArgument, nullptr, 1);
    // Only the outer level remains, so the level pushed for the subquery was popped again.
    EXPECT_EQ(o.scopes.Count(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"s:Map" + std::to_string(kMapIdentifierNames | kMapAnsi | kMapRcdUtcNull)});
    EXPECT_EQ(expression->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_INTEGER));

    SQLVTSCValueExprPtr two = subquery_of({column("x", QUARL_INTEGER), column("y", QUARL_INTEGER)});
    RaisedError error = raised_by([&] { sql_resolve_names(two, o.scopes, o.data, 0, nullptr, 0); });
    EXPECT_EQ(error.state, "42I25");
    EXPECT_EQ(error.message, "SELECT clause of scalar subquery contains more than 1 item");
    EXPECT_EQ(error.line, 12);

    // The scope does not group either, yet the error concerns the subquery: the argument is
    // examined before the set function is registered with a level.
    SQLVTSCValueExprPtr in_sum = std::make_unique<SQLVTSCSetFuncSpec>(2, subquery_of({column("x", QUARL_INTEGER)}));
    RaisedError nested = raised_by([&] { sql_resolve_names(in_sum, o.scopes, o.data, 0, nullptr, 0); });
    EXPECT_EQ(nested.state, "42I90");
    EXPECT_EQ(nested.message, "Subquery used in set function specification");
    EXPECT_EQ(nested.line, 12);
}

TEST(PlanScalarSubquery, TakesTheTypeAndDepthOfItsColumn) {
    SQLVTSCValueExprPtr integer = subquery_of({column("x", QUARL_INTEGER)}, 5);
    EXPECT_EQ(raised_by([&] { sql_cast(integer, QUARL_REAL, 0); }).state, "");
    SQLVTSCValueExprPtr date = subquery_of({column("x", QUARL_DATE)}, 5);
    // Promotion 1 does not help here: a DATE column cannot serve as TIMESTAMP, whereas INTEGER was
    // accepted as REAL above.
    RaisedError error = raised_by([&] { sql_cast(date, QUARL_TIMESTAMP, 1); });
    EXPECT_EQ(error.state, "42T19");
    EXPECT_EQ(error.message, "Invalid type TIMESTAMP for scalar subquery");
    EXPECT_EQ(error.line, 5);

    // A QUARL_ML_STRING column of depth 4 counts as depth 1, while the INTEGER column of depth 3
    // below keeps its depth and makes the addition an illegal array use.
    EXPECT_EQ(subquery_of({column("x", QUARL_ML_STRING, 4)})->GetDepth(), 1);
    SQLVTSCAdd sum(subquery_of({column("x", QUARL_INTEGER, 3)}),
                   std::make_unique<SQLVTSCColumnRef>(0, 0, column("a", QUARL_INTEGER)));
    sum.lineNumber = 7;
    EXPECT_EQ(raised_by([&] { sum.CheckArrayUse(); }).state, "42I50");
}

TEST(PlanScalarSubquery, DumpsBecomesAnEvaluableSubqueryAndRefusesACopy) {
    auto expression = subquery_of({column("x", QUARL_INTEGER)});
    EXPECT_EQ(dump_of(*expression), "ScalarSubquery(\n   Memory(s)\n)");
    SQLValueExprPtr evaluable = expression->CreateRS({});
    EXPECT_TRUE(evaluable->IsScalarSubquery());
    // The expression is not equal even to itself, so a comparison cannot be used to recognise the
    // same subquery twice.
    EXPECT_FALSE(expression->Equals(*expression));
    EXPECT_THROW(expression->Clone(), SQLExUnsupported);
}

}  // namespace
}  // namespace tarv::test
