/*
 * Checks SQLRSSort, the row source that sorts the rows of its one child, by building small trees
 * over in-memory leaves and comparing what comes out. In a typical test keyed makes a table of
 * keys and tags, the sort takes ownership of it together with a list of keys (column, language,
 * order), prepare_tree readies the tree, and tags runs it and returns the second column. The
 * optimiser tests call the sort without fetching rows. Tests that need spilling lower the cached
 * row limit in the SQL settings before the sort runs.
 */
#include "sql/exec/rowsource/sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "sql/base/exceptions.h"
#include "sql/support/rows.h"
#include "sql/support/spill_faults.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

// An absent value becomes a NULL that still carries the integer type, so the column has one type
// in all its rows.
SQLValueStore integer_or_null(Int value) {
    return value ? sql_integer(*value) : sql_null(QUARL_INTEGER);
}

/// Rows of a key and a tag that tells them apart.
std::unique_ptr<SQLRSMemoryFetch> keyed(std::vector<std::pair<Int, int32_t>> rows) {
    std::vector<SQLRow> table;
    for (const auto& [key, tag] : rows) table.push_back({integer_or_null(key), sql_integer(tag)});
    return memory_table({sql_column("k", QUARL_INTEGER), sql_column("tag", QUARL_INTEGER)}, std::move(table));
}

// Reads the second column of each row as an integer, so the tree must have one there. run_tree
// executes the tree itself, which lets a test call this several times on one sort.
std::vector<int32_t> tags(SQLRowSource& tree) {
    std::vector<int32_t> found;
    for (const SQLRow& row : run_tree(tree)) found.push_back(row[1].GetInteger());
    return found;
}

bool temporary_directory_is_empty() {
    return temporary_files().empty();
}

class Sort : public testing::Test {
protected:
    Environment environment_;
};

// The third key names column 3 again. Rows that reach it are already equal in that column, so it
// can decide nothing, whatever its order; two keys remain and the second is on column 1.
TEST_F(Sort, AKeyOnAColumnThatAnEarlierKeyNamesIsDropped) {
    std::vector<SQLRow> rows;
    SQLRSSort sort(memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER),
                                 sql_column("c", QUARL_INTEGER), sql_column("d", QUARL_INTEGER)},
                                {}),
                   {{3, -1, 0}, {1, -1, 1}, {3, -1, 1}}, 1);
    ASSERT_EQ(sort.GetKeys().size(), 2u);
    EXPECT_EQ(sort.GetKeys()[1].column, 1);
    EXPECT_EQ(sort.GetRSType(), kRSSort);
    EXPECT_EQ(sort.RowSetIsPrepared(), 1);
}

TEST_F(Sort, NullsGoAfterOrBeforeTheDataAndADescendingKeyTurnsBoth) {
    struct Case {
        int32_t nulls_after;
        int32_t order;
        std::vector<int32_t> tags;
    };
    // With NULLs after the data and ascending order the keys come as 2, 5, NULL, which are tags 2,
    // 3, 1. Descending reverses the whole sequence, NULL included, and gives 1, 3, 2.
    const Case cases[] = {{1, 0, {2, 3, 1}}, {1, 1, {1, 3, 2}}, {0, 0, {1, 2, 3}}, {0, 1, {3, 2, 1}}};
    for (const Case& c : cases) {
        SQLRSSort sort(keyed({{N, 1}, {2, 2}, {5, 3}}), {{0, -1, c.order}}, c.nulls_after);
        prepare_tree(sort);
        EXPECT_EQ(tags(sort), c.tags) << c.nulls_after << c.order;
    }
}

