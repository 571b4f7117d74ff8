#include "sql/exec/rowsource/nullify.h"

#include <gtest/gtest.h>

#include <optional>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

SQLValueExprPtr column(int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(0, number, sql_column("c", QUARL_INTEGER));
}

SQLSearchCondPtr compare(int32_t number, int32_t oper, int32_t value) {
    pSQLRSSCValueExprList l, r;
    l.push_back(column(number));
    r.push_back(std::make_unique<SQLRSSCIntegerConst>(value));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}

/// Rows (k, a, b); a and b are NULL where k > 1 does not hold.
std::unique_ptr<SQLRSNullify> nullify() {
    auto table =
        memory_table({sql_column("k", QUARL_INTEGER), sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER)},
                     {integers({1, 10, 100}), integers({2, 20, 200}), integers({N, 30, 300})});
    return std::make_unique<SQLRSNullify>(std::move(table), SQLColumnIdList{1, 2}, compare(0, kCompGreaterThan, 1));
}

std::string rows(SQLRowSource& tree) {
    prepare_tree(tree);
    return rows_text(run_tree(tree));
}

TEST(Nullify, TheListedColumnsAreNullWhereTheConditionDoesNotHold) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    EXPECT_EQ(step->GetRSType(), kRSNullify);
    EXPECT_EQ(rows(*step), "1|NULL|NULL\n2|20|200\nNULL|NULL|NULL\n");
    EXPECT_THROW(step->DoClone({}), SQLException);
}

TEST(Nullify, AFilterThatNoNullifiedRowPassesRemovesTheStep) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLSearchCondPtr rest;
    std::unique_ptr<SQLRowSource> tree(step.release()->PushFilter(compare(1, kCompEqual, 20), rest));
    EXPECT_EQ(rest, nullptr);
    ASSERT_EQ(tree->GetRSType(), kRSFilter) << "the step is gone; the filter holds its condition too";
    EXPECT_EQ(rows(*tree), "2|20|200\n");
}

TEST(Nullify, AFilterThatANullifiedRowCanPassStaysAboveAndOneOnOtherColumnsGoesBelow) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLRSNullify& kept = *step;
    pSQLRSSCSearchCondList conjuncts;
    conjuncts.push_back(std::make_unique<SQLRSSCIsNull>(column(1)));
    conjuncts.push_back(compare(0, kCompLessThan, 5));
    SQLSearchCondPtr rest;
    SQLRowSource* answer = step->PushFilter(std::make_unique<SQLRSSCAnd>(std::move(conjuncts)), rest);
    EXPECT_EQ(answer, &kept);
    ASSERT_NE(rest, nullptr) << "a IS NULL, and k < 5 that the child left, come back";
    pSQLRSSCColumnRefList read;
    rest->GetColumnRefs(0, 1, read);
    EXPECT_EQ(read.size(), 2u);
}

TEST(Nullify, ASortOnANullifiedColumnIsRefusedAndAProjectionWithoutOneRemovesTheStep) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLSortSpecList keys{{1, -1, 0}};
    int32_t nulls = 4;
    EXPECT_EQ(step->PushSort(keys, nulls), 0);
    SQLRSSCValueExprRefPtrList projection{std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("k", QUARL_INTEGER))};
    int32_t distinct = 1;
    std::unique_ptr<SQLRowSource> tree(step.release()->PushProject(projection, distinct));
    EXPECT_EQ(distinct, 0);
    EXPECT_NE(tree->GetRSType(), kRSNullify);

    std::unique_ptr<SQLRSNullify> reading = nullify();
    SQLRSNullify& stays = *reading;
    SQLRSSCValueExprRefPtrList second{std::make_shared<SQLRSSCColumnRef>(0, 2, sql_column("b", QUARL_INTEGER))};
    std::unique_ptr<SQLRowSource> kept(reading.release()->PushProject(second, distinct));
    EXPECT_EQ(kept.get(), &stays);
    EXPECT_EQ(stays.GetColumnIds(), (SQLColumnIdList{2})) << "b stays listed, a goes";
}

}  // namespace
}  // namespace tarv::test
