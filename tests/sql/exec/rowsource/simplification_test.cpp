// The simplification pass over trees of operators: which columns each keeps, what it asks of its inputs, what it
// reports, and that the pruned tree still gives the rows of the whole one.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/clear_unref.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/nullify.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/exec/simplify_info.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

ColumnDescriptor integer(const char* name) {
    return sql_column(name, QUARL_INTEGER);
}

/// A table of `columns` integer columns; row r holds 10 * r + c in column c.
std::vector<SQLRow> numbered_rows(int32_t columns, int32_t rows) {
    std::vector<SQLRow> table;
    for (int32_t r = 0; r < rows; ++r) {
        SQLRow row;
        for (int32_t c = 0; c < columns; ++c) row.push_back(sql_integer(10 * r + c));
        table.push_back(std::move(row));
    }
    return table;
}

/// A leaf that remembers what its parent asked of it, as "id:languages" entries, or "NULL" without a record.
class UsageProbe : public SQLRSMemoryFetch {
public:
    // The columns all share one descriptor named x, so these tests tell columns apart by position
    // and by value, not by name.
    UsageProbe(int32_t columns, std::vector<SQLRow> rows)
        : SQLRSMemoryFetch(std::vector<ColumnDescriptor>(static_cast<size_t>(columns), integer("x")), std::move(rows)) {
    }

    // Answers itself and leaves the mapping of the record empty, which a parent takes to mean that
    // this input did not renumber its columns.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override {
        // A missing record gives "NULL" and a record that asks for nothing gives an empty string.
        // The two must stay apart: without a record an operator keeps all its columns, with an
        // empty one it may drop them.
        asked = info == nullptr ? "NULL" : "";
        if (info == nullptr) return this;
        ColumnUsageInfo& usage = info->Usage();
        for (bool more = usage.First(); more; more = usage.Next()) {
            if (!asked.empty()) asked += ",";
            asked += std::to_string(usage.ColumnId()) + ":" + std::to_string(usage.Usage().languages);
            // An "i" after the languages marks an entry whose langInd is set.
            if (usage.Usage().langInd != 0) asked += "i";
        }
        return this;
    }

    // Stays as it is when the parent never passes the call on, so that case differs from both
    // "NULL" and the empty string.
    std::string asked = "not asked";
};

std::unique_ptr<UsageProbe> probe(int32_t columns, int32_t rows = 3) {
    return std::make_unique<UsageProbe>(columns, numbered_rows(columns, rows));
}

SQLRSSCValueExprRefPtr ref(int32_t column) {
    return std::make_shared<SQLRSSCColumnRef>(0, column, integer("x"));
}

SQLRSSCValueExprRefPtrList refs(std::initializer_list<int32_t> columns) {
    SQLRSSCValueExprRefPtrList list;
    for (int32_t column : columns) list.push_back(ref(column));
    return list;
}

// Builds a comparison with one value on each side: the given column on the left and `right`, which
// the condition takes over, on the right.
SQLSearchCondPtr compare(int32_t left_column, int oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList left, right_list;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, left_column, integer("x")));
    right_list.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(left), oper, std::move(right_list));
}

SQLSearchCondPtr columns_equal(int32_t a, int32_t b) {
    return compare(a, kCompEqual, std::make_unique<SQLRSSCColumnRef>(0, b, integer("x")));
}

/// A record that asks for `columns`, each in the languages given beside it.
std::unique_ptr<SQLRSSimplifyInfo> asking(std::initializer_list<std::pair<int32_t, uint64_t>> columns) {
    auto info = std::make_unique<SQLRSSimplifyInfo>();
    for (auto [column, languages] : columns) info->Usage().Add(column, {.languages = languages, .langInd = 0});
    return info;
}

// Lists the column ids in the order in which the record walks them. The walk uses the record's own
// First and Next, so it must not run inside another walk over the same record.
std::vector<int32_t> usage_ids(SQLRSSimplifyInfo& info) {
    std::vector<int32_t> ids;
    for (bool more = info.Usage().First(); more; more = info.Usage().Next()) ids.push_back(info.Usage().ColumnId());
    return ids;
}

std::string prepared_rows(SQLRowSource& tree) {
    prepare_tree(tree);
    return rows_text(run_tree(tree));
}

/// The rows of a tree that has gone through the pass from its root, as a statement's tree does.
std::string simplified_rows(std::unique_ptr<SQLRowSource> tree) {
    // Simplify may answer another operator and delete the one it was called on, as a projection
    // extension does, so the pointer is released first and the answer becomes the new owner. The
    // nullptr says that no parent limits the columns, which makes this the root.
    std::unique_ptr<SQLRowSource> root(tree.release()->Simplify(nullptr));
    return prepared_rows(*root);
}

using Mapping = std::vector<int32_t>;

// Gives each test a fresh environment and the full set of languages. Members are initialised in
// the order of their declaration, so the environment exists before the language set is read.
class Simplification : public testing::Test {
protected:
    Environment environment;
    uint64_t all = sql_full_language_set();
};

