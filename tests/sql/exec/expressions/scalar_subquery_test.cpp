/*
 * Checks the value, the caching, the null behaviour and the cost of a scalar subquery. The
 * Subquery fixture pushes one outer value as the surrounding row, prepares the expression against
 * it and keeps the result store. The tests then change that value and evaluate again. In-memory
 * tables count their executions and breaks, which shows whether an answer came from a run or from
 * an earlier result. Reset drops what an uncorrelated subquery has kept.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

// Makes a table with the single column b, which cannot be NULL; a NULL result in these tests
// therefore does not come from a stored value.
std::unique_ptr<SQLRSMemoryFetch> table(std::initializer_list<int32_t> values) {
    std::vector<SQLRow> rows;
    for (int32_t v : values) rows.push_back({sql_integer(v)});
    return memory_table({ColumnDescriptor("b", QUARL_INTEGER, kColumnNotNullable)}, std::move(rows));
}

// WHERE b > outer.a
std::unique_ptr<SQLRowSource> rows_above_outer(std::unique_ptr<SQLRowSource> rows) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, sql_column("b", QUARL_INTEGER)));
    r.push_back(std::make_unique<SQLRSSCColumnRef>(-1, 0, sql_column("a", QUARL_INTEGER)));
    return std::make_unique<SQLRSFilter>(
        std::move(rows), std::make_unique<SQLRSSCComparison>(std::move(l), kCompGreaterThan, std::move(r)));
}

// Holds a prepared subquery with one outer column. The stack keeps the address of outer, so a test
// changes the surrounding row by assigning to that member, without preparing again.
struct Subquery {
    explicit Subquery(std::unique_ptr<SQLRowSource> tree) : expression(std::move(tree)) {
        // The surrounding scope must be on the stack before GetValueStore prepares the subquery,
        // because a reference of level -1 is resolved against it.
        context.GetStack().PushBuffer({&outer});
        context.GetStack().PushRowSource(nullptr);
        result = expression.GetValueStore(context);
    }

    // The store found at preparation stays the one that each evaluation writes to, so the pointer
    // is not fetched again.
    std::string Value() {
        expression.Evaluate();
        return value_text(*result);
    }

    SQLValueStore outer = sql_integer(0);
    SQLPrepareContext context{0, 0};
    SQLRSSCScalarSubquery expression;
    SQLValueStore* result = nullptr;
};

// Evaluates once and gives the SQLSTATE of the failure, or "none" when nothing was thrown. The
// call counts as an evaluation in the execution counts below.
std::string state_of(Subquery& subquery) {
    try {
        subquery.expression.Evaluate();
    } catch (const SQLException& failure) {
        return failure.GetSQLState();
    }
    return "none";
}

TEST(ScalarSubquery, NoRowIsNullOneRowItsValue) {
    Subquery empty(table({}));
    EXPECT_EQ(empty.Value(), "NULL");
    Subquery one(table({7}));
    EXPECT_EQ(one.Value(), "7");
}

TEST(ScalarSubquery, TwoRowsAreACardinalityViolation) {
    auto rows = table({1, 2});
    // The raw pointer is taken before the table moves into the tree, which owns it from then on;
    // it is valid as long as the fixture lives.
    SQLRSMemoryFetch* leaf = rows.get();
    Subquery two(std::move(rows));
    EXPECT_EQ(state_of(two), "21000");
    EXPECT_EQ(leaf->Breaks(), 1);
    EXPECT_EQ(state_of(two), "21000");
    EXPECT_EQ(leaf->Executions(), 1);  // the second answer comes without running the subquery
    // Reset forgets the violation that was kept, so the next evaluation runs the subquery and
    // finds two rows again.
    two.expression.Reset();
    EXPECT_EQ(state_of(two), "21000");
    EXPECT_EQ(leaf->Executions(), 2);
}

// A failure after the start ends the subquery's execution first, and leaves nothing cached: the next evaluation
// runs the subquery again.
TEST(ScalarSubquery, AFailingFetchBreaksTheSubqueryOffAndCachesNothing) {
    auto rows = table({5});
    SQLRSMemoryFetch* leaf = rows.get();
    leaf->FailFetch(1, SQLException("HY000", 999, "fetch failed"));
    Subquery subquery(std::move(rows));
    EXPECT_EQ(state_of(subquery), "HY000");
    EXPECT_EQ(leaf->Executions(), 1);
    EXPECT_EQ(leaf->Breaks(), 1);
    EXPECT_EQ(state_of(subquery), "HY000");
    // Unlike the cardinality violation, which is answered from the cache, this error costs a
    // second execution.
    EXPECT_EQ(leaf->Executions(), 2);
}

TEST(ScalarSubquery, AnUncorrelatedSubqueryRunsOncePerExecutionAndACorrelatedOneEveryTime) {
    auto rows = table({5});
    SQLRSMemoryFetch* leaf = rows.get();
    Subquery constant(std::move(rows));
    // Three evaluations share one execution, and the successful run is also ended by exactly one
    // break.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(constant.Value(), "5");
    EXPECT_EQ(leaf->Executions(), 1);
    EXPECT_EQ(leaf->Breaks(), 1);
    constant.expression.Reset();
    EXPECT_EQ(constant.Value(), "5");
    EXPECT_EQ(leaf->Executions(), 2);

    auto correlated_rows = table({3, 8});
    SQLRSMemoryFetch* correlated_leaf = correlated_rows.get();
    Subquery correlated(rows_above_outer(std::move(correlated_rows)));
    // The rows are 3 and 8. Above 5 only 8 is left, above 8 there is none, and above 4 it is 8
    // again, so each case gives at most one row. Three different outer values need three runs.
    const std::pair<int32_t, const char*> cases[] = {{5, "8"}, {8, "NULL"}, {4, "8"}};
    for (const auto& [a, expected] : cases) {
        correlated.outer = sql_integer(a);
        EXPECT_EQ(correlated.Value(), expected) << a;
    }
    EXPECT_EQ(correlated_leaf->Executions(), 3);
    // A value met before answers without a run, unless a run would be traced: its calls, or a server's packets.
    for (const auto& [flags, runs] : {std::pair{0, 3}, {0x4, 4}, {0x80, 5}}) {
        set_sql_trace(flags);
        testing::internal::CaptureStderr();
        EXPECT_EQ(correlated.Value(), "8");
        testing::internal::GetCapturedStderr();
        set_sql_trace(0);
        EXPECT_EQ(correlated_leaf->Executions(), runs) << flags;
    }
    // Both 3 and 8 are above 0, so the same subquery now yields two rows.
    correlated.outer = sql_integer(0);
    EXPECT_EQ(state_of(correlated), "21000");
}

TEST(ScalarSubquery, AnEmptyArrayColumnGivesAnArrayOfNulls) {
    // The column has depth 3, so a missing row gives an array of three NULL elements, and the
    // array itself does not count as NULL.
    Subquery array(memory_table({ColumnDescriptor("m", QUARL_INTEGER, kColumnNullable, 3)}, {}));
    array.expression.Evaluate();
    ASSERT_EQ(array.result->GetType(), QUARL_ARRAY);
    ASSERT_EQ(array.result->GetCount(), 3);
    EXPECT_FALSE(array.result->IsNullValue());
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(array.result->GetElement(i).IsNullValue());
}

TEST(ScalarSubquery, IsNullableAndCostsByItsCorrelation) {
    Subquery constant(table({1}));
    // Column b is declared not nullable, but the subquery may find no row, so its result is
    // nullable all the same.
    EXPECT_TRUE(constant.expression.GetColumnDescriptor().IsNullable());
    double major = 0, minor = 0;
    constant.expression.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 1);
    EXPECT_DOUBLE_EQ(minor, 0);
    Subquery correlated(rows_above_outer(table({1})));
    correlated.expression.GetCost(major, minor);
    // The correlated subquery has a major cost of 100 against 1 for the constant one, as it may
    // run for each outer row.
    EXPECT_DOUBLE_EQ(major, 100);
}

TEST(ScalarSubquery, IsCertainlyNullOnlyWhenTheSubqueryRejectsEveryRow) {
    const SQLColumnRanges ranges{{0, 0}};
    Subquery correlated(rows_above_outer(table({1})));
    // With outer.a NULL, b > outer.a is not true for any row, so no row is left and the result is
    // NULL. The constant subquery has no outer reference and gets no such promise.
    EXPECT_EQ(correlated.expression.GetNullifiedBehaviour(0, ranges), kCertainlyNull);
    Subquery constant(table({1}));
    EXPECT_EQ(constant.expression.GetNullifiedBehaviour(0, ranges), kMaybeNull);
}

TEST(ScalarSubquery, ACountWithoutGroupColumnsIsNeverNull) {
    // (SELECT COUNT(*) FROM t WHERE b > outer.a) yields a row even when the filter rejects every one.
    SQLRSGroupSpec count;
    count.kind = SQLRSGroupSpec::kCountStar;
    auto group =
        std::make_unique<SQLRSGroup>(rows_above_outer(table({3, 8})), SQLRSGroupColList{}, SQLRSGroupSpecList{count});
    Subquery subquery(std::move(group));
    EXPECT_EQ(subquery.expression.GetNullifiedBehaviour(0, {{0, 0}}), kMaybeNull);
    // A NULL outer value rejects both rows and the count is 0, not NULL. With 5, only row 8 passes
    // and the count is 1.
    subquery.outer = sql_null(QUARL_INTEGER);
    EXPECT_EQ(subquery.Value(), "0");
    subquery.outer = sql_integer(5);
    EXPECT_EQ(subquery.Value(), "1");
}

TEST(ScalarSubquery, IsEqualOnlyToItselfAndClonesItsTree) {
    Subquery a(table({1})), b(table({1}));
    EXPECT_TRUE(a.expression.Equals(a.expression));
    // Two subqueries over equal tables still differ; only the same object is equal.
    EXPECT_FALSE(a.expression.Equals(b.expression));
    SQLValueExprPtr copy = a.expression.Clone(nullptr);
    // The clone is prepared by its own GetValueStore call before it is evaluated, and writes to
    // the store returned here.
    SQLValueStore* result = copy->GetValueStore(a.context);
    copy->Evaluate();
    EXPECT_EQ(value_text(*result), "1");
}

}  // namespace
}  // namespace tarv::test
