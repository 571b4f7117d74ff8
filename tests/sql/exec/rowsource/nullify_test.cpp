/*
 * Tests a step that passes its child's rows on but gives NULL in its listed columns where a
 * condition does not hold. nullify() builds the same small step for most of the tests, which run
 * it through rows(), push a filter, sort, projection or grouping at it, or pull it apart. A push
 * may answer the step itself or a tree that replaces it, so a test releases its pointer before a
 * call whose answer it will own.
 */
#include "sql/exec/rowsource/nullify.h"

#include <gtest/gtest.h>

#include <optional>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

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
    // For k = 1 the comparison is false and for k = NULL it is unknown; neither holds, so both
    // rows lose a and b. The NULL in the third row's k is the table's own value, since k is not
    // listed.
    EXPECT_EQ(rows(*step), "1|NULL|NULL\n2|20|200\nNULL|NULL|NULL\n");
    EXPECT_THROW(step->DoClone({}), SQLException);
}

TEST(Nullify, AFilterThatNoNullifiedRowPassesRemovesTheStep) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLSearchCondPtr rest;
    // a = 20 cannot be true of a NULL a, so every row that fails k > 1 would be dropped anyway.
    // One filter with both conditions therefore gives the same single row, and nothing comes back
    // in rest.
    std::unique_ptr<SQLRowSource> tree(step.release()->PushFilter(compare(1, kCompEqual, 20), rest));
    EXPECT_EQ(rest, nullptr);
    ASSERT_EQ(tree->GetRSType(), kRSFilter) << "the step is gone; the filter holds its condition too";
    EXPECT_EQ(rows(*tree), "2|20|200\n");
}

TEST(Nullify, AFilterThatANullifiedRowCanPassStaysAboveAndOneOnOtherColumnsGoesBelow) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLRSNullify& kept = *step;
    pSQLRSSCSearchCondList conjuncts;
    // a IS NULL is true of the nullified rows but of none of the table's own values 10, 20 and 30,
    // so testing it below the step would lose those rows. k is not listed and has the same value
    // below and above.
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
    // The key is column 1, a. The child has 10, 20, 30 there and the step gives NULL, 20, NULL, so
    // rows sorted by the child would not be in the step's order.
    SQLSortSpecList keys{{1, -1, 0}};
    int32_t nulls = 4;
    EXPECT_EQ(step->PushSort(keys, nulls), 0);
    SQLRSSCValueExprRefPtrList projection{std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("k", QUARL_INTEGER))};
    int32_t distinct = 1;
    // k alone is read, so nothing is left to nullify. distinct goes in as 1 and comes back as 0.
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

TEST(Nullify, AGroupingWithoutTheNullifiedColumnsGoesPastTheStepAndOneWithThemStaysAbove) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    SQLRSNullify& kept = *step;
    SQLRSGroupColList by_a{{.columnId = 1}};
    SQLRSGroupSpecList count{{.kind = SQLRSGroupSpec::kCountStar}};
    // ok goes in as 1 and comes back 0 when the grouping is not taken; the step then answers
    // itself and the test's pointer stays valid. Grouped on a, the step's rows form a NULL group
    // of two and a group 20, while the child's would form 10, 20 and 30.
    int32_t ok = 1;
    EXPECT_EQ(step->PushGroup(by_a, count, ok), &kept);
    EXPECT_EQ(ok, 0);
    SQLRSGroupColList by_k{{.columnId = 0}};
    // Grouping on k alone would do no harm, but for k = 1 the step gives b as NULL where the child
    // has 100.
    SQLRSGroupSpecList sum_of_b{{.expression = std::make_shared<SQLRSSCColumnRef>(0, 2, sql_column("b", QUARL_INTEGER)),
                                 .kind = SQLRSGroupSpec::kSetFunction,
                                 .setFunction = SQLRSGroupSpec::kSum}};
    EXPECT_EQ(step->PushGroup(by_k, sum_of_b, ok), &kept) << "the sum reads b";

    SQLRSGroupSpecList k_and_count{{.columnId = 0}, {.kind = SQLRSGroupSpec::kCountStar}};
    std::unique_ptr<SQLRowSource> tree(step.release()->PushGroup(by_k, k_and_count, ok));
    EXPECT_NE(tree->GetRSType(), kRSNullify) << "nothing of the grouping is nullified";
}

TEST(Nullify, APulledStepHandsOverItsColumnsAndConditionAndAFilterCannotBePulled) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    // Noted now, because step is empty after the release below and can no longer be asked for its
    // child.
    SQLRowSource& child = step->GetChild();
    SQLSearchCondPtr filter;
    // Catching the exception by hand gives access to its text, which EXPECT_THROW would not check.
    try {
        step->PullFilter(filter);
        ADD_FAILURE() << "pulled";
    } catch (const SQLExInvalidExecTree& refused) {
        EXPECT_STREQ(refused.what(), "Unexpected message SQLRSNullify::PullFilter");
    }
    SQLColumnIdList columns;
    SQLSearchCondPtr condition;
    std::unique_ptr<SQLRowSource> left(step.release()->PullNullify(columns, condition));
    EXPECT_EQ(left.get(), &child);
    EXPECT_EQ(columns, (SQLColumnIdList{1, 2}));
    EXPECT_NE(condition, nullptr);
}

TEST(Nullify, DumpsItsConditionColumnsAndChild) {
    std::unique_ptr<SQLRSNullify> step = nullify();
    set_sql_trace(0x102);
    testing::internal::CaptureStderr();
    step->PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(dump.find("SQLRSNullify(\n   Condition:\n      "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n   Nullify column ids:1 2 \n   Child:\n      "), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("\n)\n")) << dump;
}

TEST(Nullify, AListedArrayKeepsItsShapeWithEachElementNull) {
    const auto array_of = [](int32_t first, int32_t second) {
        SQLValueStore value;
        value.SetArray(2);
        value.GetElement(0).SetInteger(first);
        value.GetElement(1).SetInteger(second);
        return value;
    };
    auto table = memory_table({sql_column("k", QUARL_INTEGER), sql_column("a", QUARL_INTEGER)},
                              {{sql_integer(1), array_of(10, 11)}, {sql_integer(2), array_of(20, 21)}});
    SQLRSNullify step(std::move(table), SQLColumnIdList{1}, compare(0, kCompGreaterThan, 1));
    prepare_tree(step);
    step.Exec();
    // Fetch answers 1 for a row and 0 at the end. The first row has k = 1, so a becomes an array
    // of two NULL elements and not a single NULL value: a reader of its elements still finds type
    // and count as before.
    ASSERT_EQ(step.Fetch(), 1);
    const SQLValueStore& nulled = *step.GetValueStoreAddr(1);
    ASSERT_EQ(nulled.GetType(), QUARL_ARRAY);
    ASSERT_EQ(nulled.GetCount(), 2);
    EXPECT_TRUE(nulled.GetElement(0).IsNullValue());
    EXPECT_TRUE(nulled.GetElement(1).IsNullValue());
    EXPECT_EQ(step.GetValueStoreAddr(0)->GetInteger(), 1) << "a column that is not listed is the child's";
    // The second row has k = 2, so its 20 and 21 must come through after a row whose array was
    // nulled.
    ASSERT_EQ(step.Fetch(), 1);
    ASSERT_EQ(step.GetValueStoreAddr(1)->GetType(), QUARL_ARRAY);
    EXPECT_EQ(step.GetValueStoreAddr(1)->GetElement(1).GetInteger(), 21);
    EXPECT_EQ(step.Fetch(), 0);
}

}  // namespace
}  // namespace tarv::test
