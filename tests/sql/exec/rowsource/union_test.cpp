#include "sql/exec/rowsource/union.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "sql/base/exceptions.h"
#include "sql/support/rows.h"
#include "sql/support/spill_faults.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

/// Rows of integer columns.
std::unique_ptr<SQLRSMemoryFetch> table(std::initializer_list<std::initializer_list<Int>> rows, int32_t columns = 1) {
    std::vector<ColumnDescriptor> descriptors;
    for (int32_t i = 0; i < columns; ++i) descriptors.push_back(sql_column("c" + std::to_string(i), QUARL_INTEGER));
    std::vector<SQLRow> table_rows;
    for (auto row : rows) table_rows.push_back(integers(row));
    return memory_table(std::move(descriptors), std::move(table_rows));
}

std::string rows_of(std::initializer_list<std::initializer_list<Int>> rows) {
    std::vector<SQLRow> expected;
    for (auto row : rows) expected.push_back(integers(row));
    return rows_text(expected);
}

class Union : public testing::Test {
protected:
    Environment environment_;
};

TEST_F(Union, AllKeepsEveryRowAndOtherwiseEachRowComesOnce) {
    SQLRSUnion all(table({{1}, {2}}), table({{2}, {3}}), 1);
    prepare_tree(all);
    EXPECT_EQ(rows_text(run_tree(all)), rows_of({{1}, {2}, {2}, {3}}));
    EXPECT_EQ(all.GetRSType(), kRSUnion);

    SQLRSUnion distinct(table({{1, N}, {2, 1}, {1, N}, {1, 5}}, 2), table({{2, 1}, {N, N}, {N, N}, {3, 3}}, 2), 0);
    prepare_tree(distinct);
    EXPECT_EQ(rows_text(run_tree(distinct)), rows_of({{1, N}, {2, 1}, {1, 5}, {N, N}, {3, 3}}));
}

TEST_F(Union, AnExecutionAgainDeliversTheSameRows) {
    SQLRSUnion distinct(table({{1}, {2}, {1}}), table({{3}, {2}}), 0);
    prepare_tree(distinct);
    const std::string first = rows_text(run_tree(distinct));
    EXPECT_EQ(first, rows_of({{1}, {2}, {3}}));
    distinct.Break();
    EXPECT_EQ(rows_text(run_tree(distinct)), first);
    EXPECT_EQ(rows_text(run_tree(distinct)), first) << "executed again without a break";
}

TEST_F(Union, WithoutAllTheLimitAndTheSkipsCountDeliveredRows) {
    SQLRSUnion distinct(table({{1}, {1}, {1}, {2}}), table({{2}, {3}, {1}, {4}}), 0);
    prepare_tree(distinct);
    distinct.SetMaxRows(3);
    EXPECT_EQ(rows_text(run_tree(distinct)), rows_of({{1}, {2}, {3}}));
    distinct.SetMaxRows(-1);
    distinct.Break();
    distinct.Exec();
    EXPECT_EQ(distinct.SkipRows(2), 2);
    EXPECT_EQ(rows_text(fetch_rows(distinct)), rows_of({{3}, {4}}));

    SQLRSUnion all(table({{1}, {1}}), table({{2}, {3}}), 1);
    prepare_tree(all);
    all.Exec();
    EXPECT_EQ(all.SkipRows(3), 3);
    EXPECT_EQ(rows_text(fetch_rows(all)), rows_of({{3}}));
    all.Break();
    all.SetMaxRows(3);
    EXPECT_EQ(rows_text(run_tree(all)), rows_of({{1}, {1}, {2}}));
}

