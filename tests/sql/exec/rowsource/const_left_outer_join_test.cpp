#include <gtest/gtest.h>

#include <optional>

#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

std::unique_ptr<SQLRSMemoryFetch> pairs(std::initializer_list<std::pair<Int, Int>> values) {
    std::vector<SQLRow> rows;
    for (auto [a, b] : values)
        rows.push_back({a ? sql_integer(*a) : sql_null(QUARL_INTEGER), b ? sql_integer(*b) : sql_null(QUARL_INTEGER)});
    return memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER)}, std::move(rows));
}

// Column 0 of the child equals the parameter: the outer row's value.
SQLSearchCondPtr key_is(SQLParameter& parameter) {
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, sql_column("a", QUARL_INTEGER)));
    right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
    return std::make_unique<SQLRSSCComparison>(std::move(left), kCompEqual, std::move(right));
}

std::string rows_for(SQLRSConstLeftOuterJoin& join, SQLParameter& parameter, Int key) {
    if (key)
        SQLParameter::AssignChecked(parameter, *key);
    else
        parameter.SetNull();
    join.Break();
    return rows_text(run_tree(join));
}

TEST(ConstLeftOuterJoin, DeliversTheMatchingRowsOrExactlyOneRowOfNulls) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    SQLRSConstLeftOuterJoin join(pairs({{1, 10}, {2, 20}, {2, 21}, {N, 30}}), key_is(key));
    prepare_tree(join);
    EXPECT_EQ(rows_for(join, key, 1), "1|10\n");
    EXPECT_EQ(rows_for(join, key, 2), "2|20\n2|21\n");
    EXPECT_EQ(rows_for(join, key, 3), "NULL|NULL\n");
    EXPECT_EQ(rows_for(join, key, N), "NULL|NULL\n") << "UNKNOWN rejects every row";
    EXPECT_EQ(rows_for(join, key, 1), "1|10\n") << "after a row of NULLs";
    EXPECT_EQ(join.Fetch(), 0) << "a fetch after the end";
}

TEST(ConstLeftOuterJoin, WithoutAConditionEveryRowMatchesAndAnEmptyChildGivesTheNullRow) {
    SQLRSConstLeftOuterJoin all(pairs({{1, 10}, {2, 20}}), nullptr);
    prepare_tree(all);
    EXPECT_EQ(rows_text(run_tree(all)), "1|10\n2|20\n");
    SQLRSConstLeftOuterJoin none(pairs({}), nullptr);
    prepare_tree(none);
    EXPECT_EQ(rows_text(run_tree(none)), "NULL|NULL\n");
    ASSERT_NE(none.DoClone(nullptr), nullptr);
    EXPECT_EQ(static_cast<SQLRSConstLeftOuterJoin&>(*none.DoClone(nullptr)).GetJoinCondition(), nullptr);
}

TEST(ConstLeftOuterJoin, EveryColumnIsNullableAndAnArrayKeepsItsShapeInTheNullRow) {
    ColumnDescriptor array = sql_column("a", QUARL_INTEGER);
    array.depth = 2;
    array.nullable = kColumnNotNullable;
    SQLRSConstLeftOuterJoin join(memory_table({array}, {}), nullptr);
    prepare_tree(join);
    EXPECT_EQ(join.GetColumnDescriptor(0)->nullable, kColumnNullable);
    EXPECT_EQ(rows_text(run_tree(join)), "[NULL,NULL]\n");
    EXPECT_EQ(join.GetRSType(), 12);
}

TEST(ConstLeftOuterJoin, OptimisingHandsTheConditionToTheChildAsAFilter) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    auto join = std::make_unique<SQLRSConstLeftOuterJoin>(pairs({{1, 10}, {2, 20}}), key_is(key));
    SQLRowSource* optimised = join->Optimize(nullptr, nullptr);
    ASSERT_EQ(optimised, join.get());
    EXPECT_EQ(join->GetJoinCondition(), nullptr);
    EXPECT_EQ(join->GetChild().GetRSType(), kRSFilter);
    prepare_tree(*join);
    EXPECT_EQ(rows_for(*join, key, 2), "2|20\n");
    EXPECT_EQ(rows_for(*join, key, 5), "NULL|NULL\n");
}

}  // namespace
}  // namespace tarv::test