TEST_F(Simplification, AProjectionKeepsWhatItsParentAsksForAndAsksItsChildForWhatThatReads) {
    // The mapping is indexed by the old column id and holds the new one, or -1 for a column that
    // is gone. An empty mapping means that nothing moved.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int32_t, uint64_t>> asked;  // empty with `root`
        bool root;
        int32_t distinct;
        Mapping mapping;
        const char* childAsked;
        int32_t columns;
    };
    // With column 2 asked of three, {-1, -1, 0} says that columns 0 and 1 are gone and 2 is now 0.
    // DISTINCT may drop none, since rows that differ in an unread column alone would merge. With
    // nothing asked, one column has to remain, because a row still needs something to hold.
    const Case cases[] = {
        {"the parent needs column 2 only", {{2, 1}}, false, 0, {-1, -1, 0}, "2:1", 1},
        {"DISTINCT keeps every column", {{2, 1}}, false, 1, {0, 1, 2}, "0:1,1:1,2:1", 3},
        {"the root keeps every column", {}, true, 0, {}, "0:1,1:1,2:1", 3},
        {"nothing needed leaves the constant 0", {}, false, 0, {-1, -1, -1}, "", 1},
        {"an id beyond the columns is ignored", {{0, 1}, {5, 1}}, false, 0, {0, -1, -1}, "0:1", 1},
    };
    for (const Case& c : cases) {
        auto leaf = probe(3);
        // The projection takes the leaf over, so a reference is kept to read what the leaf was
        // asked.
        UsageProbe& child = *leaf;
        SQLRSProject project(std::move(leaf), refs({0, 1, 2}), c.distinct);
        std::unique_ptr<SQLRSSimplifyInfo> info = c.root ? nullptr : asking(c.asked);
        EXPECT_EQ(project.Simplify(info.get()), &project) << c.what;
        // The root case has no record, so there is no mapping to look at.
        if (info) {
            EXPECT_EQ(info->Mapping(), c.mapping) << c.what;
        }
        EXPECT_EQ(child.asked, c.childAsked) << c.what;
        EXPECT_EQ(project.NumResultCols(), c.columns) << c.what;
    }
    // The single column left is the constant 0, which reads nothing from the child. The child's
    // two rows must still give two rows, as an operator above may be counting them.
    auto leaf = probe(3, 2);
    SQLRSProject project(std::move(leaf), refs({0, 1, 2}), 0);
    std::unique_ptr<SQLRSSimplifyInfo> none = asking({});
    project.Simplify(none.get());
    EXPECT_TRUE(project.GetProjection()[0]->IsIntegerConst());
    EXPECT_EQ(prepared_rows(project), "0\n0\n") << "one row for each row of the child";
}

TEST_F(Simplification, AFilterKeepsTheColumnsOfItsConditionAndReadsThemWhereTheyMoved) {
    // SELECT c0 FROM (SELECT c0, c1, c2, c3 FROM t) WHERE c3 > 12: the inner projection keeps c0 and c3, and c3
    // becomes its column 1.
    auto inner = std::make_unique<SQLRSProject>(probe(4), refs({0, 1, 2, 3}), 0);
    SQLRSProject& below = *inner;
    // Column 3 holds 3, 13 and 23 in the three rows, so c3 > 12 keeps the last two, whose c0 is 10
    // and 20.
    auto filter = std::make_unique<SQLRSFilter>(
        std::move(inner), compare(3, kCompGreaterThan, std::make_unique<SQLRSSCIntegerConst>(12)));
    SQLRSFilter& kept = *filter;
    auto top = std::make_unique<SQLRSProject>(std::move(filter), refs({0}), 0);
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{0, all}});
    // The condition is the sole reader of c3. Had the filter not added it to the record, the
    // projection below would drop it; had the filter not applied the mapping afterwards, the
    // condition would still read column 3 of an input that now has two columns.
    top->Simplify(nullptr);
    EXPECT_EQ(below.NumResultCols(), 2);
    pSQLRSSCColumnRefList read;
    kept.GetColumnRefs(0, kLocalColumnRefs, read);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back()->GetColumnId(), 1);
    EXPECT_EQ(prepared_rows(*top), "10\n20\n");
}

TEST_F(Simplification, AConstantLeftOuterJoinKeepsTheColumnsOfItsConditionAndReadsThemWhereTheyMoved) {
    // The projection below keeps c0 and c2 of its three columns; the join's condition then reads c2 as column 1.
    auto inner = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    SQLRSProject& below = *inner;
    SQLRSConstLeftOuterJoin join(std::move(inner),
                                 compare(2, kCompGreaterThan, std::make_unique<SQLRSSCIntegerConst>(11)));
    // The record asks for c0 alone. The condition adds c2, the projection then keeps c0 and c2,
    // and the mapping {0, -1, 1} moves the condition's reference from 2 to 1.
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{0, all}});
    EXPECT_EQ(join.Simplify(info.get()), &join);
    EXPECT_EQ(info->Mapping(), (Mapping{0, -1, 1}));
    EXPECT_EQ(usage_ids(*info), (std::vector<int32_t>{0, 2})) << "the condition's column is asked too";
    EXPECT_EQ(below.NumResultCols(), 2);
    pSQLRSSCColumnRefList read;
    join.GetJoinCondition()->GetColumnRefs(0, kLocalColumnRefs, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front()->GetColumnId(), 1);
    EXPECT_EQ(join.NumResultCols(), 2);
    // c2 holds 2, 12 and 22, and c2 > 11 keeps the last two. Column c2 stays in the output as
    // well, because the join passes on what its child kept.
    EXPECT_EQ(prepared_rows(join), "10|12\n20|22\n");
}

