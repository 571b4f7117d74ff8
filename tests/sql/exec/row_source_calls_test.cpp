// The traces of the row-source base, its failures, and the walks that reach the trees of subqueries.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "env/time/clock.h"
#include "ipc/combo.h"
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "util/process_state.h"

namespace tarv {
namespace {

using test::SQLRSMemoryFetch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The rows hold the values 1 to `rows`, so a value read back also tells its position in the set.
// With 0 the loop adds nothing and the result is an empty set that still describes its column.
std::unique_ptr<SQLRSMemoryFetch> one_column(int32_t rows) {
    std::vector<test::SQLRow> values;
    for (int32_t i = 1; i <= rows; ++i) values.push_back({test::sql_integer(i)});
    return test::memory_table({test::sql_column("n", QUARL_INTEGER)}, std::move(values));
}

/// A hints operator over a leaf: the smallest tree with a node that walks a child.
struct SmallTree {
    // The argument `one_column(2)` is evaluated before the SQLRSHints constructor runs, so the
    // leaf takes its operator number first and the root takes the next one. The first test relies
    // on this when it derives the root's tag from the leaf's.
    SmallTree() : root(std::make_unique<SQLRSHints>(one_column(2), SQLHints())) {}

    // The cast is unchecked. It holds because the constructor puts a SQLRSMemoryFetch directly
    // under the hints node.
    SQLRSMemoryFetch& leaf() { return static_cast<SQLRSMemoryFetch&>(root->GetChild()); }
    std::string leaf_tag() { return "[" + std::to_string(leaf().GetNumber()) + "]"; }
    std::string root_tag() { return "[" + std::to_string(root->GetNumber()) + "]"; }

