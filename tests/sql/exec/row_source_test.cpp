/*
 * Checks the behaviour that row sources share, on small trees over an in-memory leaf whose rows
 * are the numbers 1, 2, 3 and so on, so that a wrong, lost or repeated row shows in the text
 * compared. A tree is prepared and attached, then executed, then fetched or skipped through; Break
 * or another Exec starts the rows again, and Close detaches the tree. The leaf records what
 * reaches it, such as fetches, session, buffer size and deadline, and can be told to fail.
 * Operator numbers, trace flags and the shared clock belong to the process, so tests that depend
 * on them set them first, and flags and clock are put back afterwards. Later tests cover the
 * visitor's stack and the prepare and hints operators.
 */
#include "sql/exec/row_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/visitor.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"
#include "util/process_state.h"

namespace tarv {
namespace {

using test::fetch_rows;
using test::memory_table;
using test::rows_text;
using test::run_tree;
using test::sql_column;
using test::sql_integer;
using test::SQLRow;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<SQLRow> numbers(int32_t count) {
    std::vector<SQLRow> rows;
    for (int32_t i = 1; i <= count; ++i) rows.push_back({sql_integer(i)});
    return rows;
}

std::unique_ptr<test::SQLRSMemoryFetch> number_table(int32_t count) {
    return memory_table({sql_column("n", QUARL_INTEGER)}, numbers(count));
}

// Both ends are included. With `from` greater than `to` the result is the text of an empty set,
// which the skip cases use for "no rows left".
std::string first_numbers(int32_t from, int32_t to) {
    std::vector<SQLRow> rows;
    for (int32_t i = from; i <= to; ++i) rows.push_back({sql_integer(i)});
    return rows_text(rows);
}

TEST(SQLRowSource, NumbersOperatorsFromOneInTheOrderMade) {
    // The counter runs on through the whole process, so without this the numbers would depend on
    // the tests that ran before.
    forget_process_state();  // as in a process that starts
    const auto first = number_table(0);
    const auto second = number_table(0);
    EXPECT_EQ(first->GetNumber(), 1u);
    EXPECT_EQ(second->GetNumber(), 2u);
}

TEST(SQLRowSource, RowLimitCountsFromEachExecution) {
    auto leaf = number_table(5);
    test::prepare_tree(*leaf);
    leaf->SetMaxRows(3);
    EXPECT_EQ(rows_text(run_tree(*leaf)), first_numbers(1, 3));
    // The limit is checked before the leaf is asked, so the leaf sees three fetches although
    // `run_tree` needs a fourth call to learn of the end.
    EXPECT_EQ(leaf->Fetches(), 3) << "the fourth Fetch answers without asking the leaf";
    leaf->Break();
    // The limit of 3 outlives the Break and the new execution, while the count of rows starts
    // again. A count that ran on would give no rows here.
    EXPECT_EQ(rows_text(run_tree(*leaf)), first_numbers(1, 3));

    // Zero is a real limit that allows no row at all. A negative value is what means "no limit".
    leaf->SetMaxRows(0);
    leaf->Exec();
    const int32_t before = leaf->Fetches();
    EXPECT_EQ(leaf->Fetch(), 0);
    EXPECT_EQ(leaf->Fetches(), before);
}

// Skipped rows belong to the limited set whether the node skips them itself or by fetching: a limit of n and a
// skip of k leave rows k+1 to n, for a leaf that skips natively and for operators that skip by fetching or hand
// the skip down.
TEST(SQLRowSource, SkippedRowsCountTowardsTheRowLimitInEveryShape) {
    // `first` and `last` are the rows still to come after the skip, and `skipped` is what SkipRows
    // answers.
    struct Case {
        int32_t limit, skip, first, last, skipped;
    };
    // In {4, 9, 5, 4, 4} the limit of 4 cuts a skip of 9 short: four rows are skipped, the limit
    // is used up, and the range 5 to 4 is empty. In {-1, 9, 7, 6, 6} there is no limit and the
    // table's six rows are what ends the skip.
    constexpr Case kCases[] = {
        {-1, 2, 3, 6, 2}, {4, 2, 3, 4, 2}, {4, 4, 5, 4, 4}, {4, 9, 5, 4, 4}, {3, 0, 1, 3, 0}, {-1, 9, 7, 6, 6},
    };
    // Each shape takes ownership of the leaf it is given, so the loops below build a new tree for
    // each case. This also keeps the limit of one case from reaching the next.
    const std::function<std::unique_ptr<SQLRowSource>(std::unique_ptr<SQLRowSource>)> kShapes[] = {
        [](std::unique_ptr<SQLRowSource> leaf) { return leaf; },
        [](std::unique_ptr<SQLRowSource> leaf) { return std::make_unique<SQLRSPrepare>(std::move(leaf)); },
        [](std::unique_ptr<SQLRowSource> leaf) { return std::make_unique<SQLRSHints>(std::move(leaf), SQLHints()); },
    };
    for (const auto& shape : kShapes) {
        for (const Case& c : kCases) {
            std::unique_ptr<SQLRowSource> tree = shape(number_table(6));
            test::prepare_tree(*tree);
            // For a negative limit SetMaxRows is not called at all, so these cases test a tree
            // that has never been given a limit.
            if (c.limit >= 0) tree->SetMaxRows(c.limit);
            tree->Exec();
            EXPECT_EQ(tree->SkipRows(c.skip), c.skipped) << c.limit << " " << c.skip;
            EXPECT_EQ(rows_text(fetch_rows(*tree)), first_numbers(c.first, c.last)) << c.limit << " " << c.skip;
        }
    }
}

TEST(SQLRowSource, SkipsNothingForNoRows) {
    forget_process_state();  // the trace names operators by number, from one
    auto leaf = number_table(3);
    test::prepare_tree(*leaf);
    leaf->Exec();
    test::set_sql_trace(4);
    CaptureStderr();
    EXPECT_EQ(leaf->SkipRows(0), 0);
    // A negative count is treated like 0. The fetch at the end starts with row 1, which shows that
    // neither call moved the cursor.
    EXPECT_EQ(leaf->SkipRows(-5), 0);
    const std::string trace = GetCapturedStderr();
    EXPECT_NE(trace.find("[1]Skipped: 0\n"), std::string::npos) << trace;
    test::set_sql_trace(0);
    EXPECT_EQ(rows_text(fetch_rows(*leaf)), first_numbers(1, 3));
}

class SQLRowSourceTimeOut : public testing::Test {
protected:
    void SetUp() override {
        // The clock reads the member through `this`, so TearDown has to remove it before the
        // fixture is destroyed. Tests move time by changing `now`.
        al_set_shared_clock([this] { return std::optional<int64_t>(now); });
    }
    void TearDown() override { al_set_shared_clock(nullptr); }