TEST_F(Simplification, AProjectionExtensionThatNothingAboveReadsTakesItselfOut) {
    struct Case {
        std::initializer_list<std::pair<int32_t, uint64_t>> asked;
        bool stays;
        Mapping mapping;
    };
    // The table has columns 0 to 3 and the extension adds the constant 7 as column 4. Asking for 0
    // and 2 needs no added column, so the extension leaves; the table's columns keep their numbers
    // and 4 maps to -1. Asking for 4 or beyond keeps it, and no mapping is written.
    const Case cases[] = {
        {{{0, 1}, {2, 1}}, false, {0, 1, 2, 3, -1}},
        {{{4, 1}}, true, {}},
        {{{9, 1}}, true, {}},  // at N or beyond the list: still an extension column
    };
    for (const Case& c : cases) {
        auto leaf = probe(4);
        SQLRowSource* table = leaf.get();
        auto extension = std::make_unique<SQLRSProjectExtension>(
            std::move(leaf), 4, SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCIntegerConst>(7)});
        std::unique_ptr<SQLRSSimplifyInfo> info = asking(c.asked);
        SQLRowSource* answer = extension->Simplify(info.get());
        EXPECT_EQ(info->Mapping(), c.mapping);
        // When the extension stays it still owns the table. When it goes it has already deleted
        // itself, so the smart pointer must let go without deleting, and the table that came back
        // belongs to the test.
        if (c.stays) {
            EXPECT_EQ(answer, extension.get());
        } else {
            EXPECT_EQ(answer, table);
            (void)extension.release();  // deleted itself
            delete answer;
        }
    }
}

TEST_F(Simplification, ASortKeepsItsKeysThoughNothingAboveReadsThem) {
    // SELECT c0 FROM (SELECT c0, c1, c2 FROM t) ORDER BY c2 DESC: c1 goes, c2 stays as the sort's key, now 1.
    auto inner = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    SQLRSProject& below = *inner;
    // The key has order 1, which sorts c2 from high to low: 22, 12, 2 belong to the rows whose c0
    // is 20, 10, 0. The sort must renumber its key from 2 to 1 once the projection below has
    // dropped c1.
    auto sort =
        std::make_unique<SQLRSSort>(std::move(inner), SQLSortSpecList{{.column = 2, .language = -1, .order = 1}}, 1);
    SQLRSSort& sorting = *sort;
    auto top = std::make_unique<SQLRSProject>(std::move(sort), refs({0}), 0);
    top->Simplify(nullptr);
    EXPECT_EQ(below.NumResultCols(), 2);
    EXPECT_EQ(sorting.GetKeys()[0].column, 1);
    EXPECT_EQ(prepared_rows(*top), "20\n10\n0\n");

    auto leaf = probe(2);
    UsageProbe& child = *leaf;
    SQLRSSort root(std::move(leaf), SQLSortSpecList{{.column = 1}}, 1);
    root.Simplify(nullptr);
    EXPECT_EQ(child.asked, "NULL") << "a sort hands a missing record on as it is";
}

// The join's output is the left input's columns 0 to 2 followed by the right input's as 3 and 4.
// The parent asks for 4, which is the right input's column 1, and the condition adds 0 and 3,
// which are column 0 of either side, in every language. Afterwards the right input's ids are
// shifted back by 3, so the record reads 0, 3, 4.
TEST_F(Simplification, AJoinSplitsTheUsageBetweenItsInputsAndGivesItBackWhole) {
    auto left = probe(3);
    auto right = probe(2);
    UsageProbe& l = *left;
    UsageProbe& r = *right;
    SQLRSJoin join(kJoinInner, std::move(left), std::move(right), columns_equal(0, 3));
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{4, 1}});
    join.Simplify(info.get());
    EXPECT_EQ(l.asked, "0:" + std::to_string(all));
    EXPECT_EQ(r.asked, "0:" + std::to_string(all) + ",1:1");
    EXPECT_EQ(usage_ids(*info), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_TRUE(info->Mapping().empty()) << "neither input renumbered";
}