    std::unique_ptr<SQLRSHints> root;
};

/// What `action` writes to the SQL trace with the flags.
template <class Action>
std::string trace_of(int32_t flags, Action action) {
    // The action must not let an exception out: the lines after it end the capture and switch the
    // trace off again, and nothing else here would do so. Callers that expect a failure therefore
    // catch it inside their lambda.
    test::set_sql_trace(flags);
    CaptureStderr();
    action();
    const std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    return trace;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// The message of a failure, or "bad_alloc".
std::string message_of(const std::exception_ptr& failure) {
    // `failure` must not be null, since rethrowing a null exception_ptr is undefined. The
    // bad_alloc handler has to stand before the std::exception one, its base class, or it would
    // never be reached. It answers a fixed word because the text of `what()` is left to the
    // implementation.
    try {
        std::rethrow_exception(failure);
    } catch (const SQLException& error) {
        return error.GetMessage();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(SQLRowSourceCalls, TracesEveryPublicCallWithFlag4AndNothingWithout) {
    for (const int32_t flags : {4, 0}) {
        std::string trace = trace_of(flags, [] {
            SmallTree tree;
            SQLPrepareContext context(0, 1);
            tree.root->Prepare(context);
            tree.root->Attach(7);
            // A limit of 0 lets Fetch answer 0 without asking the leaf. That is why the expected
            // trace has the line about MaxRows directly after the root's Fetch line, with no line
            // of the leaf between them.
            tree.root->SetMaxRows(0);
            tree.root->SetBufferSize(5);
            tree.root->SetTimeOut(0);
            tree.root->Exec();
            EXPECT_EQ(tree.root->Fetch(), 0);
            tree.root->Break();
            tree.root->Close();
        });
        if (flags == 0) {
            EXPECT_EQ(trace, "");
            continue;
        }
        // Numbers are the process's: the leaf was made just before its parent.
        const size_t at = trace.find("]SQLRowSource constructor\n");
        ASSERT_NE(at, std::string::npos) << trace;
        // The digits stand between the opening bracket and the position found: for
        // "[12]SQLRowSource constructor" `at` is 3, and `substr(1, 2)` gives "12". This needs the
        // leaf's constructor line to be the very first text of the trace.
        const uint32_t leaf = static_cast<uint32_t>(std::stoul(trace.substr(1, at - 1)));
        const std::string l = "[" + std::to_string(leaf) + "]";
        const std::string r = "[" + std::to_string(leaf + 1) + "]";
        // Each entry is searched as one unbroken piece of text, so an entry of several lines also
        // fixes their order and that nothing is written between them. Exec, for example, must
        // nest: the leaf's success comes before the root's. The order of the entries among
        // themselves is not checked.
        for (const std::string& line : {
                 l + "SQLRowSource constructor\n" + r + "SQLRowSource constructor\n",
                 r + "SQLRowSource::Prepare()\n" + l + "SQLRowSource::Prepare()\n",
                 r + "SQLRowSource::Attach(SessionId = 7)\n" + r + "SQLRowSource::Attach succeeded\n",
                 r + "SQLRowSource::SetMaxRows(0)\n" + l + "SQLRowSource::SetMaxRows(0)\n",
                 r + "SQLRowSource::SetBufferSize(5)\n",
                 r + "SQLRowSource::SetTimeOut(0)\n",
                 r + "SQLRowSource::Exec()\n" + l + "SQLRowSource::Exec()\n" + l + "SQLRowSource::Exec() succeeded\n" +
                     r + "SQLRowSource::Exec() succeeded\n",
                 r + "SQLRowSource::Fetch()\n" + r + "Reached MaxRows value 0: no row\n",
                 r + "SQLRowSource::Break()\n" + l + "SQLRowSource::Break()\n",
                 r + "SQLRowSource::Close()\n",
                 l + "SQLRowSource destructor\n" + r + "SQLRowSource destructor\n",
             }) {
            EXPECT_TRUE(contains(trace, line)) << line << "\nin\n" << trace;
        }
    }
}

// This case's process plays a driver library until the case ends.
TEST(SQLRowSourceCalls, TagsTraceLinesWithSInsideADriverLibrary) {
    SmallTree tree;
    // This works as a scope guard. The address of the tree only serves as a non-null pointer,
    // without which unique_ptr would not call its deleter, and the deleter ignores it. The process
    // state is thus reset even when the ASSERT below returns early.
    const std::unique_ptr<void, void (*)(void*)> afterwards(&tree, [](void*) { forget_process_state(); });
    IpcDirSetCombo(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ipc_is_combo_driver());
    const std::string trace = trace_of(4, [&] { tree.root->Break(); });
    // The tag is spelled out here because `root_tag()` builds the form without the "s".
    EXPECT_TRUE(contains(trace, "[s" + std::to_string(tree.root->GetNumber()) + "]SQLRowSource::Break()\n")) << trace;
}

TEST(SQLRowSourceCalls, AFailedPrepareOrExecIsTracedAndChangesNothing) {
    SmallTree tree;
    // The failure is used up by one call: the second Prepare further down succeeds on the same
    // tree without anything being reset.
    tree.leaf().Fail(SQLRSMemoryFetch::Call::kPrepare,
                     std::make_exception_ptr(SQLException("HY001", 501, "No more memory")));
    SQLPrepareContext context(0, 1);
    std::string trace = trace_of(4, [&] { EXPECT_THROW(tree.root->Prepare(context), SQLException); });
    // The leaf's line comes first because the exception passes the leaf before it reaches the
    // root.
    EXPECT_TRUE(contains(trace, tree.leaf_tag() + "SQLRowSource::Prepare() failed\n" + tree.root_tag() +
                                    "SQLRowSource::Prepare() failed\n"))
        << trace;
    EXPECT_EQ(tree.root->GetState(), SQLRowSource::kCreated);
    EXPECT_EQ(tree.leaf().GetState(), SQLRowSource::kCreated);

    tree.root->Prepare(context);
    tree.root->Attach(1);
    tree.root->Exec();
    // One row is fetched so that the count stands at 1. A failing Exec that cleared the count
    // before it ran the tree would then show as 0 in the loop below.
    EXPECT_EQ(tree.root->Fetch(), 1);
    tree.root->Break();
    struct Case {
        std::exception_ptr failure;
        std::string line;
    };
    // Only a SQLException has a native error, a text and a state to add to the line. For other
    // exceptions the line ends after "failed".
    const Case kCases[] = {
        {std::make_exception_ptr(SQLException("22012", 306, "Division by zero")),
         "SQLRowSource::Exec() failed 306 'Division by zero' 22012\n"},
        {std::make_exception_ptr(std::runtime_error("broken")), "SQLRowSource::Exec() failed\n"},
    };
    for (const Case& c : kCases) {
        tree.leaf().Fail(SQLRSMemoryFetch::Call::kExec, c.failure);
        trace = trace_of(4, [&] { EXPECT_ANY_THROW(tree.root->Exec()); });
        EXPECT_TRUE(contains(trace, tree.root_tag() + c.line)) << trace;
        // Staying attached is also what allows the next round of the loop to execute the same tree
        // again.
        EXPECT_EQ(tree.root->GetState(), SQLRowSource::kAttached) << c.line;
        EXPECT_EQ(tree.root->GetRowCount(), 1) << "the count of the last execution stays";
    }
}

TEST(SQLRowSourceCalls, AFailedAttachNamesItsFailureAndDetachesTheTree) {
    struct Case {
        std::exception_ptr failure;
        const char* message;
    };
    // `message` is the text in the trace, which is not always the exception's own: a runtime_error
    // that says "broken" is traced as "unknown exception", while the caller still receives the
    // original.
    const Case kCases[] = {
        {std::make_exception_ptr(SQLException("08S01", 12, "link lost")), "link lost"},
        {std::make_exception_ptr(std::bad_alloc()), "out of memory"},
        {std::make_exception_ptr(std::runtime_error("broken")), "unknown exception"},
    };
    for (const Case& c : kCases) {
        SmallTree tree;
        test::prepare_tree(*tree.root);
        // `prepare_tree` leaves the tree attached, so it is closed first. The Attach inside the
        // traced action is then the call that meets the failure.
        tree.root->Close();
        tree.leaf().Fail(SQLRSMemoryFetch::Call::kAttach, c.failure);
        std::exception_ptr caught;
        const std::string trace = trace_of(4, [&] {
            try {
                tree.root->Attach(3);
            } catch (...) {
                caught = std::current_exception();
            }
        });
        // This has to be an ASSERT, because `message_of` below must not be given a null pointer.
        ASSERT_TRUE(caught) << "the attach did not fail";
        EXPECT_EQ(message_of(caught), message_of(c.failure)) << "the same failure goes on";
        EXPECT_TRUE(contains(trace, tree.root_tag() + "SQLRowSource::Attach failed (" + c.message + ")\n")) << trace;
        EXPECT_FALSE(contains(trace, "Attach succeeded")) << trace;
        EXPECT_EQ(tree.root->GetState(), SQLRowSource::kPrepared) << c.message;
        EXPECT_EQ(tree.leaf().GetState(), SQLRowSource::kPrepared) << c.message;
    }
}

TEST(SQLRowSourceCalls, CloseSwallowsAFailedDetach) {
    SmallTree tree;
    test::prepare_tree(*tree.root);
    tree.leaf().Fail(SQLRSMemoryFetch::Call::kDetach, std::make_exception_ptr(SQLException("08S01", 12, "link lost")));
    const std::string trace = trace_of(4, [&] { EXPECT_NO_THROW(tree.root->Close()); });
    EXPECT_TRUE(contains(trace, tree.root_tag() + "SQLRowSource::Close() failed\n")) << trace;
    // The failed detach shows in the trace only. The root still goes back to the prepared state,
    // as after a Close that succeeds.
    EXPECT_EQ(tree.root->GetState(), SQLRowSource::kPrepared);
}

TEST(SQLRowSourceCalls, ATimeOutIsTracedBeforeItIsThrown) {
    int64_t now = 5'000;
    // The clock reads the local `now` by reference, so it must be removed before this function
    // returns.
    al_set_shared_clock([&now] { return std::optional<int64_t>(now); });
    SmallTree tree;
    test::prepare_tree(*tree.root);
    // The deadline is 4,999 and the clock says 5,000, so it has passed already. Exec runs outside
    // the EXPECT_THROW because it does not check the deadline; the Fetch after it does.
    tree.root->SetTimeOut(now - 1);
    tree.root->Exec();
    const std::string trace = trace_of(4, [&] { EXPECT_THROW(tree.root->Fetch(), SQLExQDMError); });
    al_set_shared_clock(nullptr);
    EXPECT_TRUE(contains(trace, tree.root_tag() + "Reached TimeOut value: no row\n")) << trace;
    EXPECT_EQ(tree.leaf().Fetches(), 0);
}

TEST(SQLRowSourceCalls, TheJoinMessagesThatALeafKeepsFromTheBaseAreRefusedWithTheBasesTexts) {
    std::unique_ptr<SQLRSMemoryFetch> leaf = one_column(1);
    SQLRowSource* other = nullptr;
    SQLSearchCondPtr condition;
    int32_t ok = 0;
    EXPECT_EQ(test::refusal_of([&] { leaf->CreateLeftOuterJoin(0, other, condition, ok); }),
              "Unexpected message CreateLeftOuterJoin(SQLRSFetch*)");
    EXPECT_EQ(test::refusal_of([&] { leaf->CreateJoin(0, other, condition, ok); }),
              "Unexpected message CreateJoin(SQLRowSource*)");
    EXPECT_EQ(test::refusal_of([&] { leaf->CreateConstLeftOuterJoin(condition); }),
              "Unexpected message CreateConstLeftOuterJoin()");
    // The two union messages are not refused like the joins above: the answer is null and nothing
    // is thrown.
    EXPECT_EQ(leaf->CombineUnion(nullptr, 0), nullptr);
    EXPECT_EQ(leaf->CombineUnionWith(nullptr, 1), nullptr);
}

TEST(SQLRowSourceCalls, SkippingByFetchingCountsTheFetchThatFoundTheEnd) {
    const ColumnDescriptor n = test::sql_column("n", QUARL_INTEGER);
    pSQLRSSCValueExprList left;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, n));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(0));
    // The condition is n > 0, which all four rows meet, so each fetch of the filter costs exactly
    // one fetch of the leaf.
    SQLRSFilter filter(one_column(4),
                       std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
    auto& leaf = static_cast<SQLRSMemoryFetch&>(filter.GetChild());
    test::prepare_tree(filter);
    filter.Exec();
    // Ten rows are asked for and four exist. The fifth fetch finds the end, which adds to the row
    // count but not to the number of skipped rows.
    EXPECT_EQ(filter.SkipRows(10), 4);
    EXPECT_EQ(filter.GetRowCount(), 5) << "four rows and the end";
    EXPECT_EQ(leaf.Fetches(), 5);
}

TEST(SQLRSPrepare, AFailureWhileReadingTheSetKeepsTheRowsReadSoFar) {
    SQLRSPrepare empty(one_column(0));
    test::prepare_tree(empty);
    empty.Exec();
    EXPECT_EQ(empty.Fetch(), 0);

    SQLRSPrepare tree(one_column(3));
    auto& leaf = static_cast<SQLRSMemoryFetch&>(tree.GetChild());
    test::prepare_tree(tree);
    // The leaf hands out row 1 and fails on its second fetch, while the tree's first Fetch is
    // still reading the set. Row 1 must stay in the buffer and the failed fetch must not use up
    // row 2; otherwise the list below would lack one of them.
    leaf.FailFetch(2, SQLException("08S01", 12, "link lost"));
    tree.Exec();
    EXPECT_THROW(tree.Fetch(), SQLException);
    EXPECT_EQ(test::rows_text(test::fetch_rows(tree)),
              test::rows_text({{test::sql_integer(1)}, {test::sql_integer(2)}, {test::sql_integer(3)}}))
        << "the next fetch reads on where the failure stopped";
}

/// SELECT n, (SELECT n FROM c) FROM a WHERE EXISTS (SELECT * FROM b): three leaves, two of them in subqueries.
struct TreeWithSubqueries {
    TreeWithSubqueries() {
        const ColumnDescriptor n = test::sql_column("n", QUARL_INTEGER);
        auto in_exists = one_column(1);
        auto in_scalar = one_column(1);
        // The plain pointers are taken before the leaves are moved into the tree, since the
        // unique_ptrs are empty afterwards.
        b = in_exists.get();
        c = in_scalar.get();
        auto from = one_column(2);
        a = from.get();
        auto filter =
            std::make_unique<SQLRSFilter>(std::move(from), std::make_unique<SQLRSSCExists>(std::move(in_exists)));
        // This column is read from the row of `c`, while the one in the outer list is read from
        // the row of `a`, although both are built with the same arguments.
        SQLRSSCValueExprRefPtrList inner = {std::make_shared<SQLRSSCColumnRef>(0, 0, n)};
        SQLRSSCValueExprRefPtrList list = {std::make_shared<SQLRSSCColumnRef>(0, 0, n),
                                           std::make_shared<SQLRSSCScalarSubquery>(std::make_unique<SQLRSProject>(
                                               std::move(in_scalar), std::move(inner), 0))};
        root = std::make_unique<SQLRSProject>(std::move(filter), std::move(list), 0);
    }

    std::unique_ptr<SQLRSProject> root;
    // The three leaves belong to the tree under `root`; these pointers are valid only as long as
    // it lives.
    SQLRSMemoryFetch* a;
    SQLRSMemoryFetch* b;
    SQLRSMemoryFetch* c;
};

TEST(SQLRowSourceCalls, SessionBufferSizeAndDeadlineReachTheLeavesOfSubqueries) {
    TreeWithSubqueries tree;
    SQLPrepareContext context(0, 1);
    tree.root->Prepare(context);
    tree.root->Attach(3);
    tree.root->SetBufferSize(9);
    tree.root->SetTimeOut(77);
    for (SQLRSMemoryFetch* leaf : {tree.a, tree.b, tree.c}) {
        EXPECT_EQ(leaf->GetState(), SQLRowSource::kAttached);
        EXPECT_TRUE(leaf->Attached());
        EXPECT_EQ(leaf->Session(), 3);
        EXPECT_EQ(leaf->BufferSize(), 9);
        EXPECT_EQ(leaf->LeafTimeOut(), 77);
        EXPECT_EQ(leaf->GetTimeOut(), 77);
    }
    // The deadline of 77 was set only to see it arrive at the leaves. It is lifted before the tree
    // runs, so that no fetch is measured against it.
    tree.root->SetTimeOut(0);
    // EXISTS holds for both rows of `a` because `b` has a row, and the scalar subquery gives the
    // single 1 of `c` each time.
    EXPECT_EQ(test::rows_text(test::run_tree(*tree.root)), "1|1\n2|1\n");
    tree.root->Close();
    for (SQLRSMemoryFetch* leaf : {tree.a, tree.b, tree.c}) {
        EXPECT_FALSE(leaf->Attached());
        EXPECT_EQ(leaf->GetState(), SQLRowSource::kPrepared);
        EXPECT_EQ(leaf->LeafTimeOut(), 0);
    }
}

TEST(SQLRowSourceCalls, AFetchAtTheRootTakesTheSessionTheBufferSizeAndTheDeadlineOnBothItsVisits) {
    // The leaf is itself the root here, so no parent can pass anything down. Both visits have to
    // act on the same node, and each leaves its mark in a different getter.
    auto leaf = one_column(2);
    test::prepare_tree(*leaf);
    leaf->Close();
    leaf->Attach(5);
    EXPECT_EQ(leaf->GetState(), SQLRowSource::kAttached) << "the general visit";
    EXPECT_TRUE(leaf->Attached()) << "the fetch visit";
    EXPECT_EQ(leaf->Session(), 5);
    leaf->SetTimeOut(40);
    EXPECT_EQ(leaf->GetTimeOut(), 40) << "the general visit";
    EXPECT_EQ(leaf->LeafTimeOut(), 40) << "the fetch visit";
    leaf->SetBufferSize(7);
    EXPECT_EQ(leaf->BufferSize(), 7);
}

TEST(SQLRowSourceCalls, AnAttachThatFailsInsideASubqueryDetachesEveryLeaf) {
    TreeWithSubqueries tree;
    SQLPrepareContext context(0, 1);
    tree.root->Prepare(context);
    tree.b->FailAttach(SQLException("08S01", 12, "link lost"));
    EXPECT_THROW(tree.root->Attach(3), SQLException);
    for (SQLRSMemoryFetch* leaf : {tree.a, tree.b, tree.c}) {
        EXPECT_FALSE(leaf->Attached());
        EXPECT_EQ(leaf->GetState(), SQLRowSource::kPrepared);
    }
    EXPECT_EQ(tree.root->GetState(), SQLRowSource::kPrepared);
    // `Session()` keeps its number after the detach, so it tells how far the walk came: `a` under
    // the filter was reached, then `b` in the filter's condition failed, and `c` in the projection
    // list was not visited.
    EXPECT_EQ(tree.a->Session(), 3) << "the leaf before the failing one was attached first";
    EXPECT_EQ(tree.c->Session(), 0) << "the walk ended at the failure";
}

}  // namespace
}  // namespace tarv