    // The start lies well above 0, so `now - 1` is still a real deadline; 0 would switch the
    // time-out off.
    int64_t now = 1'000'000;
};

TEST_F(SQLRowSourceTimeOut, PassesOnlyOnceTheDeadlineIsBehind) {
    auto leaf = number_table(5);
    auto tree = std::make_unique<SQLRSHints>(std::move(leaf), SQLHints());
    // `leaf` is empty after the move, so the table is reached through the tree from here on.
    auto& table = static_cast<test::SQLRSMemoryFetch&>(tree->GetChild());
    test::prepare_tree(*tree);
    // The deadline equals the clock, 1,000,000 on both sides, and the first fetch still passes.
    // The step to 1,000,001 below is the smallest one that makes the deadline lie behind.
    tree->SetTimeOut(now);
    EXPECT_EQ(table.LeafTimeOut(), now) << "the walk reaches the leaf";
    EXPECT_EQ(table.GetTimeOut(), now);
    tree->Exec();
    EXPECT_EQ(tree->Fetch(), 1) << "equal times do not time out";

    ++now;
    const int32_t fetches = table.Fetches();
    // The lambdas have different types, so both are wrapped in std::function to stand in one list.
    // Fetch and SkipRows must each check the deadline for themselves.
    for (const auto& call :
         {std::function<void()>([&] { tree->Fetch(); }), std::function<void()>([&] { tree->SkipRows(1); })}) {
        try {
            call();
            ADD_FAILURE() << "no time-out";
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "QP999");
            EXPECT_EQ(error.GetNativeError(), 313);
            EXPECT_EQ(error.GetMessage(), "Query time out error");
        }
    }
    EXPECT_EQ(table.Fetches(), fetches) << "the time-out comes before the child is asked";