TEST_F(Simplification, AJoinReportsTheMappingOfBothInputsOverItsWholeOutput) {
    struct Case {
        const char* what;
        bool leftProjects;
        bool rightProjects;
        std::initializer_list<std::pair<int32_t, uint64_t>> asked;
        Mapping mapping;
    };
    // The right input's new ids begin after the columns that the left one kept. In the last case
    // column 1 of the left becomes 0 and is its only column, so column 3, the first of the right,
    // becomes 1. In the case before it the right input moved nothing, yet its columns go from 3
    // and 4 to 2 and 3, because the left one lost a column.
    const Case cases[] = {
        {"only the right input renumbers", false, true, {{4, 1}}, {0, 1, 2, -1, 3}},
        {"only the left input renumbers", true, false, {{0, 1}, {2, 1}}, {0, -1, 1, 2, 3}},
        {"both renumber", true, true, {{1, 1}, {3, 1}}, {-1, 0, -1, 1, -1}},
    };
    for (const Case& c : cases) {
        // An input without a projection is a bare probe, which never renumbers; wrapping it in a
        // projection lets it drop columns.
        std::unique_ptr<SQLRowSource> left = probe(3);
        std::unique_ptr<SQLRowSource> right = probe(2);
        if (c.leftProjects) left = std::make_unique<SQLRSProject>(std::move(left), refs({0, 1, 2}), 0);
        if (c.rightProjects) right = std::make_unique<SQLRSProject>(std::move(right), refs({0, 1}), 0);
        auto join = std::make_unique<SQLRSJoin>(kJoinInner, std::move(left), std::move(right), nullptr);
        SQLRSJoin& joined = *join;
        std::unique_ptr<SQLRSSimplifyInfo> info = asking(c.asked);
        joined.Simplify(info.get());
        EXPECT_EQ(info->Mapping(), c.mapping) << c.what;
    }
}

TEST_F(Simplification, AJoinKeepsTheColumnsThatFeedItsParametersAndRenumbersThem) {
    // The right rows whose key equals the left row's column 2, which no one above reads; the left projection drops
    // its column 1, so that column 2 becomes 1.
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_INTEGER, 0, 1);
    auto right = memory_table({integer("k"), integer("v")},
                              {{sql_integer(2), sql_integer(100)}, {sql_integer(12), sql_integer(112)}});
    // The table's key refers to the parameter object itself, so this has to come before the
    // unique_ptr is moved into the join. Moving the pointer leaves the object where it is, and the
    // reference stays good.
    right->SetKey(0, *parameter);
    auto left = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    SQLRSProject& below = *left;
    auto join = std::make_unique<SQLRSJoin>(kJoinInner, std::move(left), std::move(right), nullptr);
    // For each left row the join puts column 2 into the parameter. After the pruning the left
    // input has two columns, so an outer reference still at 2 would point past them.
    join->AddOuterReference(2, std::move(parameter));
    auto top = std::make_unique<SQLRSProject>(std::move(join), refs({0, 4}), 0);
    top->Simplify(nullptr);
    EXPECT_EQ(below.NumResultCols(), 2);
    // The left rows have 2, 12 and 22 in column 2. The right table has the keys 2 and 12, so the
    // third left row finds no partner.
    EXPECT_EQ(prepared_rows(*top), "0|100\n10|112\n");
}

TEST_F(Simplification, ACompanyNumberJoinKeepsAndRenumbersItsCompanyColumns) {
    // The join is given plain pointers to these parameters, so they are declared before it and
    // outlive it.
    SQLParameter company, language;
    company.SetType(QUARL_INTEGER, 0, 1);
    language.SetType(QUARL_INTEGER, 0, 1);
    auto left = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    // Company column 2 is read by the join itself and not by the parent, which asks for 0. The
    // left projection therefore keeps 0 and 2, the company column becomes 1, and the right input's
    // single column moves from 3 to 2.
    SQLRSCompnrJoin join(kJoinInner, std::move(left), probe(1), nullptr, {2}, {&company}, &language);
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{0, 1}});
    join.Simplify(info.get());
    EXPECT_EQ(join.GetCompnrColumns(), (std::vector<int32_t>{1}));
    EXPECT_EQ(info->Mapping(), (Mapping{0, -1, 1, 2}));
}

// A grouping column is given by its id and has no expression; sum_of does the reverse, with an
// expression and -1 as the id.
SQLRSGroupSpec group_column(int32_t column) {
    return {nullptr, column, -1, SQLRSGroupSpec::kGroupColumn, SQLRSGroupSpec::kMin};
}

SQLRSGroupSpec sum_of(int32_t column) {
    return {ref(column), -1, -1, SQLRSGroupSpec::kSetFunction, SQLRSGroupSpec::kSum};
}

SQLRSGroupSpec count_star() {
    return {nullptr, -1, -1, SQLRSGroupSpec::kCountStar, SQLRSGroupSpec::kMin};
}

