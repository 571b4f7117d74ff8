/*
 * Tests the join row source by running it over in-memory tables and comparing its rows, as text,
 * with the expected ones. Small helpers build one-column tables of nullable integers and a
 * condition over the joined row, in which the left side's columns come before the right side's. A
 * test prepares the tree once and may then run it, break it and run it again. Where the way the
 * children are driven matters, the test keeps a raw pointer to a leaf before the join takes
 * ownership, and later reads that leaf's counters. Tests of full joins also need an environment,
 * whose temporary directory takes the spill file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "env/files/directories.h"
#include "platform/descriptor.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/join.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store_buffer.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;

// An empty optional becomes a NULL that still carries the INTEGER type, so a row with N has the
// same column types as one without.
SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

// Each value becomes a row of its own, so {2, 3, 3} is three rows with a duplicate and {} is a
// table that has its column but no rows.
std::unique_ptr<SQLRSMemoryFetch> table(const char* column, std::initializer_list<Int> values) {
    std::vector<SQLRow> rows;
    for (Int v : values) rows.push_back(integers({v}));
    return memory_table({sql_column(column, QUARL_INTEGER)}, std::move(rows));
}

// Joined column `left` = joined column `right`, both of the join's own row.
SQLSearchCondPtr equal_columns(int32_t left, int32_t right) {
    // Both indexes count through the joined row, not through one child. With two one-column
    // tables, 0 is the left side's column and 1 the right side's, hence the usual call
    // equal_columns(0, 1).
    pSQLRSSCValueExprList l, r;
    l.push_back(std::make_unique<SQLRSSCColumnRef>(0, left, sql_column("l", QUARL_INTEGER)));
    r.push_back(std::make_unique<SQLRSSCColumnRef>(0, right, sql_column("r", QUARL_INTEGER)));
    return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
}

// Goes through the same rows_text as the actual result, so a comparison of the two strings does
// not depend on how a value is printed.
std::string rows_of(std::initializer_list<std::initializer_list<Int>> rows) {
    std::vector<SQLRow> expected;
    for (auto row : rows) expected.push_back(integers(row));
    return rows_text(expected);
}

// Runs the same prepared join twice with a Break between, so every caller also checks that no
// state left from the first execution changes the second. The condition compares the only column
// of each side.
std::string join_rows(int32_t type, std::initializer_list<Int> left, std::initializer_list<Int> right) {
    SQLRSJoin join(type, table("a", left), table("b", right), equal_columns(0, 1));
    prepare_tree(join);
    const std::string first = rows_text(run_tree(join));
    join.Break();
    EXPECT_EQ(rows_text(run_tree(join)), first) << "executed again";
    return first;
}

constexpr Int N = std::nullopt;

TEST(Join, TheFourJoinTypesPairAndExtendTheirRows) {
    // The duplicate 3 on the right gives two pairs for the single left 3; 1 and 4 have no partner
    // and vanish.
    EXPECT_EQ(join_rows(kJoinInner, {1, 2, 3}, {2, 3, 3, 4}), rows_of({{2, 2}, {3, 3}, {3, 3}}));
    EXPECT_EQ(join_rows(kJoinLeftOuter, {1, 2, 3}, {2, 3, 3, 4}), rows_of({{1, N}, {2, 2}, {3, 3}, {3, 3}}));
    // A right join lists its rows in the order of the right side, with the unmatched 4 extended on
    // the left.
    EXPECT_EQ(join_rows(kJoinRightOuter, {1, 2, 3}, {2, 3, 3, 4}), rows_of({{2, 2}, {3, 3}, {3, 3}, {N, 4}}));
    // The left rows come first, matched or extended. Right rows without a partner can be known
    // only when the left side is used up, so {N, 4} comes last.
    EXPECT_EQ(join_rows(kJoinFullOuter, {1, 2, 3}, {2, 3, 3, 4}), rows_of({{1, N}, {2, 2}, {3, 3}, {3, 3}, {N, 4}}));
    // NULL keys match nothing.
    EXPECT_EQ(join_rows(kJoinFullOuter, {N, 1}, {N, 1}), rows_of({{N, N}, {1, 1}, {N, N}}));
    // This {N, N} is the left row extended with a NULL, not a match. The full join above shows the
    // difference: it gives {N, N} twice, once from each side, where a match would have given it
    // once.
    EXPECT_EQ(join_rows(kJoinLeftOuter, {N}, {N}), rows_of({{N, N}}));
}

TEST(Join, EmptyInputsGiveTheRowsOfTheOtherSideOrNone) {
    EXPECT_EQ(join_rows(kJoinLeftOuter, {}, {1, 2}), rows_of({}));
    EXPECT_EQ(join_rows(kJoinRightOuter, {}, {1, 2}), rows_of({{N, 1}, {N, 2}}));
    // With no left row to drive it, the full join must still read its right side, since both of
    // those rows are unmatched.
    EXPECT_EQ(join_rows(kJoinFullOuter, {}, {1, 2}), rows_of({{N, 1}, {N, 2}}));
    EXPECT_EQ(join_rows(kJoinFullOuter, {1, 2}, {}), rows_of({{1, N}, {2, N}}));
    EXPECT_EQ(join_rows(kJoinInner, {1, 2}, {}), rows_of({}));
}

TEST(Join, AnInnerJoinWithoutAConditionIsACrossProductThatReadsTheInnerSideForEveryRow) {
    auto right = table("b", {7, 8});
    // The join takes over the table in the next statement. Moving the unique_ptr leaves the object
    // where it is, so this pointer stays good for as long as the join lives.
    SQLRSMemoryFetch* inner = right.get();
    SQLRSJoin join(kJoinInner, table("a", {1, 2}), std::move(right), nullptr);
    prepare_tree(join);
    EXPECT_EQ(rows_text(run_tree(join)), rows_of({{1, 7}, {1, 8}, {2, 7}, {2, 8}}));
    // One execution for each of the two driving rows: without a full join's buffer, the inner rows
    // are read again from the child.
    EXPECT_EQ(inner->Executions(), 2);
}

TEST(Join, AConditionThatNeverHoldsReadsEveryInnerRowOncePerDrivingRow) {
    auto right = table("b", {7, 8});
    SQLRSMemoryFetch* inner = right.get();
    SQLRSJoin join(kJoinInner, table("a", {1, 2, 3}), std::move(right), equal_columns(0, 1));
    prepare_tree(join);
    EXPECT_EQ(rows_text(run_tree(join)), rows_of({}));
    EXPECT_EQ(inner->Executions(), 3);
    EXPECT_EQ(inner->Fetches(), 3 * 3);  // two rows and the end, for each driving row
    // The test itself has not called Break yet, so these three come from the join, which ends the
    // inner execution after each driving row before it starts the next.
    EXPECT_EQ(inner->Breaks(), 3);
}

// The left operand is passed in as an expression so that a caller can supply one that raises, such
// as 1 / 0. Built from constants alone, the comparison refers to no column and has the same
// outcome for every pair.
SQLSearchCondPtr constants_compared(SQLValueExprPtr left, int32_t right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::make_unique<SQLRSSCIntegerConst>(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
}

// A condition that is the same for every pair is decided once, at the first pair, but each side is read as though
// every pair were tried: an outer join still gives each preserved row, unextended.
TEST(Join, AFixedConditionThatFailsStillReadsEveryPair) {
    // The inner join gives nothing, while the left join gives its three driving rows with a NULL
    // in place of b.
    const std::string none = rows_of({}), unextended = rows_of({{1, N}, {2, N}, {3, N}});
    for (const int32_t type : {kJoinInner, kJoinLeftOuter}) {
        // Tracing must change neither the rows nor the read counts, so the same checks are made
        // with the trace off and on.
        for (const int32_t trace : {0, 4}) {
            auto left = table("a", {1, 2, 3});
            auto right = table("b", {7, 8});
            SQLRSMemoryFetch* driving = left.get();
            SQLRSMemoryFetch* inner = right.get();
            SQLRSJoin join(type, std::move(left), std::move(right),
                           constants_compared(std::make_unique<SQLRSSCIntegerConst>(1), 2));
            prepare_tree(join);
            set_sql_trace(trace);
            // Keeps whatever the trace writes out of the test's own output. The captured text is
            // dropped, because only rows and counters are checked here.
            testing::internal::CaptureStderr();
            // The leaf counters are not reset between runs, so the totals below carry a factor of
            // 2 for the two runs.
            for (int run = 1; run <= 2; ++run) {
                EXPECT_EQ(rows_text(run_tree(join)), type == kJoinInner ? none : unextended) << type << " " << trace;
                join.Break();
            }
            testing::internal::GetCapturedStderr();
            set_sql_trace(0);
            EXPECT_EQ(driving->Executions(), 2) << type << " traced " << trace;
            EXPECT_EQ(inner->Executions(), 2 * 3) << type << " traced " << trace;
            // Two runs, three driving rows, and three fetches for each: 7, 8 and the end. That
            // makes 18, although 1 = 2 could have settled the result after a single pair.
            EXPECT_EQ(inner->Fetches(), 2 * 3 * 3) << type << " traced " << trace;
        }
    }
}

// Whatever a fixed condition decides, a side whose execution or any row fails fails the join, and so does a part of
// the condition that is not fixed and cannot be evaluated for a pair.
TEST(Join, AFailureOfAnyPairReachesTheCallerThoughTheFixedConditionFails) {
    struct Case {
        bool driving;
        int32_t fetch;  // 0: the execution fails
    };
    for (const int32_t type : {kJoinInner, kJoinLeftOuter}) {
        // A fetch number above 0 picks the fetch that fails. Both tables have two rows, so the
        // driving side's third fetch is the one that would otherwise report the end, and an error
        // there must not be taken for the end.
        for (const Case c :
             {Case{true, 0}, Case{true, 1}, Case{true, 3}, Case{false, 0}, Case{false, 1}, Case{false, 2}}) {
            auto left = table("a", {1, 2});
            auto right = table("b", {7, 8});
            // Bound before the tables are moved into the join, so that the failure can be set on
            // whichever side the case names.
            SQLRSMemoryFetch& failing = c.driving ? *left : *right;
            const SQLException failure("HY000", 999, "read failed");
            if (c.fetch == 0) {
                failing.Fail(SQLRSMemoryFetch::Call::kExec, std::make_exception_ptr(failure));
            } else {
                failing.FailFetch(c.fetch, failure);
            }
            SQLRSJoin join(type, std::move(left), std::move(right),
                           constants_compared(std::make_unique<SQLRSSCIntegerConst>(1), 2));
            prepare_tree(join);
            EXPECT_THROW(run_tree(join), SQLException) << type << (c.driving ? " driving " : " inner ") << c.fetch;
        }
        // a.n / b.n = 1 AND 1 = 2, where the pair whose b.n is 0 comes after one whose b.n is not.
        pSQLRSSCValueExprList quotient, one;
        // Column 0 of the joined row divided by column 1. It depends on the pair, so this half of
        // the AND cannot be decided once for the whole join.
        quotient.push_back(
            std::make_unique<SQLRSSCDivide>(std::make_unique<SQLRSSCColumnRef>(0, 0, sql_column("a", QUARL_INTEGER)),
                                            std::make_unique<SQLRSSCColumnRef>(0, 1, sql_column("b", QUARL_INTEGER))));
        one.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
        // With a.n = 1, the first pair computes 1 / 7, which is not 1 and raises nothing. The
        // second computes 1 / 0 and must raise, although 1 = 2 already makes the AND false for
        // every pair.
        SQLRSJoin join(type, table("a", {1}), table("b", {7, 0}),
                       std::make_unique<SQLRSSCAnd>(
                           std::make_unique<SQLRSSCComparison>(std::move(quotient), kCompEqual, std::move(one)),
                           constants_compared(std::make_unique<SQLRSSCIntegerConst>(1), 2)));
        prepare_tree(join);
        EXPECT_THROW(run_tree(join), SQLExDEDivisionByZero) << type;
    }
}

// A fixed condition that cannot be evaluated fails the join at its first pair, as without the early decision, and
// not where there is no pair.
TEST(Join, AFixedConditionThatRaisesRaisesOnlyWhereThereIsAPair) {
    for (const bool pair : {true, false}) {
        // An empty right side leaves the driving row 1 without a pair, so the condition 1 / 0 = 1
        // must never be evaluated.
        auto right = pair ? table("b", {7}) : table("b", {});
        SQLRSJoin join(kJoinInner, table("a", {1}), std::move(right),
                       constants_compared(std::make_unique<SQLRSSCDivide>(std::make_unique<SQLRSSCIntegerConst>(1),
                                                                          std::make_unique<SQLRSSCIntegerConst>(0)),
                                          1));
        prepare_tree(join);
        // The second run follows a Break, also after a run that threw. It has to raise again, so a
        // failed evaluation must not be kept as though it were a decision.
        for (int run = 1; run <= 2; ++run) {
            if (pair) {
                EXPECT_THROW(run_tree(join), SQLExDEDivisionByZero);
            } else {
                EXPECT_EQ(rows_text(run_tree(join)), rows_of({}));
            }
            join.Break();
        }
    }
}

// The spill file of a full join's row buffer goes to the environment's temporary directory.
class FullJoin : public testing::Test {
protected:
    // Counts every entry of the directory, whoever made it. A check for 0 therefore holds only
    // while nothing else leaves files there.
    static size_t TemporaryFiles() {
        const auto entries = std::filesystem::directory_iterator(*al_get_qrv_tmp());
        return static_cast<size_t>(std::distance(begin(entries), end(entries)));
    }

    // The right side holds 0 to rows - 1 and the left side every twentieth of these values.
    // Join(80) has left rows 0, 20, 40 and 60, so 4 pairs match and 76 right rows come out
    // extended: 80 rows in all.
    static std::unique_ptr<SQLRSJoin> Join(int32_t rows) {
        std::vector<SQLRow> left_rows, right_rows;
        for (int32_t i = 0; i < rows; ++i) right_rows.push_back(integers({i}));
        for (int32_t i = 0; i < rows; i += 20) left_rows.push_back(integers({i}));
        return std::make_unique<SQLRSJoin>(kJoinFullOuter, memory_table({sql_column("a", QUARL_INTEGER)}, left_rows),
                                           memory_table({sql_column("b", QUARL_INTEGER)}, right_rows),
                                           equal_columns(0, 1));
    }

    // The test framework builds a new fixture object for each test, so each one gets an
    // environment of its own, which lasts until that test ends.
    Environment environment_;
};

TEST_F(FullJoin, AFailedSpillWriteReachesTheCallerAsQP020AndLeavesNoFile) {
    // A run with no write failure set gives the reference rows. The lambda's scope destroys that
    // join before the loop starts to count writes.
    const std::string expected = [] {
        std::unique_ptr<SQLRSJoin> join = Join(80);
        prepare_tree(*join);
        return rows_text(run_tree(*join));
    }();
    // Fails the first write, then the second and so on, with a new join each time. The loop ends
    // at the first run that completes, which is when the run makes fewer writes than the number
    // set to fail.
    for (int failing = 1;; ++failing) {
        bool failed = false;
        std::unique_ptr<SQLRSJoin> join = Join(80);
        prepare_tree(*join);
        platform::fail_nth_write(failing, ENOSPC);
        try {
            // A run that does not throw must give the full result, so a failed write that is
            // swallowed and costs rows shows up here.
            EXPECT_EQ(rows_text(run_tree(*join)), expected);
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "QP020") << failing;
            failed = true;
        }
        // Turned off before Break and the directory check, so that a failure not yet used up
        // cannot hit a later write.
        platform::fail_nth_write(0, 0);
        join->Break();
        // The join still exists at this point, so the file must be gone by the end of Break and
        // may not wait for the destructor.
        EXPECT_EQ(TemporaryFiles(), 0u) << failing;
        if (!failed) {
            // Ending at 3 or later means that at least two writes took place. Without this check
            // the test would also pass if the buffer never left memory.
            EXPECT_GT(failing, 2) << "the rows went to the file";
            break;
        }
    }
}

TEST_F(FullJoin, ReadsItsRightSideOnceAndOutputsEachUnmatchedRowOnce) {
    std::vector<SQLRow> left_rows, right_rows;
    // More right rows than the buffer keeps in memory, so that the matched marks must survive the spill file.
    for (int32_t i = 0; i < 300; ++i) right_rows.push_back(integers({i}));
    // Left rows 0, 3, ... 297 match 100 of the 300 right rows, and 1000 matches none, so both
    // sides have rows to extend.
    for (int32_t i = 0; i < 300; i += 3) left_rows.push_back(integers({i}));
    left_rows.push_back(integers({1000}));
    auto right = memory_table({sql_column("b", QUARL_INTEGER)}, right_rows);
    SQLRSMemoryFetch* right_leaf = right.get();
    SQLRSJoin join(kJoinFullOuter, memory_table({sql_column("a", QUARL_INTEGER)}, left_rows), std::move(right),
                   equal_columns(0, 1));
    prepare_tree(join);
    // The counter is a total over all buffers, not this join's own, so only its growth during the
    // run says anything.
    const int64_t reads_before = SQLVSBuffer::TotalFileReads();
    std::vector<SQLRow> expected;
    for (int32_t i = 0; i < 300; i += 3) expected.push_back(integers({i, i}));
    expected.push_back(integers({1000, N}));
    // The 200 right rows that are no multiple of 3 follow after the left rows, in the order in
    // which the right side gave them.
    for (int32_t i = 0; i < 300; ++i)
        if (i % 3 != 0) expected.push_back(integers({N, i}));
    EXPECT_EQ(rows_text(run_tree(join)), rows_text(expected));
    // There are 101 left rows but a single execution: the right rows are kept in the buffer and
    // read from there for each left row.
    EXPECT_EQ(right_leaf->Executions(), 1);
    EXPECT_GT(SQLVSBuffer::TotalFileReads(), reads_before);
    join.Break();
    EXPECT_EQ(rows_text(run_tree(join)), rows_text(expected));
}

TEST(Join, AnArrayColumnIsExtendedWithNullElements) {
    SQLValueStore pair;
    // The array value of column m, {1, 2}. Its two elements agree with the size given to the
    // column's descriptor below.
    pair.SetArray(2);
    pair.GetElement(0).SetInteger(1);
    pair.GetElement(1).SetInteger(2);
    auto right =
        memory_table({sql_column("b", QUARL_INTEGER), ColumnDescriptor("m", QUARL_INTEGER, kColumnNullable, 2)},
                     {{sql_integer(1), pair}});
    SQLRSJoin join(kJoinLeftOuter, table("a", {1, 5}), std::move(right), equal_columns(0, 1));
    prepare_tree(join);
    // Fetched by hand instead of through run_tree, because the test looks into the value stores of
    // the current row.
    join.Exec();
    ASSERT_NE(join.Fetch(), 0);
    // Joined column 2 is m: a is 0, b is 1, and m is the right side's second column.
    const SQLValueStore& matched = *join.GetValueStoreAddr(2);
    ASSERT_EQ(matched.GetType(), QUARL_ARRAY);
    EXPECT_EQ(matched.GetElement(1).GetInteger(), 2);
    ASSERT_NE(join.Fetch(), 0);
    const SQLValueStore& extended = *join.GetValueStoreAddr(2);
    ASSERT_EQ(extended.GetType(), QUARL_ARRAY);
    // For the unmatched 5 the value keeps its array shape and is not NULL as a whole; its elements
    // are. A plain column such as b, checked below, is itself NULL.
    EXPECT_FALSE(extended.IsNullValue());
    EXPECT_TRUE(extended.GetElement(0).IsNullValue());
    EXPECT_TRUE(extended.GetElement(1).IsNullValue());
    EXPECT_TRUE(join.GetValueStoreAddr(1)->IsNullValue());
    EXPECT_EQ(join.Fetch(), 0);
    join.Break();
}

TEST(Join, TheNullSupplyingSideBecomesNullable) {
    for (const int32_t type : {kJoinInner, kJoinLeftOuter, kJoinRightOuter, kJoinFullOuter}) {
        auto left = memory_table({ColumnDescriptor("a", QUARL_INTEGER, kColumnNotNullable)}, {});
        auto right = memory_table({ColumnDescriptor("b", QUARL_INTEGER, kColumnNotNullable)}, {});
        SQLRSJoin join(type, std::move(left), std::move(right), equal_columns(0, 1));
        // A side becomes nullable when the join type can replace its row with NULLs: the left side
        // in a right join, the right side in a left join, both in a full join and neither in an
        // inner join.
        const bool left_nullable = type == kJoinRightOuter || type == kJoinFullOuter;
        const bool right_nullable = type == kJoinLeftOuter || type == kJoinFullOuter;
        // Read without prepare_tree, so the descriptors must be right as soon as the join is
        // constructed. The children declare their columns not nullable, so any nullability comes
        // from the join.
        EXPECT_EQ(join.GetColumnDescriptor(0)->IsNullable(), left_nullable) << type;
        EXPECT_EQ(join.GetColumnDescriptor(1)->IsNullable(), right_nullable) << type;
        EXPECT_EQ(join.GetColumnDescriptor(1)->name, "b");
    }
}

// An inner side whose column is looked up by the value of an INTEGER parameter.
struct KeyedSide {
    // The leaf refers to the parameter by address. Parameter and rows are later moved into the
    // join separately, which moves the pointers but not the objects, so the key stays bound to the
    // same parameter.
    KeyedSide(const char* column, std::initializer_list<Int> values)
        : parameter(std::make_unique<SQLParameter>()), rows(table(column, values)), leaf(rows.get()) {
        parameter->SetType(QUARL_INTEGER, 0, 1);
        leaf->SetKey(0, *parameter);
    }

    std::unique_ptr<SQLParameter> parameter;
    std::unique_ptr<SQLRSMemoryFetch> rows;
    // Does not own the leaf. It stays usable after rows has been moved into a join, but only while
    // that join lives.
    SQLRSMemoryFetch* leaf;
};

TEST(Join, TheDrivingRowReachesTheInnerSideThroughItsParameters) {
    KeyedSide right("b", {2, 3, 3, 4});
    SQLRSMemoryFetch* inner = right.leaf;
    // No join condition is given: the pairing comes from the key lookup alone. Driving value 1
    // finds nothing, 3 finds two rows, and NULL finds nothing, not even an error.
    SQLRSJoin join(kJoinLeftOuter, table("a", {1, 3, N}), std::move(right.rows), nullptr);
    // Joined column 0 is a, so the driving row's value is put into the parameter before the inner
    // side is executed for that row.
    join.AddOuterReference(0, std::move(right.parameter));
    prepare_tree(join);
    EXPECT_EQ(rows_text(run_tree(join)), rows_of({{1, N}, {3, 3}, {3, 3}, {N, N}}));
    EXPECT_EQ(inner->Executions(), 3);
    // The NULL driving row is looked up as well, which makes three lookups for three rows.
    EXPECT_EQ(inner->Lookups(), 3);
}

// A right join drives from its right child: joined column L feeds the left child's key, and a break in the middle
// of a driving row ends the inner child's execution too.
TEST(Join, ARightJoinFeedsTheLeftSideFromItsRightRowsAndABreakEndsBothSides) {
    KeyedSide left("a", {2, 3, 3, 4});
    SQLRSMemoryFetch* inner = left.leaf;
    auto right = table("b", {3, 1, N});
    SQLRSMemoryFetch* driving = right.get();
    SQLRSJoin join(kJoinRightOuter, std::move(left.rows), std::move(right), nullptr);
    join.AddOuterReference(1, std::move(left.parameter));
    prepare_tree(join);
    // The order is that of the right side, 3, 1, NULL, since it drives. The key 3 finds two left
    // rows; 1 and NULL are extended on the left.
    const std::string all = rows_of({{3, 3}, {3, 3}, {N, 1}, {N, N}});
    EXPECT_EQ(rows_text(run_tree(join)), all);
    EXPECT_EQ(inner->Lookups(), 3);
    join.Break();

    join.Exec();
    // Takes the first of the two matches for 3, so the Break below comes while the inner execution
    // still has a row to give.
    ASSERT_EQ(join.Fetch(), 1);
    EXPECT_EQ(rows_text({current_row(join)}), rows_of({{3, 3}}));
    join.Break();
    // Equal counts mean that no execution was left open on either side, in the full run or in the
    // one cut short.
    EXPECT_EQ(inner->Executions(), inner->Breaks());
    EXPECT_EQ(driving->Executions(), driving->Breaks());
    // Starts again from the first driving row, so the second match of 3 that was pending at the
    // Break does not leak into this run.
    EXPECT_EQ(rows_text(run_tree(join)), all);
    join.Break();
}

TEST(Join, ADrivingValueOfTheWrongTypeFailsBeforeTheInnerSideRuns) {
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_STRING, 10, 1);
    auto right = table("b", {1});
    SQLRSMemoryFetch* inner = right.get();
    SQLRSJoin join(kJoinInner, table("a", {1}), std::move(right), nullptr);
    join.AddOuterReference(0, std::move(parameter));
    prepare_tree(join);
    // Stays outside the try block: the integer from column a meets the string parameter only when
    // a driving row is fetched, so Exec must succeed.
    join.Exec();
    try {
        join.Fetch();
        ADD_FAILURE() << "no exception";
    } catch (const SQLException& failure) {
        EXPECT_STREQ(failure.GetSQLState(), "QP010");
    }
    EXPECT_EQ(inner->Executions(), 0);
    join.Break();
}

TEST(Join, RowLimitsReachOnlyTheDrivingSideOfAnOuterJoin) {
    auto left = table("a", {1, 2, 3});
    SQLRSMemoryFetch* driving = left.get();
    SQLRSJoin outer(kJoinLeftOuter, std::move(left), table("b", {1}), equal_columns(0, 1));
    prepare_tree(outer);
    outer.SetMaxRows(2);
    // In a left join each driving row gives at least one output row, so two driving rows are
    // enough for two results: {1, 1} and {2, N}.
    EXPECT_EQ(driving->GetMaxRows(), 2);
    EXPECT_EQ(run_tree(outer).size(), 2u);

    auto inner_left = table("a", {1, 2, 3});
    SQLRSMemoryFetch* not_limited = inner_left.get();
    SQLRSJoin inner(kJoinInner, std::move(inner_left), table("b", {1, 2, 3}), equal_columns(0, 1));
    prepare_tree(inner);
    inner.SetMaxRows(1);
    // In an inner join a driving row may match nothing, so passing the limit down could lose
    // results. The child keeps -1 and the join itself stops after one row.
    EXPECT_EQ(not_limited->GetMaxRows(), -1);
    EXPECT_EQ(run_tree(inner).size(), 1u);
}

TEST(Join, SkippingFetchesTheRowsOneByOne) {
    SQLRSJoin join(kJoinInner, table("a", {1, 2, 3}), table("b", {3, 2, 1}), equal_columns(0, 1));
    prepare_tree(join);
    join.Exec();
    EXPECT_EQ(join.SkipRows(2), 2);
    // fetch_rows goes on with the current execution, so only what SkipRows left appears. The order
    // follows the left side, 1, 2, 3, although the right side is stored in reverse.
    EXPECT_EQ(rows_text(fetch_rows(join)), rows_of({{3, 3}}));
    join.Break();
}

TEST(Join, CloneCopiesChildrenAndCondition) {
    SQLRSJoin join(kJoinRightOuter, table("a", {1, 2}), table("b", {2, 5}), equal_columns(0, 1));
    std::unique_ptr<SQLRowSource> copy = join.DoClone(nullptr);
    prepare_tree(*copy);
    // The result depends on everything that was copied: without the condition there would be four
    // pairs, and with another join type 5 would not appear extended on the left.
    EXPECT_EQ(rows_text(run_tree(*copy)), rows_of({{2, 2}, {N, 5}}));
}

TEST(Join, TheDumpNamesTheTypeTheChildrenAndTheCondition) {
    SQLRSJoin join(kJoinLeftOuter, table("a", {1}), table("b", {1}), nullptr);
    set_sql_trace(0x2);
    testing::internal::CaptureStderr();
    join.PrintColumnDescriptors();
    const std::string trace = testing::internal::GetCapturedStderr();
    // Put back to 0 so that the tests that follow run untraced.
    set_sql_trace(0);
    EXPECT_NE(trace.find("SQLRSJoin(\n   JoinType: LEFT OUTER JOIN\n   LeftRS: ["), std::string::npos) << trace;
    EXPECT_NE(trace.find("   Join condition: -- none --\n)\n"), std::string::npos) << trace;
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

/// A leaf that answers a fixed verdict on NULL columns.
class Verdict : public SQLRSMemoryFetch {
public:
    Verdict(int32_t rejects)
        : SQLRSMemoryFetch(std::vector<ColumnDescriptor>{sql_column("c", QUARL_INTEGER)}, std::vector<SQLRow>{}),
          rejects_(rejects) {}
    // Ignores the column and the ranges it is asked about, so the join's answer in the test
    // depends only on the verdicts of its two children.
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return rejects_; }

private:
    int32_t rejects_;
};

TEST(Join, EachTypeRejectsANullifiedRowAsTheSidesThatItCannotExtendDo) {
    struct Row {
        // The verdicts of the left and right child, then the answer expected of the join.
        int32_t type, left, right, rejects;
    };
    // An inner join rejects if either side does. An outer join that preserves one side follows
    // that side alone, since a rejection on the other side only leads to an extended row. A full
    // join needs both sides to reject.
    constexpr Row kTable[] = {
        {kJoinInner, 1, 0, 1},     {kJoinInner, 0, 1, 1},      {kJoinInner, 0, 0, 0},      {kJoinLeftOuter, 0, 1, 0},
        {kJoinLeftOuter, 1, 0, 1}, {kJoinRightOuter, 1, 0, 0}, {kJoinRightOuter, 0, 1, 1}, {kJoinFullOuter, 1, 0, 0},
        {kJoinFullOuter, 0, 1, 0}, {kJoinFullOuter, 1, 1, 1},
    };
    const SQLColumnRanges nulls = {{0, 1}};
    for (const Row& row : kTable) {
        SQLRSJoin join(row.type, std::make_unique<Verdict>(row.left), std::make_unique<Verdict>(row.right), nullptr);
        EXPECT_EQ(join.RejectsAllOnNullifiedCols(0, nulls), row.rejects)
            << sql_join_type_name(row.type) << " " << row.left << row.right;
    }
}

TEST(Join, PullingAFilterOrANullifyOutOfAJoinFailsTheStatement) {
    SQLRSJoin join(kJoinInner, table("a", {1}), table("b", {1}), nullptr);
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    // The whole message is compared, including the class and method name, so a change to its
    // wording has to be made here too.
    EXPECT_EQ(refusal_of([&] { join.PullFilter(condition); }), "Unexpected message SQLRSJoin::PullFilter");
    EXPECT_EQ(refusal_of([&] { join.PullNullify(columns, condition); }), "Unexpected message SQLRSJoin::PullNullify");
}

}  // namespace
}  // namespace tarv::test
