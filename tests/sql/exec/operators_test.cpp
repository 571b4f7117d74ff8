/*
 * Runs projections, projection extensions and filters over in-memory tables and checks the rows
 * they deliver and what they hand to their child. A test builds a leaf, stacks an operator on it,
 * prepares the tree and only then executes it, comparing the rows as text. Leaves derived from the
 * memory table stand for a database: they accept sorts, projections or joins and record what they
 * were asked. Calls that rewrite a tree may answer another root, so the tests release the old
 * owner and let a new one take the answer. Trace flags are shared by the whole process and are set
 * back to 0 after use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/support/rows.h"
#include "sql/support/spill_faults.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv {
namespace {

using test::fetch_rows;
using test::memory_table;
using test::rows_text;
using test::run_tree;
using test::sql_column;
using test::sql_integer;
using test::sql_null;
using test::sql_string;
using test::SQLRow;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<ColumnDescriptor> two_columns() {
    return {sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_STRING, 8)};
}

// The first argument 0 means the operator's own input; tests further down pass negative numbers to
// reach enclosing query blocks.
SQLRSSCValueExprRefPtr column(int32_t i, const ColumnDescriptor& descriptor) {
    return std::make_shared<SQLRSSCColumnRef>(0, i, descriptor);
}

/// A projection of every column of the table.
std::unique_ptr<SQLRSProject> project_all(std::unique_ptr<test::SQLRSMemoryFetch> table, int32_t distinct) {
    SQLRSSCValueExprRefPtrList list;
    // The list is filled while the table is still held here, because the descriptors are read from
    // it; the next statement moves the table away.
    for (int32_t i = 0; i < table->NumResultCols(); ++i) list.push_back(column(i, *table->GetColumnDescriptor(i)));
    return std::make_unique<SQLRSProject>(std::move(table), std::move(list), distinct);
}

// Column a is 0 in all these rows, so the text in column b alone decides whether two rows are
// equal.
std::vector<SQLRow> letters(std::initializer_list<const char*> texts) {
    std::vector<SQLRow> rows;
    for (const char* text : texts) rows.push_back({sql_integer(0), sql_string(text)});
    return rows;
}

TEST(SQLRSProject, DistinctDeliversEachRowOnceWithNullsAndTrailingBlanksEqual) {
    // The fourth row repeats the first after a different one, so comparing a row only with its
    // predecessor would let it through. The last row differs from the third just in trailing
    // blanks, and the one that came first, 'x', is delivered.
    const SQLValueStore null_text = sql_null(QUARL_STRING);
    auto tree = project_all(memory_table(two_columns(), {{sql_integer(1), null_text},
                                                         {sql_integer(1), null_text},
                                                         {sql_null(QUARL_INTEGER), sql_string("x")},
                                                         {sql_integer(1), null_text},
                                                         {sql_null(QUARL_INTEGER), sql_string("x  ")}}),
                            1);
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), "1|NULL\nNULL|'x'\n");
}

TEST(SQLRSProject, DistinctKeepsItsRowLimitFromTheChild) {
    // A limit of 2 handed to the child would stop it after a, a and leave a single distinct row.
    // The projection has to count its own output, so the child must read four rows to yield a and
    // b.
    auto tree = project_all(memory_table(two_columns(), letters({"a", "a", "a", "b", "c"})), 1);
    auto& table = static_cast<test::SQLRSMemoryFetch&>(tree->GetChild());
    test::prepare_tree(*tree);
    tree->SetMaxRows(2);
    EXPECT_EQ(table.GetMaxRows(), -1);
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(letters({"a", "b"})));
}

TEST(SQLRSProject, DistinctSkipsByFetchingAndStartsEachExecutionAfresh) {
    auto tree = project_all(memory_table(two_columns(), letters({"a", "a", "b", "c"})), 1);
    test::prepare_tree(*tree);
    tree->Exec();
    // Skipping counts distinct rows: to pass over a and b the projection reads three child rows,
    // a, a, b, and must remember them so that only c is left.
    EXPECT_EQ(tree->SkipRows(2), 2);
    EXPECT_EQ(rows_text(fetch_rows(*tree)), rows_text(letters({"c"})));
    tree->Break();
    // The rows seen in the earlier execution must be forgotten. If they were kept, a, b and c
    // would all count as duplicates and this run would deliver nothing.
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(letters({"a", "b", "c"})));
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(letters({"a", "b", "c"}))) << "Exec again without a Break";
}

/// Row buffers that keep two rows in memory and spill the rest to the environment's temporary files.
class SpillingOperators : public testing::Test {
protected:
    // Members are built before this body runs, so the setting is changed once the environment
    // stands, and before the test body makes a tree.
    SpillingOperators() { test::sql_settings().tarv_sql_cacherows = 2; }

    test::Environment environment;
};

/// 400 rows of which the first 185 differ.
std::vector<SQLRow> repeating_rows() {
    std::vector<SQLRow> rows;
    // Since 37 and 5 have no common factor, the pair (i % 37, i % 5) comes round again only after
    // 37 * 5 = 185 rows: row 185 is (0, '0') like row 0. The other 215 rows are therefore
    // duplicates.
    for (int32_t i = 0; i < 400; ++i) rows.push_back({sql_integer(i % 37), sql_string(std::to_string(i % 5))});
    return rows;
}

TEST_F(SpillingOperators, DistinctComparesRowsThatLeftTheMemory) {
    const std::vector<SQLRow> rows = repeating_rows();
    // DISTINCT keeps the first of equal rows in the order read, so the answer is exactly the first
    // 185 rows.
    const std::vector<SQLRow> expected(rows.begin(), rows.begin() + 37 * 5);
    auto tree = project_all(memory_table(two_columns(), rows), 1);
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(expected));
    // The second run repeats the work after Break, so rows spilled in the first run must neither
    // be lost nor be taken for rows already seen.
    tree->Break();
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(expected));
}

/// An array of two integers; nullopt for a NULL element.
SQLValueStore pair_of(std::optional<int32_t> first, std::optional<int32_t> second) {
    SQLValueStore array;
    // The array gets its two elements first; the assignments below then write into them through
    // the references that GetElement returns.
    array.SetArray(2);
    array.GetElement(0) = first ? sql_integer(*first) : sql_null(QUARL_INTEGER);
    array.GetElement(1) = second ? sql_integer(*second) : sql_null(QUARL_INTEGER);
    return array;
}

// The rows that DISTINCT keeps leave the memory: a NULL element, the first or a later one, stays NULL there.
TEST_F(SpillingOperators, DistinctComparesArraysElementByElement) {
    ColumnDescriptor pairs = sql_column("p", QUARL_INTEGER);
    // A depth of 2 makes this a column of integer arrays instead of plain integers.
    pairs.depth = 2;
    const SQLRow distinct[] = {{pair_of(1, std::nullopt)},
                               {pair_of(std::nullopt, 2)},
                               {pair_of(1, 2)},
                               {pair_of(std::nullopt, std::nullopt)},
                               {pair_of(2, std::nullopt)}};
    std::vector<SQLRow> rows;
    // Each of the five arrays comes back after four others, while just two rows fit in memory. The
    // later rounds therefore have to be compared with arrays read back from the file; 15 rows go
    // in and 5 come out.
    for (int round = 0; round < 3; ++round) rows.insert(rows.end(), std::begin(distinct), std::end(distinct));
    auto tree = project_all(memory_table({pairs}, rows), 1);
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), "[1,NULL]\n[NULL,2]\n[1,2]\n[NULL,NULL]\n[2,NULL]\n");
}

TEST_F(SpillingOperators, AFailedSpillWriteReachesTheCallerAsQP020AndLeavesNoFile) {
    const std::vector<SQLRow> rows = repeating_rows();
    // The shapes are functions that build a tree, not trees, so the helper can make a new one
    // whenever it needs one. The rows are captured by reference and outlive the calls.
    const std::function<std::unique_ptr<SQLRowSource>()> kShapes[] = {
        [&rows] { return project_all(memory_table(two_columns(), rows), 1); },
        [&rows] { return std::make_unique<SQLRSPrepare>(memory_table(two_columns(), rows)); },
    };
    for (const auto& shape : kShapes)
        EXPECT_GT(test::run_with_each_write_failing(shape), 1) << "the rows went to the file";
}

TEST(SQLRSProject, HandsItsRowLimitAndSkipsToTheChildWithoutDistinct) {
    std::vector<ColumnDescriptor> columns = two_columns();
    auto table = memory_table(columns, letters({"a", "b", "c", "d"}));
    // The reference is taken before the table is moved into the projection. The object stays where
    // it is and only its owner changes, so the limit can be read from it later.
    auto& leaf = *table;
    SQLRSSCValueExprRefPtrList list = {column(1, columns[1]), std::make_shared<SQLRSSCIntegerConst>(7)};
    SQLRSProject tree(std::move(table), std::move(list), 0);
    test::prepare_tree(tree);
    // Without DISTINCT one child row gives one output row, so a limit means the same on both sides
    // and can be handed down. The child stops after a, b, c, the skip takes a, and b and c are
    // left.
    tree.SetMaxRows(3);
    EXPECT_EQ(leaf.GetMaxRows(), 3);
    tree.Exec();
    EXPECT_EQ(tree.SkipRows(1), 1);
    EXPECT_EQ(rows_text(fetch_rows(tree)), "'b'|7\n'c'|7\n");
    EXPECT_EQ(tree.GetColumnDescriptor(1)->type, QUARL_INTEGER);
}

/// A leaf that takes every sort over, as a database does, and keeps what it was given.
class SortingLeaf : public test::SQLRSMemoryFetch {
public:
    using SQLRSMemoryFetch::SQLRSMemoryFetch;
    // The answer 1 tells the caller that the sort was taken over. The copy lets the test see the
    // keys after they have been renumbered to the child's columns.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t&) override {
        taken = specifications;
        return 1;
    }
    SQLSortSpecList taken;
};

TEST(SQLRSProject, PassesASortOnItsColumnsAndConstantsToTheChildAndKeepsOneOnAComputedColumn) {
    const std::vector<ColumnDescriptor> columns = {sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER),
                                                   sql_column("c", QUARL_INTEGER)};
    // The leaf needs no rows, since only the handing over of sort keys is tested and nothing is
    // executed.
    auto leaf = std::make_unique<SortingLeaf>(columns, std::vector<SQLRow>{});
    SortingLeaf& child = *leaf;
    // c, 7, a, a + b
    SQLRSSCValueExprRefPtrList list = {
        column(2, columns[2]), std::make_shared<SQLRSSCIntegerConst>(7), column(0, columns[0]),
        std::make_shared<SQLRSSCAdd>(std::make_unique<SQLRSSCColumnRef>(0, 0, columns[0]),
                                     std::make_unique<SQLRSSCColumnRef>(0, 1, columns[1]))};
    SQLRSProject projection(std::move(leaf), std::move(list), 0);
    int32_t nulls = 0;

    // A key is written as column, language, order. Column 3 is a + b, which the child does not
    // have, so the whole list is refused, including column 0, which could have been passed on
    // alone.
    SQLSortSpecList computed = {{0, -1, 0}, {3, -1, 0}};
    EXPECT_EQ(projection.PushSort(computed, nulls), 0);
    EXPECT_EQ(computed.size(), 2u) << "the caller keeps its list";
    EXPECT_TRUE(child.taken.empty());

    // A constant is equal in all rows, so sorting by it is already done. The projection answers 1
    // and empties the list without asking the child.
    SQLSortSpecList constants = {{1, -1, 1}};
    EXPECT_EQ(projection.PushSort(constants, nulls), 1);
    EXPECT_TRUE(constants.empty());
    EXPECT_TRUE(child.taken.empty()) << "a constant orders nothing";

    // Traced key by key: column 0 becomes child column 2, column 1 is the constant and drops out,
    // column 2 becomes child column 0 with its language 4, and the last key repeats child column
    // 2, which the first key has already ordered.
    SQLSortSpecList mixed = {{0, -1, 1}, {1, -1, 0}, {2, 4, 0}, {0, -1, 0}};
    EXPECT_EQ(projection.PushSort(mixed, nulls), 1);
    EXPECT_TRUE(mixed.empty());
    ASSERT_EQ(child.taken.size(), 2u) << "the later key on child column 2 is dropped";
    EXPECT_EQ(child.taken[0].column, 2);
    EXPECT_EQ(child.taken[0].order, 1);
    EXPECT_EQ(child.taken[1].column, 0);
    EXPECT_EQ(child.taken[1].language, 4);
}

TEST(SQLRSProject, OptimizingTakesItOutWhenTheChildDeliversItsColumnsAndKeepsADistinctOne) {
    for (const int32_t distinct : {0, 1}) {
        std::unique_ptr<SQLRSProject> tree = project_all(memory_table(two_columns(), letters({"a", "a"})), distinct);
        SQLRowSource* child = &tree->GetChild();
        // The projection may answer its child in its own place, so the old pointer gives up
        // ownership before the call and a new one takes whatever root comes back.
        SQLRowSource* answer = tree.release()->Optimize(nullptr, nullptr);
        std::unique_ptr<SQLRowSource> root(answer);
        // The two equal rows show why the distinct projection has to stay: the child alone would
        // deliver both.
        EXPECT_EQ(answer == child, distinct == 0) << distinct;
        test::prepare_tree(*root);
        EXPECT_EQ(rows_text(run_tree(*root)), distinct == 0 ? "0|'a'\n0|'a'\n" : "0|'a'\n") << distinct;
    }

    // b, 7: the projection stays and reads the child's column b where it stands.
    std::vector<ColumnDescriptor> columns = two_columns();
    SQLRSSCValueExprRefPtrList list = {column(1, columns[1]), std::make_shared<SQLRSSCIntegerConst>(7)};
    auto kept = std::make_unique<SQLRSProject>(memory_table(columns, letters({"x", "y"})), std::move(list), 0);
    // The list is neither all of the child's columns nor in their order, so the projection is
    // still needed. It answers itself, which is why `kept` can go on owning it through the call.
    SQLRowSource* answer = kept->Optimize(nullptr, nullptr);
    EXPECT_EQ(answer, kept.get());
    test::prepare_tree(*kept);
    EXPECT_EQ(rows_text(run_tree(*kept)), "'x'|7\n'y'|7\n");
}

/// A leaf that delivers distinct rows when asked and takes joins over, as a database does.
class DistinctLeaf : public test::SQLRSMemoryFetch {
public:
    using SQLRSMemoryFetch::SQLRSMemoryFetch;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& list, int32_t& distinct) override {
        SQLRowSource* answer = SQLRSMemoryFetch::PushProject(list, distinct);
        // `distinct` carries the request in and the answer out. It is written after the base call,
        // so the test's own value is what the caller reads.
        distinct = distinctRows;
        return answer;
    }
    SQLRowSource* CreateJoin(int32_t, SQLRowSource*&, SQLSearchCondPtr&, int32_t& ok) override {
        // The counter tells the test whether the join reached this leaf at all; returning itself
        // with `ok` 1 says that the leaf now stands for the whole join.
        ++joins;
        ok = 1;
        return this;
    }
    int32_t distinctRows = 1;
    int joins = 0;
};

TEST(SQLRSProject, OptimizingTakesADistinctOneOutWhenTheChildDeliversDistinctRows) {
    for (const int32_t childDistinct : {0, 1}) {
        auto leaf = std::make_unique<DistinctLeaf>(two_columns(), letters({"a"}));
        leaf->distinctRows = childDistinct;
        DistinctLeaf* child = leaf.get();
        // The list names both child columns in their own order, so duplicate removal is the only
        // work left for the projection.
        SQLRSSCValueExprRefPtrList list = {column(0, two_columns()[0]), column(1, two_columns()[1])};
        auto tree = std::make_unique<SQLRSProject>(std::move(leaf), std::move(list), 1);
        SQLRowSource* answer = tree.release()->Optimize(nullptr, nullptr);
        std::unique_ptr<SQLRowSource> root(answer);
        // When the child reports distinct rows, nothing remains to be done and the child becomes
        // the root. When it reports 0, the projection must stay to remove duplicates itself.
        EXPECT_EQ(answer == child, childDistinct == 1) << childDistinct;
    }
}

TEST(SQLRSProject, AJoinGoesToTheChildWhenOptimizingTakesTheProjectionOut) {
    for (const bool computed : {false, true}) {
        auto leaf = std::make_unique<DistinctLeaf>(two_columns(), letters({"a"}));
        leaf->distinctRows = 0;
        DistinctLeaf* child = leaf.get();
        SQLRSSCValueExprRefPtrList list = {column(0, two_columns()[0]), column(1, two_columns()[1])};
        // The constant is a column the child does not deliver, so the projection cannot be taken
        // out and the join must stop there.
        if (computed) list.push_back(std::make_shared<SQLRSSCIntegerConst>(7));
        auto tree = std::make_unique<SQLRSProject>(std::move(leaf), std::move(list), 0);
        SQLRowSource* other = nullptr;
        SQLSearchCondPtr condition;
        // The start value -1 is neither answer, so the check below also proves that the call wrote
        // `ok`.
        int32_t ok = -1;
        // The other side and the condition may be empty here, because the leaf answers without
        // looking at them.
        SQLRowSource* answer = tree.release()->CreateJoin(0, other, condition, ok);
        std::unique_ptr<SQLRowSource> root(answer);
        EXPECT_EQ(answer == child, !computed);
        EXPECT_EQ(child->joins, computed ? 0 : 1);
        EXPECT_EQ(ok, computed ? 0 : 1);
    }
}

/// A leaf of one database that combines with the joins around it.
class CombiningLeaf : public test::SQLRSMemoryFetch {
public:
    CombiningLeaf(int32_t attribute) : SQLRSMemoryFetch(two_columns(), {}) {
        auto instance = std::make_unique<SQLDatabaseInstance>();
        instance->SetAttribute1(attribute);
        // The leaf owns its instance, and the attribute set on it is what the projection goes by
        // when deciding whether to ask this child to combine joins.
        SetDBInstance(std::move(instance));
    }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList*,
                              int32_t& combined) override {
        ++asked;
        // A clone is handed out, so the receiver owns the instance and has to delete it,
        // independently of the leaf's own.
        instance = GetDBInstance()->Clone().release();
        tables = 1;
        combined = 1;
        return this;
    }
    int asked = 0;
};

TEST(SQLRSProject, CombinesTheJoinsBelowOnlyOverADatabaseThatCombines) {
    for (const int32_t attribute : {0, 1}) {
        auto leaf = std::make_unique<CombiningLeaf>(attribute);
        CombiningLeaf& child = *leaf;
        SQLRSProject projection(std::move(leaf), {column(0, two_columns()[0])}, 0);
        // These start values separate the two cases: with attribute 0 the child is not asked, the
        // instance stays null, `changed` stays 0 and `combined` must be overwritten with 0.
        const SQLDatabaseInstance* instance = nullptr;
        int32_t changed = 0;
        int32_t combined = -1;
        EXPECT_EQ(projection.CombineJoin(instance, changed, nullptr, combined), &projection);
        // The answer comes back as a raw pointer that the caller owns, so it is wrapped at once;
        // with attribute 0 this holds null.
        std::unique_ptr<const SQLDatabaseInstance> owned(instance);
        EXPECT_EQ(child.asked, attribute);
        EXPECT_EQ(combined, attribute);
        EXPECT_EQ(changed, attribute);
        EXPECT_EQ(instance != nullptr, attribute == 1) << "the child's instance is handed on";
    }
}

TEST(SQLRSProject, RefusesToGiveUpAFilterOrANullifyStepAndTakesNoFilterOrGrouping) {
    std::unique_ptr<SQLRSProject> projection = project_all(memory_table(two_columns(), {}), 0);
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    // Pulling a condition or a nullify step makes sense only from an operator that has one. A
    // projection has neither, so such a call is refused with an error naming the method.
    EXPECT_EQ(test::refusal_of([&] { projection->PullFilter(condition); }),
              "Unexpected message SQLRSProject::PullFilter");
    EXPECT_EQ(test::refusal_of([&] { projection->PullNullify(columns, condition); }),
              "Unexpected message SQLRSProject::PullNullify");
    SQLSearchCondPtr rest;
    // The condition has no operand because it is never evaluated; only its address matters, to
    // show that the same object comes back.
    SQLSearchCondPtr filter = std::make_unique<SQLRSSCNot>(nullptr);
    const SQLRSSCSearchCond* given = filter.get();
    EXPECT_EQ(projection->PushFilter(std::move(filter), rest), projection.get());
    EXPECT_EQ(rest.get(), given) << "the whole condition comes back";
    SQLRSGroupColList groupColumns;
    SQLRSGroupSpecList groupSpecifications;
    // `ok` starts at 1, so the refusal has to write the 0 that is checked below.
    int32_t ok = 1;
    EXPECT_EQ(projection->PushGroup(groupColumns, groupSpecifications, ok), projection.get());
    EXPECT_EQ(ok, 0);
}

TEST(SQLRSProject, DeletesItsChildBeforeItsExpressions) {
    const ColumnDescriptor n = sql_column("n", QUARL_INTEGER);
    auto inner = memory_table({n}, {});
    // The numbers are read before the nodes are moved into their owners, since they are needed
    // after the nodes have been deleted.
    const uint32_t inner_number = inner->GetNumber();
    auto child = memory_table({n}, {});
    const uint32_t child_number = child->GetNumber();
    SQLRSSCValueExprRefPtrList list = {std::make_shared<SQLRSSCScalarSubquery>(std::move(inner))};
    auto projection = std::make_unique<SQLRSProject>(std::move(child), std::move(list), 0);
    const uint32_t own = projection->GetNumber();
    test::set_sql_trace(4);
    CaptureStderr();
    projection.reset();
    const std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    const auto destructor = [](uint32_t number) { return "[" + std::to_string(number) + "]SQLRowSource destructor\n"; };
    // The child goes first, then the subquery's tree, which the expression list owns. The
    // projection's own line comes last because a base class destructor runs after that of the
    // derived class.
    EXPECT_EQ(trace, destructor(child_number) + destructor(inner_number) + destructor(own));
}

TEST(SQLRSProject, AnEnclosingBlocksColumnInAnExpressionIsSeenAndBecomesItsParameter) {
    // [a + o, o], where o is column 0 of the enclosing query block.
    const ColumnDescriptor integer = sql_column("o", QUARL_INTEGER);
    // Each call makes a new reference, because the sum and the second column each own theirs.
    const auto outer = [&] { return std::make_unique<SQLRSSCColumnRef>(-1, 0, integer); };
    SQLRSSCValueExprRefPtrList list = {
        std::make_shared<SQLRSSCAdd>(std::make_unique<SQLRSSCColumnRef>(0, 0, integer), outer()), outer()};
    SQLRSProject tree(memory_table(two_columns(), letters({"x", "y"})), std::move(list), 0);
    // Both places count, the reference inside the sum as well as the one that is a column by
    // itself.
    EXPECT_EQ(test::outer_column_refs(tree), 2u);
    SQLIntegerParameter parameter;
    // Binding puts a parameter of value 7 in place of the references. Column a is 0 in both rows,
    // so a + o and o both give 7.
    test::bind_outer_column(tree, parameter, 7);
    EXPECT_TRUE(tree.GetProjection()[1]->IsParameterRef());
    test::prepare_tree(tree);
    EXPECT_EQ(rows_text(run_tree(tree)), "7|7\n7|7\n");
}

TEST(SQLRSProjectExtension, PassesLeadingColumnsThroughAndCopiesAsAProjection) {
    auto table =
        memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER), sql_column("c", QUARL_INTEGER)},
                     {{sql_integer(1), sql_integer(2), sql_integer(3)}});
    SQLRSSCValueExprRefPtrList further = {std::make_shared<SQLRSSCIntegerConst>(9)};
    // The first two child columns pass through, c is dropped and 9 is appended, which makes three
    // result columns: 1|2|3 becomes 1|2|9.
    SQLRSProjectExtension tree(std::move(table), 2, std::move(further));
    EXPECT_EQ(tree.GetRSType(), kRSProjectExtension);
    EXPECT_EQ(tree.NumResultCols(), 3);
    EXPECT_EQ(tree.GetColumnDescriptor(1)->name, "b");
    // The copy reports the type of a plain projection, yet it must deliver the same rows, so the
    // loop below runs both trees.
    std::unique_ptr<SQLRowSource> copy = tree.DoClone(nullptr);
    EXPECT_EQ(copy->GetRSType(), kRSProject);
    for (SQLRowSource* source : {static_cast<SQLRowSource*>(&tree), copy.get()}) {
        test::prepare_tree(*source);
        EXPECT_EQ(rows_text(run_tree(*source)), "1|2|9\n");
    }
}

/// column 0 > limit
SQLSearchCondPtr greater_than(const ColumnDescriptor& descriptor, int32_t limit) {
    // The comparison takes a list of expressions on either side, so a single column and a single
    // constant are wrapped in lists of one.
    pSQLRSSCValueExprList left;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, descriptor));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(limit));
    return std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right));
}

std::vector<SQLRow> integers(std::initializer_list<std::optional<int32_t>> values) {
    std::vector<SQLRow> rows;
    for (const std::optional<int32_t>& value : values) {
        // A missing value becomes an SQL NULL, for which a comparison yields UNKNOWN.
        rows.push_back({value ? sql_integer(*value) : sql_null(QUARL_INTEGER)});
    }
    return rows;
}

std::unique_ptr<SQLRSFilter> filter_over(std::vector<SQLRow> rows, int32_t limit) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    return std::make_unique<SQLRSFilter>(memory_table({descriptor}, std::move(rows)), greater_than(descriptor, limit));
}

TEST(SQLRSFilter, PassesOnlyTrueRowsAndTracesEachRejection) {
    // Against n > 2 the rows 3 and 5 are TRUE, 1 and 2 are FALSE and the NULL is UNKNOWN, so two
    // rows pass and three are rejected.
    auto tree = filter_over(integers({3, 1, std::nullopt, 5, 2}), 2);
    test::prepare_tree(*tree);
    // Flag 4 is set after the preparation, so the captured text covers the execution alone.
    test::set_sql_trace(4);
    CaptureStderr();
    const std::vector<SQLRow> rows = run_tree(*tree);
    const std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    EXPECT_EQ(rows_text(rows), rows_text(integers({3, 5})));
    size_t rejections = 0;
    for (size_t at = trace.find("Row rejected\n"); at != std::string::npos; at = trace.find("Row rejected\n", at + 1)) {
        ++rejections;
    }
    EXPECT_EQ(rejections, 3u) << "FALSE and UNKNOWN reject alike";
}

// A condition that is the same for every row is decided once an execution, at its first row, and the child is still
// read to its end; while the calls are traced every row is tried and each rejection told.
TEST(SQLRSFilter, DecidesAFixedConditionOnceUnlessTheCallsAreTraced) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    pSQLRSSCValueExprList left;
    // Both sides are constants, so 1 > 2 is FALSE for all rows and does not depend on the child's
    // columns.
    left.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(2));
    SQLRSFilter tree(memory_table({descriptor}, integers({3, 1, 5, 2})),
                     std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
    const auto& leaf = static_cast<const test::SQLRSMemoryFetch&>(tree.GetChild());
    test::prepare_tree(tree);
    for (const int32_t flags : {0, 4}) {
        // Both rounds use the same tree and the leaf keeps counting, so the numbers before the run
        // are kept and only the differences are checked.
        const int32_t executions = leaf.Executions(), fetches = leaf.Fetches();
        test::set_sql_trace(flags);
        CaptureStderr();
        const std::vector<SQLRow> rows = run_tree(tree);
        const std::string trace = GetCapturedStderr();
        test::set_sql_trace(0);
        EXPECT_TRUE(rows.empty());
        size_t rejections = 0;
        for (size_t at = trace.find("Row rejected\n"); at != std::string::npos;
             at = trace.find("Row rejected\n", at + 1))
            ++rejections;
        // All four rows are rejected in both rounds, but only the traced one tries them one by one
        // and reports each.
        EXPECT_EQ(rejections, flags == 0 ? 0u : 4u) << flags;
        EXPECT_EQ(leaf.Executions() - executions, 1) << flags;
        // Four fetches deliver rows and the fifth finds the end. The count is the same in both
        // rounds, so the fixed answer does not shorten the reading.
        EXPECT_EQ(leaf.Fetches() - fetches, 5) << flags;
    }
}

// Whatever a fixed condition decides, a child whose execution or any row fails fails the filter.
TEST(SQLRSFilter, AChildThatFailsFailsTheFilterThoughItsFixedConditionRejects) {
    const ColumnDescriptor n = sql_column("n", QUARL_INTEGER);
    for (const int32_t fetch : {0, 1, 2}) {  // 0: the execution fails
        pSQLRSSCValueExprList left, right;
        left.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
        right.push_back(std::make_unique<SQLRSSCIntegerConst>(2));
        auto child = memory_table({n}, integers({3, 1}));
        const SQLException failure("HY000", 999, "read failed");
        if (fetch == 0) {
            child->Fail(test::SQLRSMemoryFetch::Call::kExec, std::make_exception_ptr(failure));
        } else {
            // Fetch 2 is the telling case: the condition was decided as FALSE at the first row,
            // and the failure of the second row still has to reach the caller.
            child->FailFetch(fetch, failure);
        }
        SQLRSFilter tree(std::move(child),
                         std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
        // The preparation stands outside the expectation, so the exception must come from the
        // execution.
        test::prepare_tree(tree);
        EXPECT_THROW(run_tree(tree), SQLException) << fetch;
    }
}

TEST(SQLRSFilter, CountsOnlyPassingRowsTowardsSkipsAndItsOwnLimit) {
    auto tree = filter_over(integers({1, 3, 1, 4, 1, 5, 6}), 2);
    auto& leaf = static_cast<test::SQLRSMemoryFetch&>(tree->GetChild());
    test::prepare_tree(*tree);
    // The passing rows are 3, 4, 5 and 6, and the limit cuts them to 3, 4, 5. A limit of 3 on the
    // child would read just 1, 3, 1 and deliver a single row.
    tree->SetMaxRows(3);
    EXPECT_EQ(leaf.GetMaxRows(), -1) << "the limit does not reach the child";
    tree->Exec();
    // The skip passes over the rejected 1 and takes 3. The skipped row counts towards the limit,
    // so only 4 and 5 follow and 6 does not.
    EXPECT_EQ(tree->SkipRows(1), 1);
    EXPECT_EQ(rows_text(fetch_rows(*tree)), rows_text(integers({4, 5})));
    tree->Break();
    // The limit outlives Break and applies to the new execution from its start.
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(integers({3, 4, 5})));
}

TEST(SQLRSFilter, RejectsAllNullifiedRowsUnlessItsConditionCanBeTrue) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    // The range covers column 0 alone, the column that both conditions read.
    const SQLColumnRanges first_column = {{0, 0}};
    auto comparison = filter_over({}, 2);
    // With column 0 set to NULL, n > 2 is UNKNOWN and no row can pass. IS NULL is TRUE for the
    // same rows, so the second filter must answer 0.
    EXPECT_EQ(comparison->RejectsAllOnNullifiedCols(0, first_column), 1);
    SQLRSFilter null_test(memory_table({descriptor}, {}),
                          std::make_unique<SQLRSSCIsNull>(std::make_unique<SQLRSSCColumnRef>(0, 0, descriptor)));
    EXPECT_EQ(null_test.RejectsAllOnNullifiedCols(0, first_column), 0);
}

TEST(SQLRSFilter, CopiesFilterTheSameRows) {
    auto tree = filter_over(integers({1, 3, std::nullopt, 4}), 2);
    // Only the copy is prepared and run, so it needs nothing from the original's preparation.
    std::unique_ptr<SQLRowSource> copy = tree->DoClone(nullptr);
    test::prepare_tree(*copy);
    EXPECT_EQ(rows_text(run_tree(*copy)), rows_text(integers({3, 4})));
}

TEST(SQLRSFilter, KeepsAPushedConditionThatItsChildCannotTakeAfterItsOwn) {
    const ColumnDescriptor n = sql_column("n", QUARL_INTEGER);
    auto tree = filter_over(integers({1, 3, 4, 6}), 2);
    const SQLRSSCSearchCond* own = &tree->GetCondition();
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, n));
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(5));
    SQLSearchCondPtr pushed = std::make_unique<SQLRSSCComparison>(std::move(left), kCompLessThan, std::move(right));
    const SQLRSSCSearchCond* given = pushed.get();
    // `rest` starts with a condition in it, so finding it null afterwards shows that the call
    // cleared it.
    SQLSearchCondPtr rest = std::make_unique<SQLRSSCNot>(nullptr);
    EXPECT_EQ(tree->PushFilter(std::move(pushed), rest), tree.get());
    EXPECT_EQ(rest, nullptr) << "a filter takes every condition";
    const auto* both = dynamic_cast<const SQLRSSCAnd*>(&tree->GetCondition());
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->Operands().size(), 2u);
    // The filter's own condition stays first and the pushed one follows. Both are the same objects
    // as before, moved into the AND and not copied. Together they mean 2 < n < 5, which leaves 3
    // and 4.
    EXPECT_EQ(both->Operands()[0].get(), own);
    EXPECT_EQ(both->Operands()[1].get(), given);
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_text(integers({3, 4})));

    SQLSearchCondPtr pulled;
    SQLRowSource* child = &tree->GetChild();
    // The filter gives up its place in the tree, so its owner lets go before the call and the
    // child that comes back gets a new owner.
    std::unique_ptr<SQLRowSource> left_over(tree.release()->PullFilter(pulled));
    EXPECT_EQ(left_over.get(), child) << "the filter leaves its child in its place";
    EXPECT_EQ(pulled.get(), both) << "and hands its condition to the caller";
}

/// A leaf that takes a projection over as it comes, as a database computes it: its columns are then the list's.
class ProjectingLeaf : public test::SQLRSMemoryFetch {
public:
    using SQLRSMemoryFetch::SQLRSMemoryFetch;
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override {
        // The leaf notes what it is offered and leaves the list as it is, so the test can tell
        // what the filter had changed before passing it on.
        taken = projection.size();
        taken_distinct = distinct;
        return this;
    }
    size_t taken = 0;
    int32_t taken_distinct = -1;
};

TEST(SQLRSFilter, APushedProjectionGetsTheColumnsThatTheConditionReadsAndTheConditionReadsItsPositions) {
    const std::vector<ColumnDescriptor> columns = {sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER),
                                                   sql_column("c", QUARL_INTEGER)};
    auto leaf = std::make_unique<ProjectingLeaf>(columns, std::vector<SQLRow>{});
    ProjectingLeaf& child = *leaf;
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 2, columns[2]));
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
    SQLRSFilter filter(std::move(leaf),
                       std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
    // The projection wants only a, while the condition reads c. Once the child delivers just the
    // projected columns, c would be gone, so the filter has to add it.
    SQLRSSCValueExprRefPtrList projection = {column(0, columns[0])};
    int32_t distinct = 1;
    EXPECT_EQ(filter.PushProject(projection, distinct), &filter);
    ASSERT_EQ(projection.size(), 2u) << "c is appended for the condition";
    ASSERT_TRUE(projection[1]->IsColumnRef());
    EXPECT_EQ(static_cast<const SQLRSSCColumnRef&>(*projection[1]).GetColumnId(), 2);
    // Two rows (1, 5) and (1, 6) of a and c are distinct, but both give a = 1. Distinct rows from
    // the child would therefore not be distinct in a alone.
    EXPECT_EQ(distinct, 0) << "the added column tells rows apart that the projection would not";
    EXPECT_EQ(child.taken, 2u);
    EXPECT_EQ(child.taken_distinct, 0);
    pSQLRSSCColumnRefList read;
    // The cast is needed because GetCondition returns a const reference while collecting the
    // column references is not a const call.
    const_cast<SQLRSSCSearchCond&>(filter.GetCondition()).GetColumnRefs(0, 1, read);
    ASSERT_EQ(read.size(), 1u);
    // The reference was column 2 of the table. The child's output is now a, c, so without the
    // renumbering the condition would point past its end.
    EXPECT_EQ(read[0]->GetColumnId(), 1) << "c stands at position 1 of the projection";
}

TEST(SQLRSFilter, AChildWithoutRowsNeverEvaluatesTheCondition) {
    const ColumnDescriptor n = sql_column("n", QUARL_INTEGER);
    // n % 0 = 1 raises "22012" whenever it is evaluated.
    auto failing = [&] {
        pSQLRSSCValueExprList l, r;
        // The column in the dividend ties the condition to the row, so this is not the fixed case
        // that the next test covers.
        l.push_back(std::make_unique<SQLRSSCModulo>(std::make_unique<SQLRSSCColumnRef>(0, 0, n),
                                                    std::make_unique<SQLRSSCIntegerConst>(0)));
        r.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
        return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
    };
    SQLRSFilter empty(memory_table({n}, {}), failing());
    test::prepare_tree(empty);
    // An empty child gives an empty result and no exception, though evaluating the condition even
    // once would raise.
    EXPECT_EQ(rows_text(run_tree(empty)), "");
    SQLRSFilter one(memory_table({n}, integers({1})), failing());
    test::prepare_tree(one);
    EXPECT_THROW(run_tree(one), SQLExDEDivisionByZero) << "the condition is evaluated for a row";
}

// A fixed condition that raises raises at the first row, and not where there is none.
TEST(SQLRSFilter, AFixedConditionThatRaisesRaisesOnlyForARow) {
    const ColumnDescriptor n = sql_column("n", QUARL_INTEGER);
    auto failing = [] {
        pSQLRSSCValueExprList l, r;
        // With 1 % 0 no column is involved, so the condition counts as fixed. It must still wait
        // for a first row and not be worked out in advance.
        l.push_back(std::make_unique<SQLRSSCModulo>(std::make_unique<SQLRSSCIntegerConst>(1),
                                                    std::make_unique<SQLRSSCIntegerConst>(0)));
        r.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
        return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
    };
    SQLRSFilter empty(memory_table({n}, {}), failing());
    test::prepare_tree(empty);
    SQLRSFilter one(memory_table({n}, integers({1})), failing());
    test::prepare_tree(one);
    // The second round shows that the failed evaluation leaves no decision behind: after Break the
    // filter raises again for a row and stays quiet without one.
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(rows_text(run_tree(empty)), "");
        empty.Break();
        EXPECT_THROW(run_tree(one), SQLExDEDivisionByZero);
        one.Break();
    }
}

// Each scalar subquery prepares inside the scope of the projection around it, so the scopes nest as deep as the
// subqueries do; the innermost reference reads the outermost row across all of them.
TEST(SQLRSProject, BindsAReferenceAcrossMoreThanTenNestedScopes) {
    constexpr int32_t kDepth = 14;
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    const auto one_row = [&descriptor](int32_t value) { return memory_table({descriptor}, {{sql_integer(value)}}); };
    // This is the innermost projection. Its reference goes 14 blocks outwards, one for each
    // projection that the loop wraps around it.
    std::unique_ptr<SQLRowSource> tree = std::make_unique<SQLRSProject>(
        one_row(0), SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCColumnRef>(-kDepth, 0, descriptor)}, 0);
    for (int32_t level = kDepth - 1; level >= 0; --level) {
        SQLRSSCValueExprRefPtrList list = {std::make_shared<SQLRSSCScalarSubquery>(std::move(tree))};
        // The rows differ by scope: the innermost holds 0, the levels 13 to 1 hold their own
        // number and the outermost holds 42. A reference bound to a wrong scope would show that
        // scope's number instead of 42.
        tree = std::make_unique<SQLRSProject>(one_row(level == 0 ? 42 : level), std::move(list), 0);
    }
    test::prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), "42\n");
}

TEST(SQLRSProject, AnOuterJoinOfOneRowThatStaysAboveIsNotCombinedAgain) {
    // The projection of a combined child computes a column, so it stays, and the outer join of one row with it.
    auto leaf = std::make_unique<CombiningLeaf>(1);
    CombiningLeaf& child = *leaf;
    SQLRSSCValueExprRefPtrList list = {column(0, two_columns()[0]), std::make_shared<SQLRSSCIntegerConst>(7)};
    // A raw pointer is used because the call below may put a new root above the projection; the
    // root it answers owns the tree from then on.
    auto* projection = new SQLRSProject(std::move(leaf), std::move(list), 0);
    SQLSearchCondPtr condition = greater_than(two_columns()[0], 1);
    std::unique_ptr<SQLRowSource> join(projection->CreateConstLeftOuterJoin(condition));
    ASSERT_EQ(join->GetRSType(), kRSConstLeftOuterJoin);
    // Building the join may already have asked the child to combine, so the count is taken
    // afterwards and must not grow while optimizing.
    const int asked = child.asked;
    std::unique_ptr<SQLRowSource> optimised(join.release()->Optimize(nullptr, nullptr));
    EXPECT_EQ(optimised->GetRSType(), kRSConstLeftOuterJoin);
    EXPECT_EQ(child.asked, asked) << "the join does not ask its input to combine again";
}

}  // namespace
}  // namespace tarv