TEST_F(Simplification, AGroupingDropsTheSpecificationsNobodyReadsButKeepsItsGroupingColumns) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int32_t, uint64_t>> asked;
        bool root;
        Mapping mapping;
        const char* childAsked;
        int32_t columns;
    };
    // The cases hold plain pointers into these strings, so the strings must be named locals that
    // live as long as the cases do.
    const std::string every = std::to_string(all);
    const std::string childOfSum = "0:" + every + ",2:1";
    const std::string childOfNone = "0:" + every;
    const std::string childOfAll = "0:" + every + ",2:" + every;
    // The specifications are c0, SUM(c2) and COUNT(*). Column c0 is asked of the child even when
    // its specification is dropped, because the rows are still grouped by it. c2 is asked when the
    // sum is read or at the root. With nothing read, every old id maps to -1 and yet one column
    // remains.
    const Case cases[] = {
        {"only SUM(c2) is read", {{1, 1}}, false, {-1, 0, -1}, childOfSum.c_str(), 1},
        {"an id beyond the specifications is ignored", {{1, 1}, {7, 1}}, false, {-1, 0, -1}, childOfSum.c_str(), 1},
        {"nothing is read", {}, false, {-1, -1, -1}, childOfNone.c_str(), 1},
        {"the root keeps all", {}, true, {}, childOfAll.c_str(), 3},
    };
    for (const Case& c : cases) {
        auto leaf = probe(3);
        UsageProbe& child = *leaf;
        SQLRSGroup group(std::move(leaf), {{0, -1}}, {group_column(0), sum_of(2), count_star()});
        std::unique_ptr<SQLRSSimplifyInfo> info = c.root ? nullptr : asking(c.asked);
        group.Simplify(info.get());
        if (info) {
            EXPECT_EQ(info->Mapping(), c.mapping) << c.what;
        }
        EXPECT_EQ(child.asked, c.childAsked) << c.what;
        EXPECT_EQ(group.NumResultCols(), c.columns) << c.what;
    }
    // SELECT SUM(c2) FROM (SELECT c0, c1, c2 FROM t) GROUP BY c0, with the projection below renumbering c2.
    auto inner = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    auto group = std::make_unique<SQLRSGroup>(std::move(inner), SQLRSGroupColList{{0, -1}},
                                              SQLRSGroupSpecList{group_column(0), sum_of(2), count_star()});
    // The top projection reads SUM(c2), so the projection below keeps c0 and c2 and the sum has to
    // read c2 as column 1. Each c0 occurs once, so the sums are the values 2, 12 and 22
    // themselves.
    EXPECT_EQ(simplified_rows(std::make_unique<SQLRSProject>(std::move(group), refs({1}), 0)), "2\n12\n22\n");
}

std::unique_ptr<SQLRowSource> pairs_table(std::vector<std::pair<int32_t, int32_t>> rows) {
    std::vector<SQLRow> table;
    for (auto [a, b] : rows) table.push_back({sql_integer(a), sql_integer(b)});
    return memory_table({integer("a"), integer("b")}, std::move(table));
}

// Without grouping columns all the rows fall into one group, so the result is one row with their
// number. The count reads no column, which leaves the input free to drop whatever it can.
std::unique_ptr<SQLRowSource> count_over(std::unique_ptr<SQLRowSource> input) {
    return std::make_unique<SQLRSGroup>(std::move(input), SQLRSGroupColList{}, SQLRSGroupSpecList{count_star()});
}

TEST_F(Simplification, AUnionWithoutAllCountsTheRowsThatDifferInAColumnNobodyReads) {
    // SELECT COUNT(*) FROM (SELECT a, b FROM t UNION SELECT a, b FROM u) d
    auto distinct =
        std::make_unique<SQLRSUnion>(std::make_unique<SQLRSProject>(pairs_table({{1, 1}, {1, 1}}), refs({0, 1}), 0),
                                     std::make_unique<SQLRSProject>(pairs_table({{1, 2}}), refs({0, 1}), 0), 0);
    EXPECT_EQ(simplified_rows(count_over(std::move(distinct))), "2\n");
    // UNION ALL compares no rows, so losing columns cannot change the count of 3.
    auto all_rows =
        std::make_unique<SQLRSUnion>(std::make_unique<SQLRSProject>(pairs_table({{1, 1}, {1, 1}}), refs({0, 1}), 0),
                                     std::make_unique<SQLRSProject>(pairs_table({{1, 2}}), refs({0, 1}), 0), 1);
    EXPECT_EQ(simplified_rows(count_over(std::move(all_rows))), "3\n");
}