// Ties are not in arrival order. Row 2 meets row 1 in the middle and goes before it; row 3 then
// finds the middle of two at index 1, again row 1, and goes before that: 2, 3, 1.
TEST_F(Sort, RowsWithEqualKeysComeOutAsTheBinaryInsertionMeetsThem) {
    SQLRSSort sort(keyed({{7, 1}, {7, 2}, {7, 3}}), {{0, -1, 0}}, 1);
    prepare_tree(sort);
    EXPECT_EQ(tags(sort), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(Sort, AnEmptyInputAndTheEndAnswerNoRowAgainAndAgain) {
    SQLRSSort empty(keyed({}), {{0, -1, 0}}, 1);
    prepare_tree(empty);
    EXPECT_TRUE(tags(empty).empty());
    EXPECT_EQ(empty.Fetch(), 0);

    SQLRSSort sort(keyed({{2, 1}, {1, 2}}), {{0, -1, 0}, {1, -1, 1}}, 1);
    prepare_tree(sort);
    EXPECT_EQ(tags(sort), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(sort.Fetch(), 0);
    EXPECT_EQ(sort.Fetch(), 0);
}

TEST_F(Sort, AnExecutionAfterABreakReadsTheChildAnew) {
    auto table = keyed({{3, 1}, {1, 2}, {2, 3}});
    // The reference stays good after the move, because only the ownership passes to the sort; the
    // leaf itself does not move.
    SQLRSMemoryFetch& leaf = *table;
    SQLRSSort sort(std::move(table), {{0, -1, 1}}, 1);
    prepare_tree(sort);
    EXPECT_EQ(tags(sort), (std::vector<int32_t>{1, 3, 2}));
    sort.Break();
    EXPECT_EQ(tags(sort), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(leaf.Executions(), 2);
    EXPECT_EQ(tags(sort), (std::vector<int32_t>{1, 3, 2})) << "executed again without a break";
}

TEST_F(Sort, ManyRowsSpillToAFileThatTheBreakRemoves) {
    sql_settings().tarv_sql_cacherows = 2;
    std::mt19937 random(3);
    std::vector<SQLRow> rows;
    // With only 20 possible keys for 400 rows the second key has to decide often, and the NULL in
    // every ninth row must survive the way through the file.
    for (int32_t i = 0; i < 400; ++i)
        rows.push_back({sql_integer(static_cast<int32_t>(random() % 20)), sql_string(std::to_string(i)),
                        i % 9 == 0 ? sql_null(QUARL_REAL) : sql_real(i / 2.0)});
    // Copied here because the rows themselves are moved into the table below.
    std::vector<SQLRow> expected = rows;
    // The strings are all different, so no two rows tie and the expected order is unique. They
    // compare as text, downwards: for equal keys "9" comes before "10".
    std::ranges::sort(expected, [](const SQLRow& a, const SQLRow& b) {
        if (a[0].GetInteger() != b[0].GetInteger()) return a[0].GetInteger() < b[0].GetInteger();
        return a[1].GetBytes() > b[1].GetBytes();
    });
    SQLRSSort sort(
        memory_table({sql_column("k", QUARL_INTEGER), sql_column("s", QUARL_STRING, 8), sql_column("r", QUARL_REAL)},
                     std::move(rows)),
        {{0, -1, 0}, {1, -1, 1}}, 1);
    prepare_tree(sort);
    EXPECT_EQ(rows_text(run_tree(sort)), rows_text(expected));
    // Reading to the end does not remove the file; it goes with the break.
    EXPECT_FALSE(temporary_directory_is_empty());
    sort.Break();
    EXPECT_TRUE(temporary_directory_is_empty());
}

TEST_F(Sort, AFailedSpillWriteReachesTheCallerAsFileIOError) {
    sql_settings().tarv_sql_cacherows = 2;
    std::vector<std::pair<Int, int32_t>> rows;
    // 7919 and 300 have no common factor, so the keys are the numbers 0 to 299 once each in mixed
    // order: 0, 119, 238, 57 and so on.
    for (int32_t i = 0; i < 300; ++i) rows.emplace_back(i * 7919 % 300, i);
    EXPECT_GT(run_with_each_write_failing([&] {
                  // Passing rows copies them, so each call of the factory builds a new sort over
                  // the full input.
                  return std::make_unique<SQLRSSort>(keyed(rows), SQLSortSpecList{{0, -1, 0}}, 1);
              }),
              0);
}

/// A leaf that sorts by itself.
class SortingLeaf : public SQLRSMemoryFetch {
public:
    using SQLRSMemoryFetch::SQLRSMemoryFetch;
    // Answering 1 tells the sort that the leaf has taken the keys over. They are moved out of the
    // caller's list, and the order of NULLs is left as offered.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t&) override {
        taken = std::move(specifications);
        return 1;
    }
    SQLSortSpecList taken;
};

TEST_F(Sort, ASortThatTheChildTakesOverLeavesTheTree) {
    auto* leaf = new SortingLeaf({sql_column("k", QUARL_INTEGER)}, {});
    auto* sort = new SQLRSSort(std::unique_ptr<SQLRowSource>(leaf), {{0, -1, 1}}, 1);
    // Optimize may answer with another node than the one it was called on, so the owner takes its
    // result. Here that is the leaf, and the sort is no longer part of the tree.
    std::unique_ptr<SQLRowSource> tree(sort->Optimize(nullptr, nullptr));
    EXPECT_EQ(tree.get(), leaf);
    ASSERT_EQ(leaf->taken.size(), 1u);
    EXPECT_EQ(leaf->taken[0].order, 1);

    // A plain memory leaf does not take the keys, so the sort stays and answers with itself; it
    // can therefore live on the stack.
    SQLRSSort stays(keyed({}), {{0, -1, 0}}, 1);
    EXPECT_EQ(stays.Optimize(nullptr, nullptr), &stays);
}

TEST_F(Sort, ATreeWithASortCannotBeCloned) {
    SQLRSSort sort(keyed({}), {{0, -1, 0}}, 1);
    try {
        sort.DoClone(nullptr);
        // FAIL returns from the test rather than throwing, so the handler below sees only what
        // DoClone throws.
        FAIL() << "cloned";
    } catch (const SQLException& refusal) {
        EXPECT_STREQ(refusal.GetSQLState(), "QP000");
        EXPECT_EQ(refusal.GetNativeError(), 215);
        EXPECT_EQ(refusal.GetMessage(), "Unexpected message SQLRSSort::DoClone");
    }
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Sort, TheDumpShowsTheKeysAndTheNullOrder) {
    set_sql_trace(1);
    SQLRSSort sort(keyed({}), {{0, -1, 0}, {1, 2, 1}}, 1);
    testing::internal::CaptureStderr();
    sort.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    // Language -1 is left out of the text, while language 2 is printed. Only a part is matched, as
    // the output has more before the bracket and after the child.
    EXPECT_THAT(dump, testing::HasSubstr("]SQLRSSort(\n   SortSpec(0,ASCENDING)\n   SortSpec(1,language=2,DESCENDING)\n"
                                         "   Sorts NULLs after data: True\n   Child: ["));
    EXPECT_TRUE(dump.ends_with(")\n")) << dump;

    SQLRSSort first(keyed({}), {{0, -1, 0}}, 0);
    testing::internal::CaptureStderr();
    first.PrintColumnDescriptors();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("   Sorts NULLs after data: False\n"));
    set_sql_trace(0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Sort, TheOptimiserMessagesThatNeverReachASortFailTheStatement) {
    SQLRSSort sort(keyed({{1, 1}}), {{0, -1, 0}}, 1);
    SQLSearchCondPtr condition;
    SQLSearchCondPtr rest;
    SQLColumnIdList columns;
    SQLSortSpecList keys;
    SQLRSGroupColList group_columns;
    SQLRSGroupSpecList specifications;
    SQLRSSCValueExprRefPtrList projection;
    const SQLDatabaseInstance* instance = nullptr;
    int32_t flag = 0;
    using Message = std::function<void()>;
    // Each name is also the end of the expected text, so an entry must pair a message with its
    // exact method name. The lambdas refer to the locals above and run while those still exist.
    const std::pair<const char*, Message> messages[] = {
        {"PushFilter", [&] { sort.PushFilter(nullptr, rest); }},
        {"PullFilter", [&] { sort.PullFilter(condition); }},
        {"PullNullify", [&] { sort.PullNullify(columns, condition); }},
        {"PushSort", [&] { sort.PushSort(keys, flag); }},
        {"PushGroup", [&] { sort.PushGroup(group_columns, specifications, flag); }},
        {"PushProject", [&] { sort.PushProject(projection, flag); }},
        {"CombineJoin", [&] { sort.CombineJoin(instance, flag, nullptr, flag); }},
    };
    for (const auto& [name, message] : messages)
        EXPECT_EQ(refusal_of(message), std::string("Unexpected message SQLRSSort::") + name);
}

}  // namespace
}  // namespace tarv::test