TEST_F(Union, APushedSortMergesTheSortedInputs) {
    struct Case {
        SQLSortSpecList sort;
        int32_t null_order;
        std::string rows;
    };
    const Case cases[] = {
        {{{0, -1, 0}}, 4, rows_of({{3, 1}, {5, 2}, {7, 2}, {N, 1}})},
        {{{0, -1, 1}}, 4, rows_of({{N, 1}, {7, 2}, {5, 2}, {3, 1}})},
        {{{0, -1, 0}}, 1, rows_of({{N, 1}, {3, 1}, {5, 2}, {7, 2}})},
        // Two NULLs in the first key: the second key decides.
        {{{0, -1, 0}, {1, -1, 1}}, 4, rows_of({{3, 1}, {5, 2}, {7, 2}, {N, 2}, {N, 1}})},
    };
    for (const Case& c : cases) {
        const bool second_key = c.sort.size() > 1;
        auto left = second_key ? table({{5, 2}, {N, 1}}, 2) : table({{5, 2}, {N, 1}}, 2);
        auto right = second_key ? table({{3, 1}, {7, 2}, {N, 2}}, 2) : table({{3, 1}, {7, 2}}, 2);
        SQLRSUnion merged(std::move(left), std::move(right), 1);
        SQLSortSpecList sort = c.sort;
        int32_t null_order = c.null_order;
        EXPECT_EQ(merged.PushSort(sort, null_order), 1);
        EXPECT_EQ(null_order, c.null_order == 4 ? 2 : c.null_order);
        EXPECT_EQ(merged.GetMerge(), 1);
        EXPECT_EQ(merged.GetLeft().GetRSType(), kRSSort);
        prepare_tree(merged);
        EXPECT_EQ(rows_text(run_tree(merged)), c.rows);
    }
}

TEST_F(Union, RowsTakeTheTypesOfTheUnionColumns) {
    auto integers_left =
        memory_table({sql_column("i", QUARL_INTEGER), sql_column("s", QUARL_STRING, 10), sql_column("m", QUARL_STRING)},
                     {{sql_integer(2), sql_string("ab"), sql_string("x")}});
    SQLValueStore multi;
    multi.SetMLString("nl   ", "y", 1);
    auto reals_right =
        memory_table({sql_column("r", QUARL_REAL), sql_column("s", QUARL_STRING, 4), sql_column("m", QUARL_ML_STRING)},
                     {{sql_real(0.5), sql_string("cd"), multi}});
    SQLRSUnion both(std::move(integers_left), std::move(reals_right), 1);
    EXPECT_EQ(both.GetColumnDescriptor(0)->type, QUARL_REAL);
    EXPECT_EQ(both.GetColumnDescriptor(1)->length, 10);
    EXPECT_EQ(both.GetColumnDescriptor(2)->type, QUARL_ML_STRING);
    prepare_tree(both);
    both.Exec();
    ASSERT_EQ(both.Fetch(), 1);
    EXPECT_EQ(both.GetValueStoreAddr(0)->GetType(), QUARL_REAL);
    EXPECT_EQ(both.GetValueStoreAddr(0)->GetReal(), 2.0);
    EXPECT_EQ(both.GetValueStoreAddr(1)->GetBytes(), "ab        ");
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetLanguage(), "und  ");
    ASSERT_EQ(both.Fetch(), 1);
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetLanguage(), "nl   ");
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetBytes(), "y");
    EXPECT_EQ(both.Fetch(), 0);

    SQLRSUnion empty_left(table({}), table({{4}}), 0);
    prepare_tree(empty_left);
    EXPECT_EQ(rows_text(run_tree(empty_left)), rows_of({{4}}));
}

TEST_F(Union, SpilledDeliveredRowsStillFindTheirDuplicatesAndAFailedWriteIsFileIOError) {
    sql_settings().tarv_sql_cacherows = 2;
    const auto numbers = [](int32_t from, int32_t count) {
        std::vector<SQLRow> rows;
        for (int32_t i = 0; i < count; ++i) rows.push_back(integers({(from + i * 37) % 150}));
        return memory_table({sql_column("n", QUARL_INTEGER)}, std::move(rows));
    };
    {
        SQLRSUnion distinct(numbers(0, 200), numbers(5, 200), 0);
        prepare_tree(distinct);
        EXPECT_EQ(run_tree(distinct).size(), 150u);
    }
    EXPECT_GT(
        run_with_each_write_failing([&] { return std::make_unique<SQLRSUnion>(numbers(0, 200), numbers(5, 200), 0); }),
        0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Union, TheDumpShowsTheMergeAndBothInputs) {
    set_sql_trace(1);
    SQLRSUnion merged(table({}), table({}), 0);
    SQLSortSpecList sort = {{0, -1, 1}};
    int32_t null_order = 1;
    merged.PushSort(sort, null_order);
    testing::internal::CaptureStderr();
    merged.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_THAT(dump, testing::HasSubstr("]SQLRSUnion (\n   All: False\n   Merge sort: True\n"
                                         "   Sort Specs: SortSpec(0,DESCENDING)\n   Sorts NULLs after data: False\n"
                                         "   Prepares result: False\n   LeftRS: ["));
    EXPECT_THAT(dump, testing::HasSubstr("   RightRS: ["));
}

}  // namespace
}  // namespace tarv::test