TEST_F(Simplification, AUnionReportsItsSecondInputsMappingAndKeepsBothInputsAlike) {
    auto first = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    auto second = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    SQLRSUnion both(std::move(first), std::move(second), 1);
    // Both inputs are asked for the same column, so both drop 0 and 1 and the union ends with one
    // column.
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{2, 1}});
    both.Simplify(info.get());
    EXPECT_EQ(info->Mapping(), (Mapping{-1, -1, 0}));
    EXPECT_EQ(both.NumResultCols(), 1);

    // A DISTINCT input keeps all of its columns; the other input must then deliver as many.
    for (bool distinctFirst : {true, false}) {
        auto a = std::make_unique<SQLRSProject>(pairs_table({{1, 1}, {1, 1}}), refs({0, 1}), distinctFirst ? 1 : 0);
        auto b = std::make_unique<SQLRSProject>(pairs_table({{2, 5}, {2, 6}}), refs({0, 1}), distinctFirst ? 0 : 1);
        auto u = std::make_unique<SQLRSUnion>(std::move(a), std::move(b), 1);
        auto top = std::make_unique<SQLRSProject>(std::move(u), refs({0}), 0);
        // A DISTINCT first input turns its two rows (1,1) into one, so 1 appears once. A DISTINCT
        // second input keeps both (2,5) and (2,6), as they differ in b, so 2 appears twice;
        // removing b before the duplicates would leave one of them.
        EXPECT_EQ(simplified_rows(std::move(top)), distinctFirst ? "1\n2\n2\n" : "1\n1\n2\n2\n")
            << (distinctFirst ? "the first input is DISTINCT" : "the second input is DISTINCT");
    }
}

// On the way out the record shows the sort's key among the columns that its child keeps.
TEST_F(Simplification, TracesEachOperatorWithItsRecordOnTheWayInAndOut) {
    auto leaf = probe(2);
    SQLRSSort sort(std::move(leaf), SQLSortSpecList{{.column = 1}}, 1);
    SQLRSSimplifyInfo info;
    // Asking in the full language set makes the trace print [*] for the languages.
    info.Usage().Add(0, {.languages = all, .langInd = 0});
    set_sql_trace(kSQLTraceSimplify);
    CaptureStderr();
    // The first call traces with a record and the second without one. The probe below writes no
    // trace, so the four expected lines are the sort's own.
    sort.Simplify(&info);
    sort.Simplify(nullptr);
    const std::string trace = GetCapturedStderr();
    set_sql_trace(0);
    char address[32];
    // The trace prints the record's address in hexadecimal, which differs from run to run, so the
    // expected text is put together from the real address and the operator's number.
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&info));
    const std::string tag = "[" + std::to_string(sort.GetNumber()) + "]";
    EXPECT_EQ(trace,
              tag + "SQLRSSort: SQLRSSimplifyInfo (" + address +
                  ") (in): SQLRSSimplifyInfo:\n   ColumnUsageInfo: 0:[*]\n" + tag + "SQLRSSort: SQLRSSimplifyInfo (" +
                  address + ") (out): SQLRSSimplifyInfo:\n   ColumnUsageInfo: 0:[*],1:[*]\n" + tag +
                  "SQLRSSort: SQLRSSimplifyInfo (NULL) (in)\n" + tag + "SQLRSSort: SQLRSSimplifyInfo (NULL) (out)\n");
}

// Returns what `run` writes to stderr under the given trace flags, then sets them back to 0 so
// that later work is not traced.
std::string traced(int32_t flags, const std::function<void()>& run) {
    set_sql_trace(flags);
    CaptureStderr();
    run();
    std::string trace = GetCapturedStderr();
    set_sql_trace(0);
    return trace;
}

// The projection under the join or the sort keeps c0 and c2 of its c0, c1, c2, though nothing above reads c2.
const std::regex kKeptColumns(
    R"(Projection list: ColumnRef\(0,0,[^\n]*, ColumnRef\(0,2,[^\n]*\n *Child: \[[0-9]+\]Column)");

TEST_F(Simplification, TheDumpsShowAJoinParameterSurvivingThePruning) {
    // SELECT l.c0, r.v FROM (SELECT c0, c1, c2 FROM t) l JOIN u r ON r.k = l.c2, the join handing l.c2 to r's key.
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_INTEGER, 0, 1);
    auto right = memory_table({integer("k"), integer("v")}, {{sql_integer(2), sql_integer(100)}});
    right->SetKey(0, *parameter);
    auto left = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    auto join = std::make_unique<SQLRSJoin>(kJoinInner, std::move(left), std::move(right), nullptr);
    join->AddOuterReference(2, std::move(parameter));
    std::unique_ptr<SQLRowSource> tree = std::make_unique<SQLRSProject>(std::move(join), refs({0, 4}), 0);
    // SimplifyTree is used here because its trace carries the heading that the test looks for. The
    // answer may be a new root, so the old pointer is released and then replaced.
    const std::string trace =
        traced(kSQLTraceExecTrees | kSQLTraceSimplify, [&] { tree.reset(tree.release()->SimplifyTree()); });
    // The search starts at the heading, so a dump written earlier in the trace cannot satisfy it.
    const size_t after = trace.find("SQL execution tree after simplification:");
    ASSERT_NE(after, std::string::npos) << trace;
    EXPECT_TRUE(std::regex_search(trace.substr(after), kKeptColumns)) << trace;
    // The record handed to the left input must list column 2 in all languages, which comes from
    // the outer reference alone. The pattern leaves the languages of column 0 open.
    EXPECT_TRUE(
        std::regex_search(trace, std::regex(R"(SQLRSJoin: SQLRSSimplifyInfo \([0-9a-f]+\) \(left\): )"
                                            R"(SQLRSSimplifyInfo:\n *ColumnUsageInfo: 0:\[[^]]*\],2:\[\*\]\n)")))
        << trace;
    // The left rows have 2, 12 and 22 in c2 and the right table has the single key 2, so one row
    // comes out.
    EXPECT_EQ(prepared_rows(*tree), "0|100\n");
}