    tree->SetTimeOut(0);
    // The time-out did not end the execution: once the deadline is lifted, the same cursor gives
    // its next row without a new Exec.
    EXPECT_EQ(tree->Fetch(), 1);
    EXPECT_EQ(table.LeafTimeOut(), 0);
}

// A fetch that nothing watches still counts its row: a row limit, the call trace or a time-out switched on between
// two fetches of one cursor sees every row fetched before, and switched off again leaves the rows as they come.
TEST_F(SQLRowSourceTimeOut, WatchersSwitchedOnBetweenFetchesSeeTheRowsFetchedUnwatched) {
    forget_process_state();  // the trace names operators by number, from one
    auto leaf = number_table(8);
    auto tree = std::make_unique<SQLRSHints>(std::move(leaf), SQLHints());
    test::prepare_tree(*tree);
    tree->Exec();
    // Answers the value of the row just fetched, so each expectation below shows both that a row
    // came and which one.
    const auto next = [&]() -> std::string {
        if (tree->Fetch() == 0) return "none";
        return std::to_string(tree->GetValueStoreAddr(0)->GetInteger());
    };
    EXPECT_EQ(next(), "1");
    EXPECT_EQ(next(), "2");
    // Two rows were fetched while no limit was set. If they had not been counted, the limit of 3
    // would let rows 3, 4 and 5 through instead of row 3 alone.
    tree->SetMaxRows(3);  // reached exactly by the next row
    EXPECT_EQ(next(), "3");
    EXPECT_EQ(next(), "none");
    tree->SetMaxRows(-1);
    // The fetch that the limit refused took no row from the leaf, so row 4 comes now and not row
    // 5.
    EXPECT_EQ(next(), "4");

    test::set_sql_trace(4);
    CaptureStderr();
    EXPECT_EQ(next(), "5");
    test::set_sql_trace(0);
    EXPECT_EQ(next(), "6");
    const std::string trace = GetCapturedStderr();
    EXPECT_NE(trace.find("[1]SQLRowSource::Fetch()\n"), std::string::npos) << trace;
    // The limit was lifted before the trace was switched on, so its line must not appear.
    EXPECT_EQ(trace.find("Reached MaxRows"), std::string::npos) << trace;

    tree->SetTimeOut(now - 1);
    EXPECT_THROW(next(), SQLException);
    tree->SetTimeOut(0);
    // The fetch that timed out used up no row either: 6 came before it and 7 comes after it.
    EXPECT_EQ(next(), "7");
    // Seven rows have been handed out since Exec, some unwatched, some under a limit and some
    // under the trace. The limit of 7 is thus reached at once, although the table has an eighth
    // row.
    tree->SetMaxRows(7);
    EXPECT_EQ(next(), "none") << "the limit counts every row since the execution";
}

TEST(SQLRowSource, AttachReachesEveryNodeAndAFailureDetachesThemAll) {
    auto tree = std::make_unique<SQLRSPrepare>(std::make_unique<SQLRSHints>(number_table(2), SQLHints()));
    // References to the inner nodes are taken now, because the tree owns them and their states are
    // looked at after each attach.
    auto& hints = static_cast<SQLRSHints&>(tree->GetChild());
    auto& leaf = static_cast<test::SQLRSMemoryFetch&>(hints.GetChild());
    SQLPrepareContext context(0, 1);
    tree->Prepare(context);
    tree->Attach(7);
    for (SQLRowSource* node : {static_cast<SQLRowSource*>(tree.get()), static_cast<SQLRowSource*>(&hints),
                               static_cast<SQLRowSource*>(&leaf)}) {
        EXPECT_EQ(node->GetState(), SQLRowSource::kAttached);
    }
    EXPECT_TRUE(leaf.Attached());
    EXPECT_EQ(leaf.Session(), 7);

    tree->Close();
    EXPECT_FALSE(leaf.Attached());
    // The failure is armed only after a successful attach and a Close, so the tree fails on a
    // second attach, with session 8.
    leaf.FailAttach(SQLException("08S01", 12, "link lost"));
    try {
        tree->Attach(8);
        ADD_FAILURE() << "the attach did not fail";
    } catch (const SQLException& error) {
        EXPECT_EQ(error.GetMessage(), "link lost");
    }
    for (SQLRowSource* node : {static_cast<SQLRowSource*>(tree.get()), static_cast<SQLRowSource*>(&hints),
                               static_cast<SQLRowSource*>(&leaf)}) {
        // The failure arises in the leaf alone, yet no node may stay attached, or the tree would
        // be left half attached and half prepared.
        EXPECT_EQ(node->GetState(), SQLRowSource::kPrepared);
    }
}

TEST(SQLRowSource, BufferSizeReachesTheLeaves) {
    auto tree = std::make_unique<SQLRSHints>(number_table(1), SQLHints());
    // The tree is neither prepared nor attached here: a buffer size is passed down in any case.
    tree->SetBufferSize(40);
    EXPECT_EQ(static_cast<test::SQLRSMemoryFetch&>(tree->GetChild()).BufferSize(), 40);
}

TEST(SQLRowSource, TracesCallsOnlyWithFlagFour) {
    forget_process_state();  // the trace names operators by number, from one
    auto leaf = number_table(1);
    test::prepare_tree(*leaf);
    CaptureStderr();
    run_tree(*leaf);
    // The same run without the flag comes first and must write nothing.
    EXPECT_EQ(GetCapturedStderr(), "");

    test::set_sql_trace(4);
    CaptureStderr();
    run_tree(*leaf);
    const std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    // The text is searched as one piece, so the success of Exec must be followed directly by the
    // Fetch and its row. The number 1 in the tag rests on the reset at the top of the test.
    EXPECT_NE(trace.find("[1]SQLRowSource::Exec()\n[1]SQLRowSource::Exec() succeeded\n[1]SQLRowSource::Fetch()\n"
                         "[1]Row: \n   0:"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("[1]No rows\n"), std::string::npos) << trace;
}

TEST(SQLRowSource, TracesAFailedExecutionWithItsError) {
    forget_process_state();  // the trace names operators by number, from one
    auto leaf = number_table(3);
    test::prepare_tree(*leaf);
    // The first fetch succeeds and the second one fails, so the row count of 1 below can only come
    // from the first.
    leaf->FailFetch(2, SQLException("22012", 306, "Division by zero"));
    leaf->Exec();
    EXPECT_EQ(leaf->Fetch(), 1);
    test::set_sql_trace(4);
    CaptureStderr();
    EXPECT_THROW(leaf->Fetch(), SQLException);
    const std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    EXPECT_NE(trace.find("[1]SQLRowSource::Fetch() failed\n"), std::string::npos) << trace;
    EXPECT_EQ(leaf->GetRowCount(), 1) << "a failed fetch is not counted";
}

/// Counts the row sources it meets and remembers the deepest stack.
class CountingVisitor : public SQLVisitor {
public:
    // This overload is called for each row source, whatever its type, so it is enough for
    // counting.
    void Visit(SQLRowSource&) override { ++rowSources; }
    int32_t rowSources = 0;
};

TEST(SQLVisitor, LeavesTheRootAloneOnTheStack) {
    auto tree = std::make_unique<SQLRSPrepare>(std::make_unique<SQLRSHints>(number_table(2), SQLHints()));
    CountingVisitor visitor;
    tree->Accept(visitor);
    EXPECT_EQ(visitor.rowSources, 3);
    // Three nodes were visited but one entry is left: a parent takes its child's entry off the
    // stack and leaves its own, so the root is what remains.
    EXPECT_EQ(visitor.GetStackCount(), 1);
    EXPECT_EQ(visitor.TopRowSource(), tree.get());
}

// A join removes the entries of its two children and leaves itself; a visitor that declines scalar subqueries still
// walks the subqueries of EXISTS and IN, one level deeper, and the stack is as before each of them.
TEST(SQLVisitor, AJoinLeavesItselfAndOnlyScalarSubqueriesCanBeDeclined) {
    auto join = std::make_unique<SQLRSJoin>(kJoinInner, number_table(1), number_table(1), nullptr);
    CountingVisitor visitor;
    join->Accept(visitor);
    EXPECT_EQ(visitor.rowSources, 3);
    EXPECT_EQ(visitor.GetStackCount(), 1);
    EXPECT_EQ(visitor.TopRowSource(), join.get());

    class Declining : public CountingVisitor {
    public:
        // A non-zero answer declines the scalar subquery, so its leaf is not visited and
        // `rowSources` stays 0 after the first walk.
        int32_t EnterSubquery() override { return 1; }
        // This override does not call the general one, and the count below still reaches 2: a leaf
        // gets its general visit separately from its fetch visit.
        void Visit(SQLRSFetch&) override { depths.push_back(GetDepth()); }
        std::vector<int32_t> depths;
    };
    Declining declining;
    SQLRSSCScalarSubquery scalar(number_table(1));
    scalar.Accept(declining);
    EXPECT_EQ(declining.rowSources, 0);
    SQLRSSCExists exists(number_table(1));
    exists.Accept(declining);
    SQLRSSCInSubquery in(std::make_unique<SQLRSSCIntegerConst>(1), number_table(1));
    in.Accept(declining);
    EXPECT_EQ(declining.rowSources, 2);
    // Both leaves were met at depth 1, inside their subqueries. Stack and depth are 0 again
    // afterwards, because each subquery removes what it added.
    EXPECT_EQ(declining.depths, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(declining.GetStackCount(), 0);
    EXPECT_EQ(declining.GetDepth(), 0);
}

TEST(SQLVisitor, StackGrowsBeyondTenSubqueryLevels) {
    CountingVisitor visitor;
    // The trees are kept until the end because the visitor's stack goes on referring to the roots
    // it has walked.
    std::vector<std::unique_ptr<SQLRowSource>> trees;
    for (int i = 0; i < 25; ++i) {
        trees.push_back(number_table(0));
        // Each walk leaves its root on the stack and nothing takes it off, so 25 walks leave 25
        // entries, well past ten.
        trees.back()->Accept(visitor);
    }
    EXPECT_EQ(visitor.GetStackCount(), 25);
    // In contrast to a plain Accept, the walk of a subquery takes its own entry off again, so the
    // count stays at 25.
    visitor.WalkSubquery(*trees.front());
    EXPECT_EQ(visitor.GetStackCount(), 25);
    EXPECT_EQ(visitor.GetDepth(), 0);
}

TEST(SQLRSPrepare, LeavesTheTreeOverASortThatHoldsItsRowsAndStaysOverAJoin) {
    auto sort = std::make_unique<SQLRSSort>(number_table(3), SQLSortSpecList{{0, -1, 0}}, 1);
    SQLRowSource* kept = sort.get();
    // Optimize takes over the node it is called on and answers the node that now stands in its
    // place, which the caller then owns. This is why the node is released first: here the prepare
    // operator goes away and the sort is handed out.
    std::unique_ptr<SQLRowSource> tree(
        std::make_unique<SQLRSPrepare>(std::move(sort)).release()->Optimize(nullptr, nullptr));
    EXPECT_EQ(tree.get(), kept);
    auto join = std::make_unique<SQLRSJoin>(kJoinInner, number_table(2), number_table(2), nullptr);
    auto prepare = std::make_unique<SQLRSPrepare>(std::move(join));
    SQLRowSource* stays = prepare.get();
    std::unique_ptr<SQLRowSource> answer(prepare.release()->Optimize(nullptr, nullptr));
    // Over a join the answer is the prepare operator itself, so ownership simply comes back to the
    // caller.
    EXPECT_EQ(answer.get(), stays);
}

TEST(SQLRSPrepare, ServesTheChildsRowsFromItsBuffer) {
    auto tree = std::make_unique<SQLRSPrepare>(number_table(5));
    auto& leaf = static_cast<test::SQLRSMemoryFetch&>(tree->GetChild());
    test::prepare_tree(*tree);
    tree->Exec();
    EXPECT_EQ(tree->Fetch(), 1);
    // Six fetches are the five rows and the one that finds the end, all made for the tree's first
    // row.
    EXPECT_EQ(leaf.Fetches(), 6) << "the whole set is read at the first fetch";
    // The skip starts behind the row already fetched: row 1 was read, 2 and 3 are skipped, and 4
    // and 5 remain.
    EXPECT_EQ(tree->SkipRows(2), 2);
    EXPECT_EQ(rows_text(fetch_rows(*tree)), first_numbers(4, 5));

    tree->Break();
    EXPECT_EQ(rows_text(run_tree(*tree)), first_numbers(1, 5));
    // The set has just been read to its end and there is no Break, so Exec itself has to drop the
    // old position and start again at row 1.
    tree->Exec();
    EXPECT_EQ(rows_text(fetch_rows(*tree)), first_numbers(1, 5)) << "an execution without a Break starts afresh";
}

TEST(SQLRSPrepare, AChildWithoutRowsIsReadOnceAndGivesNone) {
    auto tree = std::make_unique<SQLRSPrepare>(number_table(0));
    auto& leaf = static_cast<test::SQLRSMemoryFetch&>(tree->GetChild());
    test::prepare_tree(*tree);
    tree->Exec();
    EXPECT_EQ(tree->Fetch(), 0);
    EXPECT_EQ(tree->Fetch(), 0);
    // Two fetches of the tree cost one of the leaf. An empty buffer must not be mistaken for one
    // that has not been filled yet.
    EXPECT_EQ(leaf.Fetches(), 1) << "the set is complete after the first read";
    tree->Break();
}

TEST(SQLRSPrepare, SkipsInTheChildBeforeTheSetIsRead) {
    auto tree = std::make_unique<SQLRSPrepare>(number_table(3));
    test::prepare_tree(*tree);
    tree->Exec();
    // Nothing has been fetched, so the buffer is still empty and the skip goes to the child. Five
    // rows are asked for, three exist, and the answer is what was really skipped.
    EXPECT_EQ(tree->SkipRows(5), 3);
    EXPECT_EQ(tree->Fetch(), 0);
    tree->Break();
    tree->Exec();
    EXPECT_EQ(tree->SkipRows(1), 1);
    // The set is built from what the child has left after the skip, so it begins with row 2.
    EXPECT_EQ(rows_text(fetch_rows(*tree)), first_numbers(2, 3));
}

TEST(SQLRSPrepare, KeepsRowsBeyondTheMemoryCache) {
    test::Environment environment;
    // With room for 2 rows and a set of 300, nearly all rows must be kept outside the memory
    // cache. The setting is made before the tree, so it is in force whenever the operator reads
    // it.
    test::sql_settings().tarv_sql_cacherows = 2;
    auto tree = std::make_unique<SQLRSPrepare>(number_table(300));
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), first_numbers(1, 300));
    tree->Break();
    // The second run reads the set from its start again, after rows beyond the cache have been
    // used once.
    EXPECT_EQ(rows_text(run_tree(*tree)), first_numbers(1, 300));
}

TEST(SQLRSPrepare, TheOptimiserMessagesNoTreeSendsItFailTheStatementNamingThem) {
    SQLRSPrepare prepare(number_table(1));
    SQLSearchCondPtr condition, rest;
    SQLColumnIdList columns;
    SQLSortSpecList sorts;
    SQLRSGroupColList group_columns;
    SQLRSGroupSpecList group_specs;
    SQLRSSCValueExprRefPtrList projection;
    const SQLDatabaseInstance* instance = nullptr;
    int32_t number = 0;
    // The arguments are empty or null because each message is refused. The name stands beside its
    // call so that the expected text can be built from it below.
    const std::pair<const char*, std::function<void()>> kMessages[] = {
        {"PushFilter", [&] { prepare.PushFilter(nullptr, rest); }},
        {"PullFilter", [&] { prepare.PullFilter(condition); }},
        {"PullNullify", [&] { prepare.PullNullify(columns, condition); }},
        {"PushSort", [&] { prepare.PushSort(sorts, number); }},
        {"PushGroup", [&] { prepare.PushGroup(group_columns, group_specs, number); }},
        {"PushProject", [&] { prepare.PushProject(projection, number); }},
        {"RowSetIsPrepared", [&] { prepare.RowSetIsPrepared(); }},
        {"CombineJoin", [&] { prepare.CombineJoin(instance, number, nullptr, number); }},
    };
    for (const auto& [name, send] : kMessages)
        EXPECT_EQ(test::refusal_of(send), std::string("Unexpected message SQLRSPrepare::") + name);
}

TEST(SQLRSHints, DumpsItsHintsAndItsChild) {
    forget_process_state();  // the trace names operators by number, from one
    SQLHints hints;
    hints.SetOrdered();
    // The table is made first and gets number 1, and the hints node gets 2; the tags in the dump
    // below depend on that.
    auto tree = std::make_unique<SQLRSHints>(number_table(1), hints);
    test::set_sql_trace(1);
    CaptureStderr();
    tree->PrintColumnDescriptors();
    const std::string dump = GetCapturedStderr();
    test::set_sql_trace(0);
    // The dump is compared exactly up to the child and only by its beginning after that, so the
    // test does not depend on how the leaf describes its columns.
    EXPECT_EQ(dump.substr(0, dump.find("Child: ")), "[2]SQLRSHints(\n   Hints: SQLHints(\n      Ordered\n   )\n   ");
    EXPECT_NE(dump.find("Child: [1]SQLRSMemoryFetch("), std::string::npos) << dump;
    EXPECT_EQ(dump.substr(dump.size() - 2), ")\n");
}

/// A leaf that remembers the hints its Optimize and PushHints were given.
class HintsProbe : public test::SQLRSMemoryFetch {
public:
    HintsProbe() : SQLRSMemoryFetch({sql_column("n", QUARL_INTEGER)}, numbers(1)) {}
    SQLRowSource* Optimize(const SQLHints* hints, SQLEnclosingCondList*) override {
        // A null pointer is stored as nullopt, which keeps "no hints given" apart from "hints
        // given but empty". The copy is needed because the record may not outlive the call.
        optimized = hints == nullptr ? std::nullopt : std::optional<SQLHints>(*hints);
        return this;
    }
    // The pointer is read without a check, so PushHints must be given a record.
    void PushHints(const SQLHints* hints) override { pushed = *hints; }

