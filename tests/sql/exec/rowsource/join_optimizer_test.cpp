/*
 * Checks what a join does with filters, sorts and projections pushed at it, and when it merges
 * with its inputs into one database query. The first tests build small trees over in-memory
 * leaves, optimise them or call a push method directly, and compare the node types, the recorded
 * requests and, where a tree is run, its rows with those of an unoptimised tree or a literal list.
 * The leaves override a push or pull method and record or hand over what passes through. The later
 * tests call CombineJoin and check the returned node, its out-parameters and the trace on stderr.
 * The trace level is global state, so each user sets it before capturing and puts it back to 0.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/nullify.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
// The absent value, so that a row can be written as {1, N}; integers() turns it into an SQL NULL.
constexpr Int N = std::nullopt;

// A missing value still gets the integer type, so a NULL has the same column type as the numbers
// beside it.
SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

/// A leaf whose database sorts: it takes every pushed sort and delivers its rows already in that order.
class SortingLeaf : public SQLRSMemoryFetch {
public:
    // The leaf declares one integer column, so each row passed in has to hold exactly one value.
    SortingLeaf(const char* column, std::vector<SQLRow> rows)
        : SQLRSMemoryFetch({sql_column(column, QUARL_INTEGER)}, std::move(rows)) {}

    // Answers 1 for a sort that was taken. The explicit clear makes the caller's list empty for
    // certain, since a moved-from container may still hold elements. The rows are not reordered
    // here, so a test that runs the tree must list them in the order that it will ask for.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t&) override {
        taken = std::move(specifications);
        specifications.clear();
        return 1;
    }

    // Stays empty until a sort arrives, which lets a test prove that none reached the leaf.
    SQLSortSpecList taken;
};

// Each value becomes a row of its own: {5, 7, N} gives three rows of one column.
std::unique_ptr<SortingLeaf> table(const char* column, std::initializer_list<Int> values) {
    std::vector<SQLRow> rows;
    for (Int v : values) rows.push_back(integers({v}));
    return std::make_unique<SortingLeaf>(column, std::move(rows));
}

// Every reference carries the same name, so only the number tells columns apart. Above a join the
// numbers run through the left input's columns first: with one column on each side, 0 is the left
// one and 1 the right one.
SQLValueExprPtr column(int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(0, number, sql_column("c", QUARL_INTEGER));
}

// The comparison node takes a list of expressions on each side; here both lists hold exactly one.
SQLSearchCondPtr compare(SQLValueExprPtr left, int32_t oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}

// Over the joins of one column on each side, 0 tests the left column and 1 the right column.
SQLSearchCondPtr equals_five(int32_t number) {
    return compare(column(number), kCompEqual, std::make_unique<SQLRSSCIntegerConst>(5));
}

/// l(a) LEFT JOIN r(x) ON a = x, under a filter.
std::unique_ptr<SQLRowSource> filtered_left_join(SQLSearchCondPtr filter) {
    // Unfiltered, this join gives (1, NULL), (5, 5) and (7, 7). The NULL in x equals nothing, so
    // that right row never shows up. The filter then decides whether the row (1, NULL) survives,
    // which is what the tests depend on.
    auto join = std::make_unique<SQLRSJoin>(kJoinLeftOuter, table("a", {1, 5, 7}), table("x", {5, 7, N}),
                                            compare(column(0), kCompEqual, column(1)));
    return std::make_unique<SQLRSFilter>(std::move(join), std::move(filter));
}

/// The optimised tree, as the statement layer leaves it.
std::unique_ptr<SQLRowSource> optimised(std::unique_ptr<SQLRowSource> tree) {
    // Optimize may answer with a different root, as when a filter disappears and the join below it
    // becomes the top. Ownership is therefore given up before the call, and only the returned node
    // is owned afterwards.
    SQLRowSource* root = tree.release()->Optimize(nullptr, nullptr);
    root->OptimizeNode();
    return std::unique_ptr<SQLRowSource>(root);
}

// The description goes to stderr and depends on the trace level, so the level is raised before the
// capture starts and reset once the text is fetched. Otherwise later runs in the same process
// would trace as well.
std::string dump(SQLRowSource& tree) {
    set_sql_trace(0x102);
    testing::internal::CaptureStderr();
    tree.PrintColumnDescriptors();
    std::string text = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return text;
}

// Prepares the tree and then runs it, in that order. Results are compared as text, which makes a
// failed expectation readable.
std::string rows(SQLRowSource& tree) {
    prepare_tree(tree);
    return rows_text(run_tree(tree));
}

// The join type is read from the dumped text, and the rows are compared as well, so a conversion
// that changed the result would fail even if the type looked right.
TEST(JoinOptimizer, ALeftJoinBecomesInnerOnlyUnderAFilterThatRejectsItsNullRows) {
    struct Case {
        const char* what;
        // A factory, not a condition: a condition has a single owner and is consumed by the tree
        // that receives it, while each case needs one for the plain tree and another for the
        // optimised tree.
        std::function<SQLSearchCondPtr()> filter;
        const char* type;
    };
    // x = 5 can't be true for a NULL x, so the padded row (1, NULL) is dropped anyway and an inner
    // join gives the same rows. x IS NULL keeps exactly that row, which an inner join would lose.
    // a = 5 says nothing about x, so the outer join has to stay.
    const Case cases[] = {
        {"r.x = 5", [] { return equals_five(1); }, "INNER JOIN"},
        {"r.x IS NULL", [] { return SQLSearchCondPtr(std::make_unique<SQLRSSCIsNull>(column(1))); }, "LEFT OUTER JOIN"},
        {"l.a = 5", [] { return equals_five(0); }, "LEFT OUTER JOIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference result comes from a tree that is never optimised. A second tree is built
        // for the optimiser because it consumes what it is given.
        const std::unique_ptr<SQLRowSource> plain = filtered_left_join(c.filter());
        const std::string expected = rows(*plain);
        const std::unique_ptr<SQLRowSource> tree = optimised(filtered_left_join(c.filter()));
        const std::string text = dump(*tree);
        EXPECT_NE(text.find(std::string("JoinType: ") + c.type), std::string::npos) << text;
        EXPECT_EQ(rows(*tree), expected);
    }
}

TEST(JoinOptimizer, TheJoinConditionAndAFilterOnTheInnerSideMoveBelowTheJoin) {
    const std::unique_ptr<SQLRowSource> plain = filtered_left_join(equals_five(1));
    const std::string expected = rows(*plain);
    // Pins the result to a literal, so the comparison at the end can't succeed through two trees
    // that are wrong in the same way.
    EXPECT_EQ(expected, rows_text({integers({5, 5})}));
    const std::unique_ptr<SQLRowSource> tree = optimised(filtered_left_join(equals_five(1)));
    ASSERT_EQ(tree->GetRSType(), kRSJoin) << "the filter above the join is gone";
    auto& join = static_cast<SQLRSJoin&>(*tree);
    // For each left row, a is handed to the right input as a parameter, so a = x is decided there
    // together with x = 5. Nothing is left for the join itself to test.
    EXPECT_EQ(join.Condition(), nullptr) << "the condition reads the driving row through a parameter";
    EXPECT_EQ(join.Right().GetRSType(), kRSFilter);
    EXPECT_EQ(rows(*tree), expected);
}

/// A leaf whose database takes every pushed condition.
class FilteringLeaf : public SortingLeaf {
public:
    using SortingLeaf::SortingLeaf;

    // An empty rest tells the caller that no condition remains to be checked above, and returning
    // the leaf itself means that no node was put on top.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override {
        rest.reset();
        taken = std::move(condition);
        return this;
    }

    // Hides the sort list of the same name in the base class. The inherited PushSort still writes
    // to the base member, so the two records don't mix.
    SQLSearchCondPtr taken;
};

// What is the same for every pair goes with the rest of the condition into the inner input, whose database can then
// decide it before it reads a row; the rows stay those of the join that keeps its condition.
TEST(JoinOptimizer, AConditionOfConstantsGoesIntoTheInnerInputToo) {
    // 1 = 2 is false for every pair of rows and reads no column.
    const auto never = [] {
        return compare(std::make_unique<SQLRSSCIntegerConst>(1), kCompEqual, std::make_unique<SQLRSSCIntegerConst>(2));
    };
    // The two types give different rows for a condition that never holds: the inner join returns
    // nothing, the left join returns (1, NULL) and (5, NULL). Moving the constant part to the
    // wrong side, or above the join, would lose the left join's rows.
    for (int32_t type : {kJoinInner, kJoinLeftOuter}) {
        SCOPED_TRACE(type);
        const auto join = [&](std::unique_ptr<SQLRowSource> inner) {
            return std::make_unique<SQLRSJoin>(
                type, table("a", {1, 5}), std::move(inner),
                SQLSearchCondPtr(std::make_unique<SQLRSSCAnd>(compare(column(0), kCompEqual, column(1)), never())));
        };
        // This tree runs with its condition still in the join and gives the rows that the
        // optimised one must match.
        const std::string expected = rows(*join(table("x", {5, 7})));
        const std::unique_ptr<SQLRowSource> tree = optimised(join(table("x", {5, 7})));
        ASSERT_EQ(tree->GetRSType(), kRSJoin);
        EXPECT_EQ(static_cast<SQLRSJoin&>(*tree).Condition(), nullptr);
        EXPECT_EQ(rows(*tree), expected);

        // The same join is built over a leaf that records its condition. The reference stays
        // usable after the move because the leaf lives on inside the optimised tree, which is
        // owned until the end of the loop body.
        auto leaf = std::make_unique<FilteringLeaf>("x", std::vector<SQLRow>{integers({5})});
        FilteringLeaf& inner = *leaf;
        const std::unique_ptr<SQLRowSource> pushed = optimised(join(std::move(leaf)));
        ASSERT_NE(inner.taken, nullptr);
        pSQLRSSCSearchCondList conjuncts;
        // The leaf received a single condition. Splitting it at its ANDs shows that a = x and 1 =
        // 2 arrived together.
        SQLRSSCSearchCond::AddToConjunctList(std::move(inner.taken), conjuncts);
        EXPECT_EQ(conjuncts.size(), 2U) << "the comparison of the columns and the constants";
    }
}

// A full join also emits right rows without a partner, which have no left value. An order
// delivered by the left input can't place them, so the sort has to run on the joined rows. The
// left join is the counterpart where pushing works.
TEST(JoinOptimizer, NoSortSitsUnderAFullJoin) {
    for (const int32_t type : {kJoinFullOuter, kJoinLeftOuter}) {
        SCOPED_TRACE(type);
        // The values are ascending, as the leaf reports a pushed sort as done without sorting.
        auto left = table("a", {1, 3, 5});
        SortingLeaf& leaf = *left;
        auto join = std::make_unique<SQLRSJoin>(type, std::move(left), table("x", {3, 4}),
                                                compare(column(0), kCompEqual, column(1)));
        const std::unique_ptr<SQLRowSource> tree =
            optimised(std::make_unique<SQLRSSort>(std::move(join), SQLSortSpecList{{0, -1, 0}}, 1));
        if (type == kJoinFullOuter) {
            EXPECT_EQ(tree->GetRSType(), kRSSort) << "the sort stays above";
            EXPECT_TRUE(leaf.taken.empty());
            // 3 is the only match. 1 and 5 are padded on the right, and 4 is padded on the left,
            // so its NULL sort key puts it after 5.
            EXPECT_EQ(rows(*tree), rows_text({integers({1, N}), integers({3, 3}), integers({5, N}), integers({N, 4})}))
                << "the unmatched right row sorts with the others, its NULL last";
        } else {
            // A left join follows the order of its left rows, so the sort node can go once the
            // left leaf has taken the key.
            EXPECT_EQ(tree->GetRSType(), kRSJoin) << "the driving side sorts";
            EXPECT_EQ(leaf.taken.size(), 1u);
        }
    }
}

TEST(JoinOptimizer, ASortOnTheInnerSideStaysAboveTheJoin) {
    auto join = std::make_unique<SQLRSJoin>(kJoinInner, table("a", {1}), table("x", {1}), nullptr);
    // Output column 1 is the right input's only column. The left input drives an inner join, so an
    // order within the right input would hold for one left row at a time and not for the whole
    // result.
    SQLSortSpecList keys{{1, -1, 1}};
    int32_t nulls = 4;
    // A refusal answers 0 and must leave the list alone, because the caller still needs the keys
    // for the sort that stays above.
    EXPECT_EQ(join->PushSort(keys, nulls), 0);
    EXPECT_EQ(keys.size(), 1u) << "the caller keeps its list";
}

TEST(JoinOptimizer, AnInnerJoinSendsEachConjunctOfAFilterToTheInputItCanRunIn) {
    const auto join_of = [] {
        return std::make_unique<SQLRSJoin>(kJoinInner, table("a", {1, 5, 7}), table("x", {5, 7, 9}), nullptr);
    };
    // Three conjuncts: a = x and x <= a read both sides, and 1 = 1 reads none. It is a factory
    // because the reference tree and the join under test each consume one.
    const auto filter = [] {
        pSQLRSSCSearchCondList conjuncts;
        conjuncts.push_back(compare(column(0), kCompEqual, column(1)));
        conjuncts.push_back(compare(column(1), kCompLessThanOrEqual, column(0)));
        conjuncts.push_back(
            compare(std::make_unique<SQLRSSCIntegerConst>(1), kCompEqual, std::make_unique<SQLRSSCIntegerConst>(1)));
        return SQLSearchCondPtr(std::make_unique<SQLRSSCAnd>(std::move(conjuncts)));
    };
    const std::unique_ptr<SQLRowSource> plain = std::make_unique<SQLRSFilter>(join_of(), filter());
    const std::string expected = rows(*plain);
    // Of the nine pairs only (5, 5) and (7, 7) satisfy a = x, and the other two conjuncts hold for
    // both.
    EXPECT_EQ(expected, rows_text({integers({5, 5}), integers({7, 7})}));

    auto join = join_of();
    SQLSearchCondPtr rest;
    // Calls the join directly instead of going through the optimiser, so that the returned node
    // and the remaining condition can both be inspected.
    EXPECT_EQ(join->PushFilter(filter(), rest), join.get());
    EXPECT_EQ(rest, nullptr) << "an inner join takes every conjunct";
    EXPECT_EQ(join->Left().GetRSType(), kRSFilter) << "the conjunct without columns goes to the left input";
    EXPECT_EQ(join->Right().GetRSType(), kRSFilter) << "the conjuncts over both sides read a through a parameter";
    // The right input now depends on the current left row, and the join has to know that in order
    // to supply the value again for each one.
    EXPECT_TRUE(join->HasOuterReferences());
    SQLGetParametersVisitor parameters;
    join->Right().Accept(parameters);
    ASSERT_EQ(parameters.GetParameters().size(), 2u);
    // Both conjuncts read a, and they point to one parameter object, so setting it once per left
    // row serves both.
    EXPECT_EQ(parameters.GetParameters()[0], parameters.GetParameters()[1]) << "the two conjuncts on a share one";
    EXPECT_EQ(rows(*join), expected);
}

/// The columns that each entry of a rewritten projection names; -1 for an entry that is no column reference.
std::vector<int32_t> named(const SQLRSSCValueExprRefPtrList& projection) {
    std::vector<int32_t> columns;
    for (const SQLRSSCValueExprRefPtr& entry : projection)
        columns.push_back(entry->IsColumnRef() ? static_cast<const SQLRSSCColumnRef&>(*entry).GetColumnId() : -1);
    return columns;
}

// Projection entries are shared pointers, unlike the operands inside the expression, which the
// addition owns alone.
SQLRSSCValueExprRefPtr plus_one(int32_t number) {
    return std::make_shared<SQLRSSCAdd>(column(number), std::make_unique<SQLRSSCIntegerConst>(1));
}

/// A leaf of two columns that records the projection that it is asked for and keeps all its columns.
class AskedLeaf : public SQLRSMemoryFetch {
public:
    // Two columns in each leaf make the joined output 0 and 1 from the left, 2 and 3 from the
    // right. There are no rows, as only the requests matter.
    AskedLeaf() : SQLRSMemoryFetch({sql_column("p", QUARL_INTEGER), sql_column("q", QUARL_INTEGER)}, {}) {}

    // Records the list before calling the base, which gets it by reference and may rewrite it.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override {
        asked = named(projection);
        return SQLRSMemoryFetch::PushProject(projection, distinct);
    }

    // Column numbers in the leaf's own numbering, with -1 where an expression was handed down.
    std::vector<int32_t> asked;
};

// Each case projects a single item. An input from which nothing is read is still asked for its
// column 0, which is why {0} appears for sides that the item doesn't touch.
TEST(JoinOptimizer, AProjectionReachesTheInputsWhoseColumnsItReads) {
    struct Case {
        const char* what;
        int32_t type;
        SQLRSSCValueExprRefPtr item;
        std::vector<int32_t> left, right;  // what each input is asked for
    };
    // l(a, b) joined with r(x, y).
    const Case cases[] = {
        {"a right column only", kJoinInner, column(3), {0}, {1}},
        {"an expression of the inner side of an inner join", kJoinInner, plus_one(2), {0}, {-1}},
        {"an expression of the NULL side of a left join stays above", kJoinLeftOuter, plus_one(2), {0}, {0}},
        {"an expression of both sides", kJoinInner, std::make_shared<SQLRSSCAdd>(column(1), column(2)), {1}, {0}},
        {"a constant of a full join goes to neither input",
         kJoinFullOuter,
         std::make_shared<SQLRSSCIntegerConst>(1),
         {0},
         {0}},
        {"a constant of a right join goes to the right input",
         kJoinRightOuter,
         std::make_shared<SQLRSSCIntegerConst>(1),
         {0},
         {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto left = std::make_unique<AskedLeaf>();
        auto right = std::make_unique<AskedLeaf>();
        AskedLeaf& l = *left;
        AskedLeaf& r = *right;
        SQLRSJoin join(c.type, std::move(left), std::move(right), nullptr);
        SQLRSSCValueExprRefPtrList projection{c.item};
        int32_t distinct = 1;
        EXPECT_EQ(join.PushProject(projection, distinct), &join);
        // The flag goes in as 1 and has to come back as 0.
        EXPECT_EQ(distinct, 0);
        EXPECT_EQ(l.asked, c.left);
        EXPECT_EQ(r.asked, c.right);
        // The list is rewritten in place to describe what the join now delivers. The leaves kept
        // all their columns, so it names all four, and the caller still has to pick out or
        // calculate the item above.
        EXPECT_EQ(named(projection), (std::vector<int32_t>{0, 1, 2, 3})) << "the inputs keep their columns";
    }
}

/// A leaf of two columns that takes a projection over as it comes: its columns are then the list's.
class ProjectingLeaf : public SQLRSMemoryFetch {
public:
    ProjectingLeaf() : SQLRSMemoryFetch({sql_column("p", QUARL_INTEGER), sql_column("q", QUARL_INTEGER)}, {}) {}

    // Leaves the list as it came, so the leaf's output becomes exactly the requested entries, in
    // their order.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t&) override {
        asked = named(projection);
        return this;
    }

    std::vector<int32_t> asked;
};

TEST(JoinOptimizer, AProjectionKeepsWhatTheConditionReadsAndTheConditionReadsItsNewPositions) {
    // l(p, q) JOIN r(p, q) ON l.q = r.q, asked for l.p alone.
    auto left = std::make_unique<ProjectingLeaf>();
    auto right = std::make_unique<ProjectingLeaf>();
    ProjectingLeaf& l = *left;
    ProjectingLeaf& r = *right;
    // The condition reads joined columns 1 and 3, of which the projection below asks for neither.
    SQLRSJoin join(kJoinInner, std::move(left), std::move(right), compare(column(1), kCompEqual, column(3)));
    SQLRSSCValueExprRefPtrList projection{column(0)};
    int32_t distinct = 1;
    join.PushProject(projection, distinct);
    // The left input must deliver p for the projection and q for the condition. The right one
    // delivers only q, its column 3 - 2 = 1.
    EXPECT_EQ(l.asked, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(r.asked, (std::vector<int32_t>{1}));
    // The entries still carry the old joined numbers, while their places in the list are the new
    // ones: old column 3 now stands at position 2.
    EXPECT_EQ(named(projection), (std::vector<int32_t>{0, 1, 3}));
    pSQLRSSCColumnRefList read;
    // The condition has to follow that move. Left q keeps position 1, but right q went from 3 to
    // 2; with the old number it would read past the three remaining columns.
    join.Condition()->GetColumnRefs(0, 1, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->GetColumnId(), 1);
    EXPECT_EQ(read[1]->GetColumnId(), 2) << "r.q is the joined output 2 now";
}

TEST(JoinOptimizer, ARightJoinHandsASortOnItsRightColumnsToTheRightInputInItsNumbering) {
    auto right = table("x", {3, 1});
    SortingLeaf& leaf = *right;
    SQLRSJoin join(kJoinRightOuter, table("a", {1}), std::move(right), nullptr);
    // Joined column 1 minus the left input's one column is column 0 of the right input, which is
    // the number that the leaf must see.
    SQLSortSpecList keys{{1, -1, 1}};
    int32_t nulls = 4;
    EXPECT_EQ(join.PushSort(keys, nulls), 1);
    EXPECT_TRUE(keys.empty()) << "the list went with the sort";
    ASSERT_EQ(leaf.taken.size(), 1u);
    EXPECT_EQ(leaf.taken[0].column, 0);
    EXPECT_EQ(leaf.taken[0].order, 1);
    // Column 0 belongs to the left input, whose rows may be padded with NULLs here, so the request
    // is refused and the list stays with the caller.
    SQLSortSpecList left_keys{{0, -1, 0}};
    EXPECT_EQ(join.PushSort(left_keys, nulls), 0) << "the left input of a right join is not its driving side";
    EXPECT_EQ(left_keys.size(), 1u);
}

// Pushing a = 5 into the left input would change the result. Above the join the filter rejects the
// only pair (1, 1). Below it, the left row would vanish, the right row would lose its partner and
// (NULL, 1) would appear. So the join returns itself and hands the condition back in rest.
TEST(JoinOptimizer, AFullJoinKeepsEveryFilterAbove) {
    SQLRSJoin join(kJoinFullOuter, table("a", {1}), table("x", {1}), nullptr);
    SQLSearchCondPtr rest;
    SQLRowSource* answer = join.PushFilter(equals_five(0), rest);
    EXPECT_EQ(answer, &join);
    EXPECT_NE(rest, nullptr);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

/// A leaf of the one database that answers the optimiser as a combined node of so many tables, or as none for 0.
class CombinedLeaf : public SQLRSMemoryFetch {
public:
    explicit CombinedLeaf(int32_t tables) : SQLRSMemoryFetch({sql_column("n", QUARL_INTEGER)}, {}), tables(tables) {}

    // With combined set to 1, the caller receives a cloned instance that it must delete, and the
    // table count. With 0, both are left as they were.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& count, SQLEnclosingCondList*,
                              int32_t& combined) override {
        combined = tables > 0 ? 1 : 0;
        if (combined != 0) {
            instance = GetDBInstance()->Clone().release();
            count = tables;
        }
        return this;
    }

    int32_t tables;
};

/// The optimiser's trace of refusing to combine a join of two such leaves, inner unless a condition is given. The left
/// leaf's database joins on simple conditions only.
std::string refusal_trace(int32_t left_tables, int32_t right_tables, SQLSearchCondPtr condition = nullptr) {
    auto left = std::make_unique<CombinedLeaf>(left_tables);
    auto database = std::make_unique<SQLDatabaseInstance>();
    database->SetAttribute2(0);
    left->SetDBInstance(std::move(database));
    const int32_t type = condition ? kJoinLeftOuter : kJoinInner;
    // The join lives on the stack, which works only because it refuses. A join that combines
    // deletes itself, so this helper must not be called with inputs that can be combined.
    SQLRSJoin join(type, std::move(left), std::make_unique<CombinedLeaf>(right_tables), std::move(condition));
    const SQLDatabaseInstance* instance = nullptr;
    // Starting combined at -1 shows that the join really writes the 0 that is checked below.
    int32_t tables = 0, combined = -1;
    set_sql_trace(0x102);
    testing::internal::CaptureStderr();
    EXPECT_EQ(join.CombineJoin(instance, tables, nullptr, combined), &join);
    std::string text = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(combined, 0);
    // On a refusal, an instance handed up by an input must not reach the caller, who would not
    // expect to own one.
    EXPECT_EQ(instance, nullptr);
    return text;
}

TEST(JoinCombination, EveryRefusalDumpsBothInputsAfterItsReasonWithoutAnEmptyLine) {
    // 500 + 500 = 1000 is one more than the limit of 999.
    const std::string too_many = refusal_trace(500, 500);
    const std::string reason = "SQLRSJoin::CombineJoin failed; number of tables would exceed MAX_TABLES_JOINED (999)";
    const size_t at = too_many.find(reason);
    ASSERT_NE(at, std::string::npos) << too_many;
    EXPECT_EQ(too_many.find("\n\n"), std::string::npos) << too_many;
    // Searching from the position of the reason proves the order as well: the trees are dumped
    // after it.
    EXPECT_NE(too_many.find("left tree: ", at), std::string::npos) << too_many;
    EXPECT_NE(too_many.find("right tree: ", at), std::string::npos) << too_many;

    // Passing a condition makes this a left join. One table on each side meets the limits on
    // tables, so the refusal can only come from the condition.
    const std::string not_simple = refusal_trace(1, 1, compare(column(1), kCompEqual, column(0)));
    const size_t condition =
        not_simple.find("SQLRSJoin::CombineJoin failed; join condition not simple\njoin condition: ");
    ASSERT_NE(condition, std::string::npos) << not_simple;
    EXPECT_EQ(not_simple.find("\n\n"), std::string::npos) << not_simple;
    EXPECT_NE(not_simple.find("left tree: ", condition), std::string::npos) << not_simple;

    // An input that was not combined is a refusal without a reason of its own, and still dumps both.
    for (const auto& [left, right] : {std::pair{0, 1}, {1, 0}}) {
        // A leaf of 0 tables answers that it is not combined. Each side takes that role once.
        const std::string text = refusal_trace(left, right);
        EXPECT_EQ(text.find("CombineJoin failed"), std::string::npos) << text;
        const size_t left_tree = text.find("left tree: ");
        ASSERT_NE(left_tree, std::string::npos) << text;
        EXPECT_NE(text.find("right tree: ", left_tree), std::string::npos) << text;
    }
}

/// A combined leaf that answers as a nullify node, or that the database joins to a left input when asked.
class JoiningLeaf : public CombinedLeaf {
public:
    JoiningLeaf(int32_t tables, int32_t type) : CombinedLeaf(tables), type(type) {}

    // Only the answer is faked; there is no nullify step behind it. That is enough to test a
    // decision made on the node type.
    int32_t GetRSType() override { return type; }
    // Takes over the left tree and clears the caller's pointer, so that it has one owner, then
    // answers as the node that stands for the whole join. The join type and the condition are
    // ignored.
    SQLRowSource* CreateJoin(int32_t, SQLRowSource*& left, SQLSearchCondPtr&, int32_t& created) override {
        joined.reset(left);
        left = nullptr;
        created = 1;
        return this;
    }

    int32_t type;
    // Owns the left tree, so deleting this leaf deletes both inputs.
    std::unique_ptr<SQLRowSource> joined;
};

struct Combination {
    int32_t join_type;
    int32_t left_tables;
    int32_t right_tables;
    // Only the left leaf's type varies; the right one is a kRSNetFetch in each case.
    int32_t left_type;
    bool with_condition;
    const char* reason;  // null when the two are combined
};

TEST(JoinCombination, EachRefusalIsTracedWithItsReasonAndTheLimitItselfPasses) {
    // The rows come in pairs around a limit: 500 + 499 = 999 passes and 1000 fails, and a left
    // join accepts 2 tables beside 1 but not 1 beside 2, because its right branch must be a single
    // table. A nullify branch is refused only when there is a condition.
    const Combination cases[] = {
        {kJoinInner, 500, 499, kRSNetFetch, false, nullptr},
        {kJoinInner, 500, 500, kRSNetFetch, false,
         "SQLRSJoin::CombineJoin failed; number of tables would exceed MAX_TABLES_JOINED (999)"},
        {kJoinLeftOuter, 1, 2, kRSNetFetch, true,
         "SQLRSJoin::CombineJoin failed; right branch of LOJ must contain exactly 1 table"},
        {kJoinLeftOuter, 2, 1, kRSNetFetch, true, nullptr},
        {kJoinRightOuter, 2, 1, kRSNetFetch, true,
         "SQLRSJoin::CombineJoin failed; left branch of ROJ must contain exactly 1 table"},
        {kJoinInner, 1, 1, kRSNullify, true, "SQLRSJoin::CombineJoin failed; left or right branch is a nullify node"},
        {kJoinInner, 1, 1, kRSNullify, false, nullptr},
        {kJoinFullOuter, 1, 1, kRSNetFetch, true, "SQLRSJoin::CombineJoin failed; FULL join"},
    };
    for (const Combination& c : cases) {
        auto left = std::make_unique<JoiningLeaf>(c.left_tables, c.left_type);
        auto database = std::make_unique<SQLDatabaseInstance>();
        database->SetAttribute3(0);  // no full outer joins
        left->SetDBInstance(std::move(database));
        auto right = std::make_unique<JoiningLeaf>(c.right_tables, kRSNetFetch);
        // The address is kept before the move, since on success the right leaf itself is the
        // expected answer.
        JoiningLeaf* created = right.get();
        // Allocated on the heap because a successful combination deletes the join.
        auto join = std::make_unique<SQLRSJoin>(c.join_type, std::move(left), std::move(right),
                                                c.with_condition ? compare(column(0), kCompEqual, column(1)) : nullptr);
        const SQLDatabaseInstance* instance = nullptr;
        int32_t tables = 0, combined = -1;
        set_sql_trace(0x2);
        testing::internal::CaptureStderr();
        SQLRowSource* answer = join->CombineJoin(instance, tables, nullptr, combined);
        const std::string trace = testing::internal::GetCapturedStderr();
        set_sql_trace(0);
        // Takes the instance over at once, so it is freed on every path out of the loop body; on a
        // refusal it is null.
        std::unique_ptr<const SQLDatabaseInstance> owned(instance);
        const std::string context = std::to_string(c.join_type) + " " + std::to_string(c.left_tables) + "+" +
                                    std::to_string(c.right_tables) + "\n" + trace;
        if (c.reason == nullptr) {
            EXPECT_EQ(combined, 1) << context;
            EXPECT_EQ(tables, c.left_tables + c.right_tables) << context;
            EXPECT_EQ(answer, created) << context;
            EXPECT_NE(instance, nullptr) << context;
            (void)join.release();  // deleted itself when the right input took the join
            // The answer is the right leaf, which owns the left one, so this frees the whole
            // combination.
            std::unique_ptr<SQLRowSource>(answer).reset();
            continue;
        }
        EXPECT_EQ(combined, 0) << context;
        EXPECT_EQ(answer, join.get()) << context;
        EXPECT_EQ(instance, nullptr) << context;
        // The newline in the search makes the reason match up to the end of its line, so a longer
        // message would not pass.
        EXPECT_NE(trace.find(std::string(c.reason) + "\n"), std::string::npos) << context;
        EXPECT_NE(trace.find("left tree: "), std::string::npos) << context;
    }
}

/// A combined leaf that holds a nullify step and a filter of its own, which it hands over when they are pulled.
class PulledLeaf : public JoiningLeaf {
public:
    PulledLeaf(SQLColumnIdList columns, SQLSearchCondPtr step, SQLSearchCondPtr filter)
        : JoiningLeaf(1, kRSNetFetch), columns(std::move(columns)), step(std::move(step)), filter(std::move(filter)) {}

    // Moves the step out and empties the column list, so a second pull would find nothing and the
    // step can't be applied twice.
    SQLRowSource* PullNullify(SQLColumnIdList& pulled_columns, SQLSearchCondPtr& pulled) override {
        pulled_columns = std::move(columns);
        columns.clear();
        pulled = std::move(step);
        return this;
    }
    // Leaves a null filter behind, as the condition now belongs to the caller.
    SQLRowSource* PullFilter(SQLSearchCondPtr& pulled) override {
        pulled = std::move(filter);
        return this;
    }

    SQLColumnIdList columns;
    SQLSearchCondPtr step, filter;
};

/// The column numbers that a node's own condition reads: a nullify step's or a filter's, without its child's.
std::vector<int32_t> own_references(SQLRowSource& node, SQLRowSource& child) {
    pSQLRSSCColumnRefList all, below;
    // The node reports its child's references along with its own. The child's come first, so
    // whatever lies beyond their number belongs to the node itself.
    node.GetColumnRefs(0, 1, all);
    child.GetColumnRefs(0, 1, below);
    std::vector<int32_t> columns;
    for (size_t i = below.size(); i < all.size(); ++i) columns.push_back(all[i]->GetColumnId());
    return columns;
}

TEST(JoinCombination, ADatabaseThatJoinsOnlyUnfilteredBranchesGetsThemWithTheirStepsAndFiltersAbove) {
    // l(a) LEFT JOIN r(x) ON a = x, each branch with a nullify step and a filter; r's read its column 0, which is
    // the joined column 1.
    auto left = std::make_unique<PulledLeaf>(SQLColumnIdList{0}, equals_five(0), equals_five(0));
    auto database = std::make_unique<SQLDatabaseInstance>();
    database->SetAttribute1(0);
    left->SetDBInstance(std::move(database));
    // The step compares column 0 with itself so that it reads two references. This tells it apart
    // from the filter, which reads the same column once.
    auto right =
        std::make_unique<PulledLeaf>(SQLColumnIdList{0}, compare(column(0), kCompEqual, column(0)), equals_five(0));
    JoiningLeaf* created = right.get();
    auto join = std::make_unique<SQLRSJoin>(kJoinLeftOuter, std::move(left), std::move(right),
                                            compare(column(0), kCompEqual, column(1)));
    const SQLDatabaseInstance* instance = nullptr;
    int32_t tables = 0, combined = -1;
    // Ownership is released before the call because the join deletes itself when it combines; the
    // returned top layer then owns everything below it.
    std::unique_ptr<SQLRowSource> answer(join.release()->CombineJoin(instance, tables, nullptr, combined));
    std::unique_ptr<const SQLDatabaseInstance> owned(instance);
    EXPECT_EQ(combined, 1);
    EXPECT_EQ(tables, 2);
    EXPECT_NE(instance, nullptr);
    // Outermost first: r's step, r's filter as a step over r's columns, the join condition over r's columns, l's
    // step; then l's filter over the node that the right branch created.
    struct Expected {
        int32_t type;
        SQLColumnIdList columns;
        std::vector<int32_t> reads;
    };
    // Numbers from r grow by the one column of l, so its column 0 reads as 1. r's filter becomes a
    // nullify step because an r row that fails it must turn into NULLs and leave the l row in
    // place. l's filter may drop rows, so it stays a real filter, innermost and below the steps.
    const Expected layers[] = {{kRSNullify, {1}, {1, 1}},
                               {kRSNullify, {1}, {1}},
                               {kRSNullify, {1}, {0, 1}},
                               {kRSNullify, {0}, {0}},
                               {kRSFilter, {}, {0}}};
    SQLRowSource* node = answer.get();
    for (const Expected& layer : layers) {
        ASSERT_EQ(node->GetRSType(), layer.type);
        SQLRowSource& child = layer.type == kRSNullify ? static_cast<SQLRSNullify&>(*node).GetChild()
                                                       : static_cast<SQLRSFilter&>(*node).GetChild();
        if (layer.type == kRSNullify) {
            EXPECT_EQ(static_cast<SQLRSNullify&>(*node).GetColumnIds(), layer.columns);
        }
        EXPECT_EQ(own_references(*node, child), layer.reads);
        node = &child;
    }
    // Below the five layers comes the right leaf itself, so no further node was added.
    EXPECT_EQ(node, created);
    EXPECT_NE(created->joined, nullptr) << "the right branch holds the left one";
}

TEST(JoinCombination, AFilterPassesOnWhatItsInputCombinedWhateverItsConditionReads) {
    // What the filter's condition reads is settled when the join is built through it, by its input's PushFilter.
    auto leaf = std::make_unique<CombinedLeaf>(2);
    leaf->SetDBInstance(std::make_unique<SQLDatabaseInstance>());
    // The condition compares a reference built with -1 as its first argument with column 0 of the
    // leaf, and it must not stop the combination.
    SQLRSFilter filter(
        std::move(leaf),
        compare(std::make_unique<SQLRSSCColumnRef>(-1, 0, sql_column("outer", QUARL_INTEGER)), kCompEqual, column(0)));
    const SQLDatabaseInstance* instance = nullptr;
    int32_t tables = 0, combined = -1;
    // The filter stays in the tree and returns itself, while the count and the instance come from
    // the leaf unchanged.
    EXPECT_EQ(filter.CombineJoin(instance, tables, nullptr, combined), &filter);
    std::unique_ptr<const SQLDatabaseInstance> owned(instance);
    EXPECT_EQ(std::tuple(combined, tables, instance != nullptr), std::tuple(1, 2, true));
}

TEST(JoinCombination, InputsOfDifferentDatabasesAreNotCombined) {
    qpd_server first, second, first_again;
    // Two separate objects share the name db1, so the case that combines them shows that databases
    // are matched by name and not by address.
    first.name = first_again.name = "db1";
    second.name = "db2";
    const qpd_server* const one[] = {&first};
    const qpd_server* const other[] = {&second};
    const qpd_server* const same[] = {&first_again};
    const struct {
        tabledef_slot left, right;
        bool combined;
    } cases[] = {{one, other, false}, {one, {}, false}, {{}, one, false}, {one, same, true}, {{}, {}, true}};
    // An empty slot beside a named one is refused from either side, while two empty ones count as
    // the same database.
    for (const auto& c : cases) {
        auto left = std::make_unique<JoiningLeaf>(1, kRSNetFetch);
        left->SetDBInstance(std::make_unique<SQLDatabaseInstance>(c.left));
        auto right = std::make_unique<JoiningLeaf>(1, kRSNetFetch);
        right->SetDBInstance(std::make_unique<SQLDatabaseInstance>(c.right));
        JoiningLeaf* created = right.get();
        auto join = std::make_unique<SQLRSJoin>(kJoinInner, std::move(left), std::move(right), nullptr);
        const SQLDatabaseInstance* instance = nullptr;
        int32_t tables = 0, combined = -1;
        set_sql_trace(0x2);
        testing::internal::CaptureStderr();
        SQLRowSource* answer = join->CombineJoin(instance, tables, nullptr, combined);
        const std::string trace = testing::internal::GetCapturedStderr();
        set_sql_trace(0);
        std::unique_ptr<const SQLDatabaseInstance> owned(instance);
        const std::string context =
            std::to_string(c.left.size()) + " beside " + std::to_string(c.right.size()) + "\n" + trace;
        // Looks for this particular reason, so a refusal on other grounds would not pass for an
        // incompatible database.
        const bool refused =
            trace.find("SQLRSJoin::CombineJoin failed; left DB not compatible with rightDB\n") != std::string::npos;
        EXPECT_EQ(refused, !c.combined) << context;
        EXPECT_EQ(combined, c.combined ? 1 : 0) << context;
        if (c.combined) {
            EXPECT_EQ(answer, created) << context;
            (void)join.release();  // deleted itself when the right input took the join
            std::unique_ptr<SQLRowSource>(answer).reset();
        } else {
            EXPECT_EQ(answer, join.get()) << context;
            EXPECT_EQ(instance, nullptr) << context;
        }
    }
}

}  // namespace
}  // namespace tarv::test