TEST_F(Simplification, TheDumpsShowASortKeySurvivingThePruning) {
    // SELECT c0 FROM (SELECT c0, c1, c2 FROM t) ORDER BY c2, simplified alone: the optimiser refuses a projection
    // over a sort, which the plan never builds.
    auto inner = std::make_unique<SQLRSProject>(probe(3), refs({0, 1, 2}), 0);
    auto sort = std::make_unique<SQLRSSort>(std::move(inner), SQLSortSpecList{{.column = 2}}, 1);
    std::unique_ptr<SQLRowSource> tree = std::make_unique<SQLRSProject>(std::move(sort), refs({0}), 0);
    // The tree is printed after Simplify has returned, so the projection list in the trace is the
    // pruned one.
    const std::string trace = traced(kSQLTraceExecTrees | kSQLTraceSimplify, [&] {
        tree.reset(tree.release()->Simplify(nullptr));
        tree->PrintColumnDescriptors();
    });
    EXPECT_TRUE(std::regex_search(trace, kKeptColumns)) << trace;
    // On its way out the sort's record names the key by its old id 2, though the sort itself now
    // reads it as column 1.
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(SQLRSSort: SQLRSSimplifyInfo \([0-9a-f]+\) \(out\): )"
                                                    R"(SQLRSSimplifyInfo:\n *ColumnUsageInfo: 0:\[\*\],2:\[\*\]\n)")))
        << trace;
    EXPECT_EQ(prepared_rows(*tree), "0\n10\n20\n");
}

TEST_F(Simplification, AProjectionExtensionThatLeavesSaysSoInTheTrace) {
    auto extension = std::make_unique<SQLRSProjectExtension>(
        probe(4), 4, SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCIntegerConst>(7)});
    // Read before the call, because the extension deletes itself during it.
    const std::string tag = "[" + std::to_string(extension->GetNumber()) + "]";
    std::unique_ptr<SQLRSSimplifyInfo> info = asking({{0, all}, {2, all}});
    SQLRowSource* answer = nullptr;
    // The lambda writes to answer by reference, so the table that takes the extension's place is
    // still at hand once the trace has been collected.
    const std::string trace = traced(kSQLTraceSimplify, [&] { answer = extension->Simplify(info.get()); });
    (void)extension.release();  // deleted itself
    std::unique_ptr<SQLRowSource> table(answer);
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(info.get()));
    // The note that nothing is requested stands between the in and out lines. The mapping appears
    // on the way out alone, since it is empty before.
    const std::string line = tag + "SQLRSProjectExtension: SQLRSSimplifyInfo (" + address + ") ";
    EXPECT_EQ(trace, line + "(in): SQLRSSimplifyInfo:\n   ColumnUsageInfo: 0:[*],2:[*]\n" +
                         "*** No columns from extension are requested ***\n" + line +
                         "(out): SQLRSSimplifyInfo:\n   ColumnUsageInfo: 0:[*],2:[*]\n" +
                         "   column id mapping: [0,1,2,3,-1]\n");
}

/// An empty table of integer columns, or of text columns for names that begin with "s".
std::unique_ptr<SQLRowSource> named_table(std::initializer_list<const char*> names) {
    std::vector<ColumnDescriptor> columns;
    for (const char* name : names) columns.push_back(sql_column(name, name[0] == 's' ? QUARL_STRING : QUARL_INTEGER));
    return memory_table(std::move(columns), {});
}

// Projects every column of an empty table in order, so it changes nothing until the pass drops
// columns. The references copy the table's descriptors and are built before the table is moved
// away.
std::unique_ptr<SQLRowSource> projected(std::initializer_list<const char*> names) {
    std::unique_ptr<SQLRowSource> table = named_table(names);
    SQLRSSCValueExprRefPtrList list;
    for (int32_t column = 0; column < table->NumResultCols(); ++column)
        list.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, *table->GetColumnDescriptor(column)));
    return std::make_unique<SQLRSProject>(std::move(table), std::move(list), 0);
}

