/*
 * Sends a grouping node the messages of a tree optimiser and checks both its answers and the rows
 * it then yields. Small builders make in-memory inputs, output specifications and comparisons,
 * while leaf classes derived from the memory fetch act as children that take over a projection, a
 * grouping or a join. A test typically pushes one message, reads what came back through the return
 * value and the reference arguments, and then prepares and runs the tree. Pushes rewrite column
 * numbers, so much of the checking is about which position a condition, sort or output reads
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "env/texts/data_languages.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/project.h"
#include "sql/support/rows.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

SQLRow row(int32_t g, int32_t v) {
    return {sql_integer(g), sql_integer(v)};
}

std::unique_ptr<SQLRSMemoryFetch> table(std::vector<SQLRow> rows) {
    return memory_table({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, std::move(rows));
}

// An output of this kind finds its value by column id alone, so it has no expression. The -1
// stands for no particular language, and the set function at the end is only a filler.
SQLRSGroupSpec column(int32_t id) {
    return {nullptr, id, -1, SQLRSGroupSpec::kGroupColumn, SQLRSGroupSpec::kMin};
}

// Here the argument travels in the expression and the column id stays -1. Copies of the
// specification share that one expression, since it is held by a shared pointer.
SQLRSGroupSpec sum_of(int32_t argument) {
    return {std::make_shared<SQLRSSCColumnRef>(0, argument, sql_column("v", QUARL_INTEGER)), -1, -1,
            SQLRSGroupSpec::kSetFunction, SQLRSGroupSpec::kSum};
}

SQLRSGroupSpec count_star() {
    return {nullptr, -1, -1, SQLRSGroupSpec::kCountStar, SQLRSGroupSpec::kMin};
}

// The column is a position in the outputs of the node that the condition is meant for. Aimed at a
// grouping of g and SUM(v), column 1 is the sum; aimed at the leaf, column 1 is v.
SQLSearchCondPtr greater(int32_t column, int32_t value) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::make_unique<SQLRSSCColumnRef>(0, column, sql_column("c", QUARL_INTEGER)));
    r.push_back(std::make_unique<SQLRSSCIntegerConst>(value));
    return std::make_unique<SQLRSSCComparison>(std::move(l), kCompGreaterThan, std::move(r));
}

/// g, SUM(v), grouped by g, over rows (1,10), (2,20), (2,5), (3,1).
std::unique_ptr<SQLRSGroup> sums() {
    // Unfiltered, this gives 1|10, 2|25 and 3|1. Group 2 is the one with two rows, which tells a
    // condition on v apart from one on the sum.
    return std::make_unique<SQLRSGroup>(table({row(1, 10), row(2, 20), row(2, 5), row(3, 1)}),
                                        SQLRSGroupColList{{0, -1}}, SQLRSGroupSpecList{column(0), sum_of(1)});
}

// Prepares and runs in one go, so the tests do all their pushing before they call this.
std::string rows(SQLRowSource& tree) {
    prepare_tree(tree);
    return rows_text(run_tree(tree));
}

// gtest makes a new fixture object for each test, so each runs within an Environment of its own.
class GroupOptimizer : public testing::Test {
protected:
    Environment environment_;
};

TEST_F(GroupOptimizer, AConjunctOnAGroupColumnGoesBelowAndOneOnASumStaysAbove) {
    std::unique_ptr<SQLRSGroup> group = sums();
    // PushFilter moves into this whatever part of the condition the grouping could not take below
    // itself; null means that everything went down.
    SQLSearchCondPtr rest;
    pSQLRSSCSearchCondList both;
    both.push_back(greater(0, 1));   // g > 1
    // Read below the grouping as v > 10, this would drop the row (2,5) and leave a sum of 20 in
    // place of 25.
    both.push_back(greater(1, 10));  // SUM(v) > 10
    EXPECT_EQ(group->PushFilter(std::make_unique<SQLRSSCAnd>(std::move(both)), rest), group.get());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(group->GetChild().GetRSType(), kRSFilter) << "g > 1 filters the input";
    // What is left over still counts columns in the grouping's outputs, so it fits a filter placed
    // directly above it.
    SQLRSFilter above(std::move(group), std::move(rest));
    // The filter below removes group 1 before it forms, and the filter above removes 3|1 because
    // its sum is not over 10.
    EXPECT_EQ(rows(above), "2|25\n");
}

TEST_F(GroupOptimizer, AConjunctOnAGroupColumnOfOneLanguageStaysAbove) {
    // GROUP BY the Dutch text of m HAVING it = 'huis': below, the condition would read the column of every language.
    al_read_data_langs("en_US:b\nnl:a\n");
    ColumnDescriptor multi = sql_column("m", QUARL_ML_STRING, 10);
    // One array element per data language: element 0 holds the English text and element 1 the
    // Dutch.
    multi.depth = 2;
    multi.length_kind = kLengthVariable;
    const auto texts = [](std::string_view english, std::string_view dutch) {
        SQLValueStore value;
        value.SetArray(2);
        value.GetElement(0).SetMLString("en_US", english.data(), static_cast<int32_t>(english.size()));
        // The language code is padded with blanks to the five characters that en_US takes.
        value.GetElement(1).SetMLString("nl   ", dutch.data(), static_cast<int32_t>(dutch.size()));
        return value;
    };
    auto child = memory_table({multi, sql_column("v", QUARL_INTEGER)}, {{texts("house", "huis"), sql_integer(1)},
                                                                        {texts("home", "huis"), sql_integer(2)},
                                                                        {texts("hut", "hut"), sql_integer(3)}});
    // The output and the group column must name the same language, here 1, for the output to show
    // the text that was grouped by.
    SQLRSGroupSpec dutch = column(0);
    dutch.language = 1;
    auto group = std::make_unique<SQLRSGroup>(std::move(child), SQLRSGroupColList{{0, 1}},
                                              SQLRSGroupSpecList{dutch, count_star()});
    pSQLRSSCValueExprList l, r;
    // The reference is built from the descriptor of the grouping's output, so the condition is
    // phrased as one that stands above the grouping.
    l.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, *group->GetColumnDescriptor(0)));
    r.push_back(std::make_unique<SQLRSSCStringConst>("huis"));
    SQLSearchCondPtr rest;
    group->PushFilter(std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r)), rest);
    ASSERT_NE(rest, nullptr);
    EXPECT_NE(group->GetChild().GetRSType(), kRSFilter);
    SQLRSFilter above(std::move(group), std::move(rest));
    // The rows of house and home share the Dutch text huis and so form one group of two. Grouped
    // by both languages together they would be two groups of one.
    EXPECT_EQ(rows(above), "'huis'|2\n");
}

TEST_F(GroupOptimizer, ASortOnGroupColumnsOrdersTheGroupsAndOneOnASumIsRefused) {
    std::unique_ptr<SQLRSGroup> group = sums();
    // Output 1 is the sum, which is not a key of the groups. The refusal has to leave the list
    // whole, so that the caller can still sort by it above.
    SQLSortSpecList onSum{{1, -1, 0}};
    int32_t nulls = 4;
    EXPECT_EQ(group->PushSort(onSum, nulls), 0);
    EXPECT_EQ(onSum.size(), 1u);
    // The third field is the direction, with 1 for descending.
    SQLSortSpecList descending{{0, -1, 1}};
    EXPECT_EQ(group->PushSort(descending, nulls), 1);
    // The flag is an in and out argument: it went in as 4 and is read back after both pushes.
    EXPECT_EQ(nulls, 2);
    // No sort node stands above the grouping here, so the descending order comes from the grouping
    // itself.
    EXPECT_EQ(rows(*group), "3|1\n2|25\n1|10\n");
}

TEST_F(GroupOptimizer, AProjectionKeepsTheOutputsItNeedsInItsOrder) {
    std::unique_ptr<SQLRSGroup> group = sums();
    // Asks for the sum first and g second, the reverse of the order in which the grouping was
    // built.
    SQLRSSCValueExprRefPtrList projection{std::make_shared<SQLRSSCColumnRef>(0, 1, sql_column("s", QUARL_INTEGER)),
                                          std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("g", QUARL_INTEGER))};
    int32_t distinct = 1;
    group->PushProject(projection, distinct);
    // The flag went in as 1, so the 0 shows that the grouping has written to it.
    EXPECT_EQ(distinct, 0);
    ASSERT_EQ(projection.size(), 2u);
    // The list comes back as a map from new to old outputs: entry i names the old output that now
    // stands at position i.
    EXPECT_EQ(static_cast<SQLRSSCColumnRef&>(*projection[0]).GetColumnId(), 1) << "the new output 0 was output 1";
    // The groups are still ordered by g, although g has become the second column.
    EXPECT_EQ(rows(*group), "10|1\n25|2\n1|3\n");

    std::unique_ptr<SQLRSGroup> counted = sums();
    SQLRSSCValueExprRefPtrList nothing;
    counted->PushProject(nothing, distinct);
    EXPECT_EQ(nothing.size(), 1u);
    // The one output that is kept counts the rows of each group. Keys would read 1, 2, 3 and sums
    // 10, 25, 1, whereas only group 2 has two rows.
    EXPECT_EQ(rows(*counted), "1\n2\n1\n") << "each group still yields its row";
}

/// Rows of three integer key columns a, b, c and a value v; NULL where the number is absent.
std::unique_ptr<SQLRSMemoryFetch> keyed(std::vector<std::vector<std::optional<int32_t>>> numbers) {
    // Each inner list needs four numbers, one for each column declared below, as nothing here pads
    // a short row.
    std::vector<SQLRow> rows;
    for (const auto& numbers_of_row : numbers) {
        SQLRow row;
        for (const std::optional<int32_t> n : numbers_of_row)
            row.push_back(n ? sql_integer(*n) : sql_null(QUARL_INTEGER));
        rows.push_back(std::move(row));
    }
    return memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER), sql_column("c", QUARL_INTEGER),
                         sql_column("v", QUARL_INTEGER)},
                        std::move(rows));
}

/// A leaf that takes a projection over as it comes: its columns are then the list's, in the list's order.
class ProjectingLeaf : public SQLRSMemoryFetch {
public:
    ProjectingLeaf() : SQLRSMemoryFetch({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, {}) {}
    // Leaving the list untouched is the acceptance: entry i of the list becomes column i of this
    // leaf. It holds no rows, because the test looks only at how the grouping renumbers itself.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList&, int32_t& distinct) override {
        distinct = 0;
        return this;
    }
};

// Gives the column number of each entry, with -1 for an entry that is no plain column reference.
// That check comes before the cast, which would otherwise be applied to an expression of another
// class.
std::vector<int32_t> column_ids(const SQLRSSCValueExprRefPtrList& list) {
    std::vector<int32_t> ids;
    for (const SQLRSSCValueExprRefPtr& entry : list)
        ids.push_back(entry->IsColumnRef() ? static_cast<const SQLRSSCColumnRef&>(*entry).GetColumnId() : -1);
    return ids;
}

TEST_F(GroupOptimizer, PushedMessagesReadTheChildsColumnsWhereTheOutputsShowThem) {
    // SUM(v), g GROUP BY g HAVING g > 1: the conjunct reads output 1, which is the child's column 0.
    SQLRSGroup filtered(table({row(1, 10), row(2, 20), row(2, 5), row(3, 1)}), {{0, -1}}, {sum_of(1), column(0)});
    SQLSearchCondPtr rest;
    // The condition must be renumbered from 1 to 0 on its way down. Left at 1 it would test v > 1
    // on the child, drop the row (3,1) and give 10|1 and 25|2.
    filtered.PushFilter(greater(1, 1), rest);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(rows(filtered), "25|2\n1|3\n");

    // ORDER BY c with NULLs first over GROUP BY a, b, c: c comes first, a and b after it in their order.
    SQLRSGroup sorted(keyed({{2, 1, 5, 1}, {1, 1, 5, 1}, {1, 2, std::nullopt, 1}, {1, 1, 4, 1}, {1, 2, 5, 1}}),
                      {{0, -1}, {1, -1}, {2, -1}}, {column(0), column(1), column(2), count_star()});
    SQLSortSpecList on_c{{2, -1, 0}};
    int32_t nulls = 1;
    EXPECT_EQ(sorted.PushSort(on_c, nulls), 1);
    ASSERT_EQ(sorted.GetGroupCols().size(), 3u);
    // With c moved to the front, one comparison of the keys both separates the groups and delivers
    // the requested order. The columns a and b follow to break ties.
    EXPECT_EQ(sorted.GetGroupCols()[0].columnId, 2);
    EXPECT_EQ(sorted.GetGroupCols()[1].columnId, 0);
    EXPECT_EQ(sorted.GetGroupCols()[2].columnId, 1);
    // The outputs keep their places a, b, c, count; only the order of the rows has changed. Among
    // the rows with c = 5, a decides first and then b.
    EXPECT_EQ(rows(sorted), "1|2|NULL|1\n1|1|4|1\n1|1|5|1\n1|2|5|1\n2|1|5|1\n");

    // SELECT COUNT(*) + SUM(v), g, g: the entry's second output goes to the end, the repeated g goes.
    SQLRSGroup projected(table({row(1, 10), row(2, 20)}), {{0, -1}}, {column(0), sum_of(1), count_star()});
    // The outputs are g at 0, the sum at 1 and the count at 2. The addition reads 2 and 1, and the
    // other two entries both read 0.
    SQLRSSCValueExprRefPtrList needed{
        std::make_shared<SQLRSSCAdd>(std::make_unique<SQLRSSCColumnRef>(0, 2, sql_column("n", QUARL_INTEGER)),
                                     std::make_unique<SQLRSSCColumnRef>(0, 1, sql_column("s", QUARL_INTEGER))),
        std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("g", QUARL_INTEGER)),
        std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("g", QUARL_INTEGER))};
    int32_t distinct = 0;
    projected.PushProject(needed, distinct);
    // Each entry first claims one place: 2 for the addition, then 0 for g. The sum, which the
    // addition reads as well, follows at the end, and the second g adds nothing.
    EXPECT_EQ(column_ids(needed), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(rows(projected), "1|1|10\n1|2|20\n");

    // SUM(v), g over a child that takes the projection [v, g]: the argument and the group column follow.
    SQLRSGroup narrowed(std::make_unique<ProjectingLeaf>(), {{0, -1}}, {column(0), sum_of(1)});
    SQLRSSCValueExprRefPtrList sum_first{std::make_shared<SQLRSSCColumnRef>(0, 1, sql_column("s", QUARL_INTEGER)),
                                         std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("g", QUARL_INTEGER))};
    narrowed.PushProject(sum_first, distinct);
    // The child now delivers v at 0 and g at 1, so the group column has to move from 0 to 1 or the
    // grouping would go by v.
    EXPECT_EQ(narrowed.GetGroupCols()[0].columnId, 1);
    ASSERT_EQ(narrowed.GetGroupSpecs().size(), 2u);
    EXPECT_EQ(narrowed.GetGroupSpecs()[1].columnId, 1) << "the output of g reads the child's column 1";
    pSQLRSSCColumnRefList argument;
    // Collects the references inside the argument of SUM, since a set function's input is found
    // there and not in the specification's column id.
    narrowed.GetGroupSpecs()[0].expression->GetColumnRefs(0, 1, argument);
    ASSERT_EQ(argument.size(), 1u);
    EXPECT_EQ(argument[0]->GetColumnId(), 0) << "SUM reads v at the child's column 0";
}

/// A leaf whose database groups: it takes every grouping pushed at it.
class GroupingLeaf : public SQLRSMemoryFetch {
public:
    GroupingLeaf() : SQLRSMemoryFetch({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, {}) {}

    // Emptied lists together with ok = 1 report that the grouping now happens in this leaf.
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override {
        // Has to come before the list is cleared, or the count would always be 0.
        taken = specifications.size();
        columns.clear();
        specifications.clear();
        ok = 1;
        return this;
    }

    size_t taken = 0;
};

TEST_F(GroupOptimizer, AGroupingPassesAFilterThatReadsOnlyGroupColumns) {
    struct Case {
        const char* what;
        // Column of the leaf that the filter compares with 1.
        int32_t column;
        SQLRSGroupSpecList specifications;
        int32_t accepted;
        // Number of specifications that reach the leaf, or 0 when the filter keeps the grouping
        // above itself.
        size_t taken;
    };
    // In the second case the filter would lose sight of g once it stands above the grouping, so
    // one specification becomes two. In the third it must see each v before the rows are added up,
    // which no output of the grouping can offer.
    const Case cases[] = {
        {"g > 1, g an output", 0, {sum_of(1), column(0)}, 1, 2},
        {"g > 1, g grouped but no output", 0, {sum_of(1)}, 1, 2},
        {"v > 1, v summed", 1, {column(0), sum_of(1)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto leaf = std::make_unique<GroupingLeaf>();
        // The filter takes ownership of the leaf, so this reference is good only while the filter
        // lives.
        GroupingLeaf& grouping = *leaf;
        SQLRSFilter filter(std::move(leaf), greater(c.column, 1));
        SQLRSGroupColList columns{{0, -1}};
        // PushGroup edits the list in place; working on a copy keeps the case's own list for the
        // comparison of sizes.
        SQLRSGroupSpecList specifications = c.specifications;
        // Starts at a value that is neither answer, so a call that left it alone would be noticed.
        int32_t accepted = -1;
        filter.PushGroup(columns, specifications, accepted);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(grouping.taken, c.taken) << "an output is added for a group column that the filter reads";
        if (accepted == 0) {
            EXPECT_EQ(specifications.size(), c.specifications.size()) << "the list is as it came";
        }
        if (accepted == 1) {
            pSQLRSSCColumnRefList read;
            // GetCondition gives a const view and the cast lifts that for the collection. The
            // references are only read here.
            const_cast<SQLRSSCSearchCond&>(filter.GetCondition()).GetColumnRefs(0, 1, read);
            ASSERT_EQ(read.size(), 1u);
            // Before the push the filter read column 0. In the first case g is already output 1,
            // and in the second it is appended behind the sum, which is position 1 again.
            EXPECT_EQ(read[0]->GetColumnId(), 1) << "the filter reads the grouped output of g";
        }
    }
}

/// A leaf of a multi-language column m (two languages) and v that takes a grouping over.
class LanguageGroupingLeaf : public SQLRSMemoryFetch {
public:
    explicit LanguageGroupingLeaf(const ColumnDescriptor& multi)
        : SQLRSMemoryFetch({multi, sql_column("v", QUARL_INTEGER)}, {}) {}

    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override {
        // Counts calls and not specifications, so the number can be compared directly with the 0
        // or 1 of the answer.
        ++taken;
        columns.clear();
        specifications.clear();
        ok = 1;
        return this;
    }

    int taken = 0;
};

TEST_F(GroupOptimizer, AFilterOnAMultiLanguageGroupColumnLetsTheGroupingPassOnlyInTheGroupingsLanguage) {
    al_read_data_langs("en_US:b\nnl:a\n");
    ColumnDescriptor multi = sql_column("m", QUARL_ML_STRING, 10);
    multi.depth = 2;
    // Makes a new reference on each call, because each function or condition owns its argument.
    auto reference = [&] { return std::make_unique<SQLRSSCColumnRef>(0, 0, multi); };
    auto in_language = [&](std::unique_ptr<SQLRSSCMLFunction> function) {
        function->AddArgument(reference());
        return function;
    };
    auto equals = [](SQLValueExprPtr left, SQLValueExprPtr right) {
        pSQLRSSCValueExprList l, r;
        l.push_back(std::move(left));
        r.push_back(std::move(right));
        return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
    };
    struct Case {
        const char* what;
        SQLSearchCondPtr condition;
        int32_t accepted;
    };
    // Once grouped in language 1, m is a single Dutch text. A condition on another language, on
    // the indicator or on the whole array can no longer be answered from it.
    Case cases[] = {
        {"the grouping's language",
         equals(in_language(std::make_unique<SQLRSSCMLOneLang>(1)), std::make_unique<SQLRSSCStringConst>("huis")), 1},
        {"another language",
         equals(in_language(std::make_unique<SQLRSSCMLOneLang>(0)), std::make_unique<SQLRSSCStringConst>("house")), 0},
        {"the language indicator",
         equals(in_language(std::make_unique<SQLRSSCMLCheckInLang>(1)), std::make_unique<SQLRSSCIntegerConst>(1)), 0},
        {"the whole column", std::make_unique<SQLRSSCIsNull>(reference()), 0},
    };
    // The loop variable is not const because the condition is held by a unique pointer and is
    // moved out into the filter.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto leaf = std::make_unique<LanguageGroupingLeaf>(multi);
        LanguageGroupingLeaf& grouping = *leaf;
        SQLRSFilter filter(std::move(leaf), std::move(c.condition));
        SQLRSGroupSpec dutch = column(0);
        dutch.language = 1;
        SQLRSGroupColList columns{{0, 1}};
        SQLRSGroupSpecList specifications{dutch};
        int32_t accepted = -1;
        filter.PushGroup(columns, specifications, accepted);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(grouping.taken, c.accepted);
        if (c.accepted == 0) {
            EXPECT_EQ(specifications.size(), 1u) << "the specifications as they came";
        }
    }
}

TEST_F(GroupOptimizer, AGroupingWithoutColumnsStaysAboveAFilter) {
    // SELECT SUM(v) FROM t WHERE g > 5 yields one row though no row passes.
    auto filter = std::make_unique<SQLRSFilter>(table({row(1, 10)}), greater(0, 5));
    SQLRSGroupColList none;
    SQLRSGroupSpecList specifications{sum_of(1)};
    // Starts as accepted, so that the 0 below must have been written by the refusal.
    int32_t accepted = 1;
    EXPECT_EQ(filter->PushGroup(none, specifications, accepted), filter.get());
    EXPECT_EQ(accepted, 0);
    // Optimize may put another node at the root, so ownership is taken from the pointer it returns
    // and not from the node it was called on.
    SQLRowSource* tree = (new SQLRSGroup(std::move(filter), {}, {sum_of(1)}))->Optimize(nullptr, nullptr);
    std::unique_ptr<SQLRowSource> owned(tree);
    // The only row has g = 1 and fails g > 5, so SUM runs over nothing and is NULL, still in a row
    // of its own.
    EXPECT_EQ(rows(*owned), "NULL\n");
}

TEST_F(GroupOptimizer, AGroupingWithoutColumnsKeepsAConditionOfNoColumnAbove) {
    // SELECT SUM(v) FROM t HAVING 1 > 5 yields no row; below the grouping it would yield one.
    pSQLRSSCValueExprList l, r;
    l.push_back(std::make_unique<SQLRSSCIntegerConst>(1));
    r.push_back(std::make_unique<SQLRSSCIntegerConst>(5));
    SQLSearchCondPtr never = std::make_unique<SQLRSSCComparison>(std::move(l), kCompGreaterThan, std::move(r));
    auto group = std::make_unique<SQLRSGroup>(table({row(1, 10)}), SQLRSGroupColList{}, SQLRSGroupSpecList{sum_of(1)});
    SQLSearchCondPtr rest;
    // A condition without columns trivially reads nothing but group columns, so that test alone
    // would let it pass. The missing group columns have to hold it back.
    EXPECT_EQ(group->PushFilter(std::move(never), rest), group.get());
    ASSERT_NE(rest, nullptr);
    std::unique_ptr<SQLRowSource> filtered = std::make_unique<SQLRSFilter>(std::move(group), std::move(rest));
    EXPECT_EQ(rows(*filtered), "");
}

/// A leaf of one database that answers the optimiser as a combined node and whose rows it never delivers when the
/// given columns are NULL.
class CombinableLeaf : public SQLRSMemoryFetch {
public:
    CombinableLeaf() : SQLRSMemoryFetch({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, {}) {
        SetDBInstance(std::make_unique<SQLDatabaseInstance>());
    }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList*,
                              int32_t& combined) override {
        // The clone is released from its owner, so whoever receives the pointer has to delete it.
        // A grouping that keeps the answer to itself must do that too.
        instance = GetDBInstance()->Clone().release();
        tables = 1;
        combined = 1;
        return this;
    }
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 1; }
};

/// A leaf whose database groups only by columns that it selects too, as the driver's fetch does.
class SelectingGroupingLeaf : public SQLRSMemoryFetch {
public:
    SelectingGroupingLeaf() : SQLRSMemoryFetch({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, {}) {}

    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override {
        // Copied before the lists are cleared, so the test can see what was offered even after the
        // grouping is taken.
        offered = specifications;
        // Every group column needs an output that shows it. An empty list of group columns passes,
        // as all_of holds for an empty range.
        ok = std::ranges::all_of(columns, [&](const SQLRSGroupCol& column) {
            return std::ranges::any_of(specifications, [&](const SQLRSGroupSpec& spec) {
                return spec.kind == SQLRSGroupSpec::kGroupColumn && spec.columnId == column.columnId;
            });
        });
        // A refusal returns with both lists untouched, so the caller can go on using them.
        if (ok == 0) return this;
        columns.clear();
        specifications.clear();
        return this;
    }

    SQLRSGroupSpecList offered;
};

TEST_F(GroupOptimizer, AGroupingColumnThatIsNoOutputGoesToTheChildBehindTheOutputsAndAProjectionLeavesItOut) {
    auto leaf = std::make_unique<SelectingGroupingLeaf>();
    SelectingGroupingLeaf& grouping = *leaf;
    auto group =
        std::make_unique<SQLRSGroup>(std::move(leaf), SQLRSGroupColList{{0, -1}}, SQLRSGroupSpecList{sum_of(1)});
    // Nothing in the outputs shows g, so the leaf would refuse the grouping as it stands. It is
    // accepted because g is offered as an extra output behind the sum.
    std::unique_ptr<SQLRowSource> optimized(group.release()->Optimize(nullptr, nullptr));
    ASSERT_EQ(grouping.offered.size(), 2u);
    EXPECT_EQ(grouping.offered[0].kind, SQLRSGroupSpec::kSetFunction);
    EXPECT_EQ(grouping.offered[1].kind, SQLRSGroupSpec::kGroupColumn);
    EXPECT_EQ(grouping.offered[1].columnId, 0);
    // The extra output must not reach the consumer, so a projection takes the grouping's place at
    // the root and passes on the sum alone.
    auto* project = dynamic_cast<SQLRSProject*>(optimized.get());
    ASSERT_NE(project, nullptr) << "the grouping is the child's";
    EXPECT_EQ(&project->GetChild(), &grouping);
    EXPECT_EQ(project->NumResultCols(), 1) << "the sum alone, as the grouping gave it";

    // A child that groups nothing leaves the grouping above it with its outputs as they came.
    auto kept = std::make_unique<SQLRSGroup>(table({row(1, 10), row(1, 5)}), SQLRSGroupColList{{0, -1}},
                                             SQLRSGroupSpecList{sum_of(1)});
    // Kept for the identity check only, since the unique pointer gives the node up on the next
    // line.
    SQLRSGroup* above = kept.get();
    std::unique_ptr<SQLRowSource> same(kept.release()->Optimize(nullptr, nullptr));
    ASSERT_EQ(same.get(), above);
    EXPECT_EQ(above->GetGroupSpecs().size(), 1u);
    EXPECT_EQ(rows(*same), "15\n");
}

TEST_F(GroupOptimizer, AGroupingLetsTheJoinsBelowCombineButIsNoCombinedNodeItself) {
    // A join above that took the grouping for a combined node would ask it to create the join, which it cannot.
    SQLRSGroup group(std::make_unique<CombinableLeaf>(), SQLRSGroupColList{{0, -1}}, SQLRSGroupSpecList{column(0)});
    const SQLDatabaseInstance* instance = nullptr;
    int32_t changed = 0;
    // Starts at -1, so the expected 0 cannot be a value that was simply left there.
    int32_t combined = -1;
    EXPECT_EQ(group.CombineJoin(instance, changed, nullptr, combined), &group);
    EXPECT_EQ(combined, 0);
    EXPECT_EQ(instance, nullptr) << "the child's instance is not handed on, and is freed";
    EXPECT_EQ(changed, 1) << "the child reported a combination";
}

TEST_F(GroupOptimizer, AGroupingWithoutColumnsRejectsNoNullifiedRowAsItsOneRowStands) {
    const SQLColumnRanges nulls{{0, 1}};
    SQLRSGroup grouped(std::make_unique<CombinableLeaf>(), SQLRSGroupColList{{0, -1}}, SQLRSGroupSpecList{column(0)});
    // With a group column, no input rows means no groups, so a child that rejects everything makes
    // the grouping reject everything.
    EXPECT_EQ(grouped.RejectsAllOnNullifiedCols(0, nulls), 1) << "the child's answer";
    SQLRSGroup whole(std::make_unique<CombinableLeaf>(), SQLRSGroupColList{}, SQLRSGroupSpecList{sum_of(1)});
    EXPECT_EQ(whole.RejectsAllOnNullifiedCols(0, nulls), 0) << "SUM over no rows is still one row";
}

}  // namespace
}  // namespace tarv::test