    std::optional<SQLHints> optimized;
    std::optional<SQLHints> pushed;
};

// The child optimises under the node's own hints, or under those from above with the node's order, row mode,
// no-hints flag and string hint laid over them; PushHints always gets the node's own record, and the node leaves
// the tree to its child.
TEST(SQLRSHints, OptimisesTheChildUnderTheMergedHintsAndLeavesItInItsPlace) {
    // `own` and `above` both set the array fetching size and the string but with different values,
    // so the result shows which side wins. Order and row mode are set only in `own`, and the
    // buffer size only in `above`.
    SQLHints own;
    own.SetOrdered();
    own.SetArrayFetchingSize(10);
    own.SetString("own");
    own.SetRowMode(1);
    SQLHints above;
    above.SetArrayFetchingSize(50);
    above.SetBufferSize(7);
    above.SetString("above");
    const SQLHints* const kFromAbove[] = {nullptr, &above};
    for (const SQLHints* from_above : kFromAbove) {
        auto probe = std::make_unique<HintsProbe>();
        HintsProbe* child = probe.get();
        // The node is created with plain `new` because Optimize disposes of it and answers its
        // child. `kept` then takes over the child, which must live on for the checks below.
        SQLRowSource* answer = (new SQLRSHints(std::move(probe), own))->Optimize(from_above, nullptr);
        std::unique_ptr<SQLRowSource> kept(answer);
        EXPECT_EQ(answer, child) << "the node is gone and its child takes its place";
        ASSERT_TRUE(child->optimized.has_value());
        ASSERT_TRUE(child->pushed.has_value());
        const SQLHints& seen = *child->optimized;
        int32_t size = 0, buffer = 0, first = 0;
        const char* text = nullptr;
        EXPECT_EQ(seen.GetArrayFetchingSize(size), 1);
        // With nothing from above the child sees the node's own 10. With `above` it sees 50,
        // because this hint is not among those the node lays over the others.
        EXPECT_EQ(size, from_above == nullptr ? 10 : 50) << "array fetching size comes from above only";
        // A getter answers 0 when its hint is not set. The node has no buffer size of its own, so
        // the child sees one only when it comes from above.
        EXPECT_EQ(seen.GetBufferSize(buffer), from_above == nullptr ? 0 : 1);
        EXPECT_EQ(seen.IsOrdered(), 1);
        EXPECT_EQ(seen.GetRowMode(first), 1);
        EXPECT_NE(first, 0);
        ASSERT_EQ(seen.GetString(text), 1);
        EXPECT_STREQ(text, "own") << "the node's string replaces the one from above";
        const SQLHints& pushed = *child->pushed;
        // The round with `above` is the telling one: the merged record has a buffer size and an
        // array fetching size of 50, while the pushed one must have the node's flags and its 10.
        EXPECT_EQ(pushed.GetFlags(), own.GetFlags()) << "PushHints gets the node's own record, not the merged one";
        EXPECT_EQ(pushed.GetArrayFetchingSize(size), 1);
        EXPECT_EQ(size, 10);
    }
}

TEST(SQLRSHints, RefusesTheMessagesThatOnlyTheOptimisePassMaySendItsChild) {
    SQLRSHints hints(number_table(1), SQLHints());
    SQLSearchCondPtr condition, rest;
    SQLColumnIdList columns;
    SQLSortSpecList sorts;
    SQLRSGroupColList group_columns;
    SQLRSGroupSpecList group_specs;
    SQLRSSCValueExprRefPtrList projection;
    int32_t number = 0;
    const SQLHints none;
    // The list includes OptimizeNode and PushHints: the node sends hints to its child but takes
    // none itself.
    const std::pair<const char*, std::function<void()>> kMessages[] = {
        {"OptimizeNode", [&] { hints.OptimizeNode(); }},
        {"PushHints", [&] { hints.PushHints(&none); }},
        {"PushFilter", [&] { hints.PushFilter(nullptr, rest); }},
        {"PullFilter", [&] { hints.PullFilter(condition); }},
        {"PullNullify", [&] { hints.PullNullify(columns, condition); }},
        {"PushSort", [&] { hints.PushSort(sorts, number); }},
        {"PushGroup", [&] { hints.PushGroup(group_columns, group_specs, number); }},
        {"PushProject", [&] { hints.PushProject(projection, number); }},
    };
    for (const auto& [name, send] : kMessages)
        EXPECT_EQ(test::refusal_of(send), std::string("Unexpected message SQLRSHints::") + name);
}

/// A leaf that answers a row with 2, as a row source may answer any non-zero value.
class WideRowAnswers : public test::SQLRSMemoryFetch {
public:
    WideRowAnswers() : SQLRSMemoryFetch({sql_column("n", QUARL_INTEGER)}, numbers(1)) {}

protected:
    // The real fetch decides between a row and the end; only the value for a row is changed, so
    // the end stays 0.
    int32_t DoFetch() override { return SQLRSMemoryFetch::DoFetch() != 0 ? 2 : 0; }
};

TEST(SQLRSHints, AnswersARowWithOneAndTheEndWithZero) {
    SQLRSHints tree(std::make_unique<WideRowAnswers>(), SQLHints());
    test::prepare_tree(tree);
    tree.Exec();
    // The leaf answers 2 here, so the 1 shows that the answer is brought to 0 or 1 on its way up
    // and not just passed on.
    EXPECT_EQ(tree.Fetch(), 1);
    EXPECT_EQ(tree.Fetch(), 0);
}

TEST(SQLRSHints, CopiesKeepTheHintsAndTheRows) {
    SQLHints hints;
    hints.SetString("FIRST_ROWS");
    SQLRSHints tree(number_table(3), hints);
    // The copy has its own leaf with the same rows: it alone is prepared and run below, while the
    // original tree stays untouched.
    std::unique_ptr<SQLRowSource> copy = tree.DoClone(nullptr);
    const char* text = nullptr;
    // This is an ASSERT because `text` would still be null if no string had been copied, and the
    // comparison after it needs one.
    ASSERT_EQ(static_cast<SQLRSHints&>(*copy).GetHints().GetString(text), 1);
    EXPECT_STREQ(text, "FIRST_ROWS");
    test::prepare_tree(*copy);
    EXPECT_EQ(rows_text(run_tree(*copy)), first_numbers(1, 3));
}

}  // namespace
}  // namespace tarv