// Each operator has described its columns before the pass; afterwards it describes the columns it kept, where they
// now stand ("name:type"; a union's columns are unnamed).
TEST_F(Simplification, AnOperatorWhoseOutputIsRenumberedDescribesItsNewColumns) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<SQLRowSource>()> make;
        std::initializer_list<std::pair<int32_t, uint64_t>> asked;
        std::vector<std::string> names;
    };
    // The number after the colon is the type, 1 for integer and 2 for text. The join keeps l1
    // though it is not asked for, because a bare table drops nothing. The grouping has no COUNT(*)
    // in its list; when nothing is read, an unnamed integer column takes the place of its two
    // specifications.
    const Case cases[] = {
        {"a projection",
         [] {
             return projected({"a", "b", "s"});
         },
         {{2, 1}},
         {"s:2"}},
        {"a join whose right input drops a column",
         [] {
             return std::make_unique<SQLRSJoin>(kJoinInner, named_table({"l0", "l1"}), projected({"r0", "r1"}),
                                                nullptr);
         },
         {{0, 1}, {3, 1}},
         {"l0:1", "l1:1", "r1:1"}},
        {"a union whose inputs drop a column",
         [] {
             return std::make_unique<SQLRSUnion>(projected({"a", "s"}), projected({"a", "s"}), 1);
         },
         {{1, 1}},
         {":2"}},
        {"a grouping left with its COUNT(*)",
         [] {
             return std::make_unique<SQLRSGroup>(named_table({"g", "x"}), SQLRSGroupColList{{0, -1}},
                                                 SQLRSGroupSpecList{group_column(0), sum_of(1)});
         },
         {},
         {":1"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLRowSource> tree = c.make();
        const int32_t before = tree->NumResultCols();
        // Asking for each descriptor beforehand means that any description the operator holds on
        // to is already made when its columns move, so a stale one would show in the names below.
        for (int32_t column = 0; column < tree->NumResultCols(); ++column) (void)tree->GetColumnDescriptor(column);
        std::unique_ptr<SQLRSSimplifyInfo> info = asking(c.asked);
        // Simplify runs first, and the pointer is released and taken back if the operator answered
        // itself. Any other answer leaves tree empty, which the assertion below reports.
        tree.reset(tree->Simplify(info.get()) == tree.get() ? tree.release() : nullptr);
        ASSERT_NE(tree, nullptr) << c.what;
        std::vector<std::string> names;
        for (int32_t column = 0; column < tree->NumResultCols(); ++column)
            names.push_back(tree->GetColumnDescriptor(column)->name + ":" +
                            std::to_string(tree->GetColumnDescriptor(column)->type));
        EXPECT_EQ(names, c.names) << c.what;
        // The mapping covers the output as it was before the pass, dropped columns included: the
        // join has four entries although three columns remain.
        EXPECT_EQ(info->Mapping().size(), static_cast<size_t>(before)) << c.what;
    }
}

// The operators that pass rows through hand their child the record as it came and stay; only the cloner traces.
TEST_F(Simplification, APassThroughOperatorHandsItsChildTheRecordAsItCame) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<SQLRowSource>(std::unique_ptr<SQLRowSource>)> over;
        bool traces;
    };
    const Case cases[] = {
        {"cloner",
         [](std::unique_ptr<SQLRowSource> child) {
             return std::make_unique<SQLRSCloner>(std::move(child), std::vector<SQLParameter*>{}, nullptr);
         },
         true},
        {"clear-unreferenced",
         [](std::unique_ptr<SQLRowSource> child) {
             return std::make_unique<SQLRSClearUnref>(std::move(child), SQLRSClearUnref::SQLRSClearUnrefOpList{}, '~');
         },
         false},
        {"prepare",
         [](std::unique_ptr<SQLRowSource> child) { return std::make_unique<SQLRSPrepare>(std::move(child)); }, false},
        {"nullify",
         [](std::unique_ptr<SQLRowSource> child) {
             return std::make_unique<SQLRSNullify>(std::move(child), SQLColumnIdList{1}, columns_equal(0, 0));
         },
         false},
        {"hints",
         [](std::unique_ptr<SQLRowSource> child) { return std::make_unique<SQLRSHints>(std::move(child), SQLHints{}); },
         false},
    };
    // Each operator gets the request for column 1 in language 1 and must pass it on as "1:1". The
    // probe renumbers nothing and the operator adds nothing, so the mapping stays empty.
    for (const Case& c : cases) {
        auto leaf = probe(2);
        UsageProbe& child = *leaf;
        std::unique_ptr<SQLRowSource> tree = c.over(std::move(leaf));
        std::unique_ptr<SQLRSSimplifyInfo> info = asking({{1, 1}});
        SQLRowSource* answer = nullptr;
        const std::string trace = traced(kSQLTraceSimplify, [&] { answer = tree->Simplify(info.get()); });
        EXPECT_EQ(answer, tree.get()) << c.what;
        EXPECT_EQ(child.asked, "1:1") << c.what;
        EXPECT_TRUE(info->Mapping().empty()) << c.what;
        // Counts the places where a record is traced, starting each search one character after the
        // last hit. The cloner gives two, one on the way in and one on the way out.
        size_t lines = 0;
        for (size_t at = trace.find(": SQLRSSimplifyInfo ("); at != std::string::npos;
             at = trace.find(": SQLRSSimplifyInfo (", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.traces ? 2u : 0u) << c.what << " traces in and out, or nothing\n" << trace;
        // The same holds without a record: the operator hands the nullptr down and does not make
        // up an empty record, which would let the child drop its columns.
        tree->Simplify(nullptr);
        EXPECT_EQ(child.asked, "NULL") << c.what;
    }
}

}  // namespace
}  // namespace tarv::test
