// The network fetch's answers to the optimiser: what it writes in front of its token string, the columns it then
// has, and what it leaves to the operator above.
#include <gmock/gmock.h>

#include "sql/client/logged_on.h"
#include "sql/client/net_fetch.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/nullify.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

using Absorption = test::LoggedOnClient;

/// The leaf's token string, read from the start.
SQLTokenString tokens_of(const SQLRSNetFetch& leaf) {
    // Reads go through a token string of their own, so a test can consume tokens and still
    // question the leaf afterwards.
    return SQLTokenString(leaf.GetTokenString().GetBuffer(), leaf.GetTokenString().GetLength());
}

// Level 0 names the leaf's own block and -1 the block around it. The descriptor comes from this
// leaf at either level and is dereferenced at once, so the number must be a column the leaf has at
// the time of the call.
SQLValueExprPtr column(const SQLRSNetFetch& leaf, int32_t number, int32_t level = 0) {
    auto& self = const_cast<SQLRSNetFetch&>(leaf);
    return std::make_unique<SQLRSSCColumnRef>(level, number, *self.GetColumnDescriptor(number));
}

// The comparison takes a list on each side, so each expression is wrapped in a list of one. The
// tests read that 1 back right after SQLNWTSCEquals.
SQLSearchCondPtr equals(SQLValueExprPtr left, SQLValueExprPtr right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), kCompEqual, std::move(r));
}

SQLSearchCondPtr equals_constant(const SQLRSNetFetch& leaf, int32_t number, int32_t value) {
    return equals(column(leaf, number), std::make_unique<SQLRSSCIntegerConst>(value));
}

/// Skips the table leaf that every string ends with, and answers whether the string ends there.
bool ends_with_table(SQLTokenString& tokens, std::string_view table) {
    // The operands run left to right and each read moves the string on. The comma expression reads
    // the company number and accepts any value. At the first mismatch the rest is left unread, so
    // this check has to be the last use of the string.
    return tokens.GetToken() == SQLNWTRSTable && tokens.GetMemory() == table && (tokens.GetBs2(), true) &&
           tokens.GetToken() == SQLNWTNoIndexHints && tokens.AtEnd();
}

TEST_F(Absorption, AFilterTakesTheConjunctsOfItsDatabaseAndLeavesTheRest) {
    struct Case {
        const char* what;
        int32_t conjuncts;  // of the leaf's own columns
        bool outer;         // one more, on a column of an enclosing block
        // How many conjuncts the token string must hold. The outer one is not counted, because it
        // has to come back in the rest.
        int32_t written;
    };
    // The third case pushes "column 0 = 5" and "column 0 = outer column 0". Only the first is
    // written, so the string holds one bare comparison, and the second is handed back.
    const Case cases[] = {
        {"one", 1, false, 1}, {"two", 2, false, 2}, {"one and an outer", 1, true, 1}, {"only an outer", 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SQLRSNetFetch leaf("tccom001", 0, nullptr);
        pSQLRSSCSearchCondList conjuncts;
        // Conjunct i reads column i, which lets the loop below check the order of the written
        // conjuncts by their column numbers.
        for (int32_t i = 0; i < c.conjuncts; ++i) conjuncts.push_back(equals_constant(leaf, i, 5));
        if (c.outer) conjuncts.push_back(equals(column(leaf, 0), column(leaf, 0, -1)));
        // A single conjunct is passed bare, as the wrapper is needed only from two on. The outer
        // conjunct counts here, so "one and an outer" arrives as an AND of two.
        SQLSearchCondPtr condition =
            conjuncts.size() == 1 ? std::move(conjuncts.front()) : std::make_unique<SQLRSSCAnd>(std::move(conjuncts));
        SQLSearchCondPtr rest;
        // The leaf returns itself whether or not it took everything; only a non-null rest tells
        // the caller that a filter is still needed above.
        EXPECT_EQ(leaf.PushFilter(std::move(condition), rest), &leaf);
        EXPECT_EQ(rest != nullptr, c.outer);
        SQLTokenString tokens = tokens_of(leaf);
        // When nothing was taken there is no filter token at all, and the string must begin with
        // the table.
        if (c.written > 0) {
            EXPECT_EQ(tokens.GetToken(), SQLNWTRSFilter);
            // The AND and its count are written only for two or more conjuncts; a single
            // comparison follows the filter token directly, even if it was pushed as part of an
            // AND.
            if (c.written > 1) {
                EXPECT_EQ(tokens.GetToken(), SQLNWTSCAnd);
                EXPECT_EQ(tokens.GetBs2(), c.written);
            }
            for (int32_t i = 0; i < c.written; ++i) {
                EXPECT_EQ(tokens.GetToken(), SQLNWTSCEquals);
                EXPECT_EQ(tokens.GetBs2(), 1);
                EXPECT_EQ(tokens.GetToken(), SQLNWTVEColRef);
                // A column reference is written as its level and then its number. Level 0 is the
                // leaf's own block.
                EXPECT_EQ(tokens.GetBs2(), 0);
                EXPECT_EQ(tokens.GetBs2(), i);
                EXPECT_EQ(tokens.GetToken(), SQLNWTVEIntegerConst);
                EXPECT_EQ(tokens.GetBs4(), 5);
            }
        }
        EXPECT_TRUE(ends_with_table(tokens, "tccom001"));
        EXPECT_TRUE(leaf.GetOuterReferences().IsEmpty()) << "an enclosing block's column stays above the leaf";
    }
}

TEST_F(Absorption, AFilterOverAMultiLanguageParameterStaysAboveTheLeaf) {
    // A join makes such a parameter of another input's multi-language column; the token string has no form for it.
    for (const int32_t type : {QUARL_STRING, QUARL_ML_STRING}) {
        SCOPED_TRACE(type);
        SQLParameter parameter;
        parameter.SetType(type, 30, type == QUARL_ML_STRING ? 3 : 1);
        SQLRSNetFetch leaf("tccom001", 0, nullptr);
        SQLSearchCondPtr rest;
        // The returned row source is ignored, because the rest alone shows whether the condition
        // was taken.
        leaf.PushFilter(equals(column(leaf, 0), std::make_unique<SQLRSSCParameterRef>(&parameter)), rest);
        EXPECT_EQ(rest != nullptr, type == QUARL_ML_STRING);
        SQLTokenString tokens = tokens_of(leaf);
        // For the multi-language type the string must be the bare table. For the plain string type
        // the filter stands in front, so the helper already fails on its first token.
        EXPECT_EQ(ends_with_table(tokens, "tccom001"), type == QUARL_ML_STRING);
    }
}

TEST_F(Absorption, ASortIsAlwaysTakenAndTheDatabaseOrdersTheNulls) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    // The reads below show how each key is laid out: {1, -1, 0} comes out as 1, -1 and ascending,
    // {0, 2, 1} as 0, 2 and descending.
    SQLSortSpecList keys{{1, -1, 0}, {0, 2, 1}};
    // This goes in as 1 and comes back as 4, so the caller must use the answer and not the value
    // it passed.
    int32_t nulls = 1;
    EXPECT_EQ(leaf.PushSort(keys, nulls), 1);
    EXPECT_EQ(nulls, 4);
    // An emptied list tells the caller that no key is left to sort by above the leaf.
    EXPECT_TRUE(keys.empty());
    SQLTokenString tokens = tokens_of(leaf);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSSort);
    EXPECT_EQ(tokens.GetBs2(), 2);
    EXPECT_EQ(tokens.GetBs2(), 1);
    // The -1 of the first key travels in two bytes. The cast compares its bit pattern, 65535,
    // whatever sign the reader gives it.
    EXPECT_EQ(static_cast<uint16_t>(tokens.GetBs2()), 65535);
    EXPECT_EQ(tokens.GetToken(), SQLNWTAscending);
    EXPECT_EQ(tokens.GetBs2(), 0);
    EXPECT_EQ(tokens.GetBs2(), 2);
    EXPECT_EQ(tokens.GetToken(), SQLNWTDescending);
    EXPECT_TRUE(ends_with_table(tokens, "tccom001"));
}

TEST_F(Absorption, AProjectionKeepsWhatRunsThereAndAsksForTheColumnsOfTheRest) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    ASSERT_GE(leaf.NumResultCols(), 3);
    const ColumnDescriptor second = *leaf.GetColumnDescriptor(2);
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(column(leaf, 1));
    // A column of the enclosing block stays above.
    projection.push_back(std::make_shared<SQLRSSCColumnRef>(-1, 0, second));
    // Input and output at once: it goes in as the caller's wish for distinct rows and comes back
    // as whether the database's DISTINCT is enough.
    int32_t distinct = 1;
    EXPECT_EQ(leaf.PushProject(projection, distinct), &leaf);
    EXPECT_EQ(distinct, 1) << "the database's distinct rows are the caller's: what stays above is one value";
    // The list is rewritten in place. Two expressions went in and one is left, matching the single
    // column that the leaf now has.
    ASSERT_EQ(projection.size(), 1u);
    EXPECT_EQ(leaf.NumResultCols(), 1);
    SQLTokenString tokens = tokens_of(leaf);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSProject);
    EXPECT_EQ(tokens.GetToken(), SQLNWTDistinct);
    EXPECT_EQ(tokens.GetBs2(), 1);

    SQLRSNetFetch nothing("tccom001", 0, nullptr);
    SQLRSSCValueExprRefPtrList empty;
    distinct = 0;
    nothing.PushProject(empty, distinct);
    // The list grows from none to one here, so a caller must not assume that it comes back no
    // longer than it was.
    ASSERT_EQ(empty.size(), 1u) << "an empty projection still delivers a column";
    EXPECT_EQ(nothing.NumResultCols(), 1);
}

TEST_F(Absorption, ADistinctProjectionStaysWithTheCallerWhenTheDatabaseReturnsColumnsThatItDoesNotProject) {
    // As a scalar subquery over another driver's table that reads a column of the leaf: rows that differ in that
    // column alone may give the caller one row, which the database's DISTINCT would keep twice.
    struct Case {
        const char* what;
        int32_t read;  // the leaf's column that the expression above reads beside an enclosing block's column
        int32_t distinct_answered;
        int16_t columns;
    };
    // In the first case the addition reads column 1, which is fetched anyway: one column, and
    // DISTINCT holds. In the second it needs column 0 as well. Two rows equal in column 1 but not
    // in column 0 both pass the database's DISTINCT, so the answer is 0.
    const Case cases[] = {{"a column that is projected", 1, 1, 1}, {"a column that is not", 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SQLRSNetFetch leaf("tccom001", 0, nullptr);
        SQLRSSCValueExprRefPtrList projection;
        projection.push_back(column(leaf, 1));
        // The addition mixes a leaf column with an outer one, so it is computed above the leaf,
        // which has to deliver the column it reads.
        projection.push_back(std::make_shared<SQLRSSCAdd>(column(leaf, c.read), column(leaf, 0, -1)));
        int32_t distinct = 1;
        leaf.PushProject(projection, distinct);
        EXPECT_EQ(distinct, c.distinct_answered);
        EXPECT_EQ(leaf.NumResultCols(), c.columns);
        SQLTokenString tokens = tokens_of(leaf);
        EXPECT_EQ(tokens.GetToken(), SQLNWTRSProject);
        EXPECT_EQ(tokens.GetToken(), SQLNWTDistinct) << "the database still drops the rows that are equal there";
        EXPECT_EQ(tokens.GetBs2(), c.columns);
    }
    SQLRSNetFetch nothing("tccom001", 0, nullptr);
    SQLRSSCValueExprRefPtrList outer;
    // An outer column has one value for all rows of the leaf, so the projection itself cannot tell
    // them apart. The column delivered in its place can, unlike in the test above, where column 1
    // was itself projected.
    outer.push_back(std::make_shared<SQLRSSCColumnRef>(-1, 0, *nothing.GetColumnDescriptor(0)));
    int32_t distinct = 1;
    nothing.PushProject(outer, distinct);
    EXPECT_EQ(distinct, 0) << "the column that an empty projection still delivers tells rows apart";
}

TEST_F(Absorption, AGroupingBecomesTheLeafsColumns) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    // Copied before the push, because PushGroup replaces the leaf's columns with those of the
    // grouping.
    const ColumnDescriptor key = *leaf.GetColumnDescriptor(0);
    SQLRSGroupColList columns{{0, -1}};
    // The specifications become the leaf's new columns in this order: the group key as column 0,
    // the count as column 1.
    SQLRSGroupSpecList specifications(2);
    specifications[0].columnId = 0;
    specifications[1].kind = SQLRSGroupSpec::kCountStar;
    int32_t accepted = 0;
    EXPECT_EQ(leaf.PushGroup(columns, specifications, accepted), &leaf);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(columns.empty());
    ASSERT_EQ(leaf.NumResultCols(), 2);
    EXPECT_EQ(leaf.GetColumnDescriptor(0)->type, key.type);
    // The key keeps its type but is described as nullable, whereas a count always has a value.
    EXPECT_EQ(leaf.GetColumnDescriptor(0)->nullable, kColumnNullable);
    EXPECT_EQ(leaf.GetColumnDescriptor(1)->type, QUARL_INTEGER);
    EXPECT_EQ(leaf.GetColumnDescriptor(1)->nullable, kColumnNotNullable);
    EXPECT_EQ(leaf.GetColumnDescriptor(1)->length_kind, kLengthFixed) << "as the grouping describes its count";
    SQLTokenString tokens = tokens_of(leaf);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSGroup);
    // One group column, written as the pair 0 and -1, comes first; then the number of
    // specifications, 2, and each specification with its own token.
    EXPECT_EQ(tokens.GetBs2(), 1);
    EXPECT_EQ(tokens.GetBs2(), 0);
    EXPECT_EQ(tokens.GetBs2(), -1);
    EXPECT_EQ(tokens.GetBs2(), 2);
    EXPECT_EQ(tokens.GetToken(), SQLNWTColumnId);
    EXPECT_EQ(tokens.GetBs2(), 0);
    EXPECT_EQ(tokens.GetBs2(), -1);
    // COUNT(*) has no operand, so the table must follow its token directly.
    EXPECT_EQ(tokens.GetToken(), SQLNWTCountStar);
    EXPECT_TRUE(ends_with_table(tokens, "tccom001"));
}

TEST_F(Absorption, AnAverageAndACountAreDescribedAsTheGroupingDescribesThem) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    const ColumnDescriptor key = *leaf.GetColumnDescriptor(0);
    // No group column is given, so the whole table forms one group. The leaf must accept this too.
    SQLRSGroupColList columns;
    SQLRSGroupSpecList specifications(2);
    for (SQLRSGroupSpec& spec : specifications) {
        spec.kind = SQLRSGroupSpec::kSetFunction;
        spec.expression = std::make_shared<SQLRSSCColumnRef>(0, 0, key);
    }
    specifications[0].setFunction = SQLRSGroupSpec::kAvg;
    specifications[1].setFunction = SQLRSGroupSpec::kCount;
    int32_t accepted = 0;
    EXPECT_EQ(leaf.PushGroup(columns, specifications, accepted), &leaf);
    ASSERT_EQ(accepted, 1);
    const ColumnDescriptor average("", QUARL_REAL, 0, false, kLengthFixed, kColumnNullable, 1);
    const ColumnDescriptor count("", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1);
    // The first element fixes the pair's type, and the braces of the second convert to it. Within
    // the loop, column is the number and hides the helper function of that name.
    for (const auto& [column, expected] : {std::pair{0, &average}, {1, &count}}) {
        // The fields are compared one by one and the name is left out, so a difference in name
        // does not fail the test.
        const ColumnDescriptor& described = *leaf.GetColumnDescriptor(column);
        EXPECT_EQ(described.type, expected->type) << column;
        EXPECT_EQ(described.length, expected->length) << column;
        EXPECT_EQ(described.depth, expected->depth) << column;
        EXPECT_EQ(described.multibyte, expected->multibyte) << column;
        EXPECT_EQ(described.nullable, expected->nullable) << column;
        EXPECT_EQ(described.length_kind, expected->length_kind) << column;
    }
}

TEST_F(Absorption, TwoLeavesOfOneDatabaseJoinIntoOneAndTheOuterSideBecomesNullable) {
    for (const int32_t type : {kJoinInner, kJoinLeftOuter, kJoinRightOuter, kJoinFullOuter}) {
        SCOPED_TRACE(type);
        // Plain pointers, because a successful join merges the two: the result is the left leaf,
        // owned by joined from then on, and the right one must not be used again.
        auto* left = new SQLRSNetFetch("tccom001", 0, nullptr);
        auto* right = new SQLRSNetFetch("tccom001", 0, nullptr);
        // Taken before the join, which doubles the left leaf's columns. In the joined numbering
        // the right side's column 0 is number width, as the condition below already assumes.
        const int32_t width = left->NumResultCols();
        SQLSearchCondPtr condition =
            equals(column(*left, 0), std::make_unique<SQLRSSCColumnRef>(0, width, *right->GetColumnDescriptor(0)));
        SQLRowSource* other = left;
        int32_t ok = 0;
        // The right leaf is asked and the left one is passed in, yet the left one is returned.
        std::unique_ptr<SQLRowSource> joined(right->CreateJoin(type, other, condition, ok));
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(joined.get(), left) << "the left leaf absorbs the right one";
        // A condition taken over entirely leaves the pointer null, so there is nothing to check
        // above the join.
        EXPECT_EQ(condition, nullptr);
        ASSERT_EQ(joined->NumResultCols(), 2 * width);
        // The side that can lack a match is the one filled with nulls: the right in a left outer
        // join, the left in a right outer join, both in a full one. For an inner join the loop
        // below asserts nothing.
        const bool left_nullable = type == kJoinRightOuter || type == kJoinFullOuter;
        const bool right_nullable = type == kJoinLeftOuter || type == kJoinFullOuter;
        for (int32_t i = 0; i < width; ++i) {
            if (left_nullable) {
                EXPECT_EQ(joined->GetColumnDescriptor(i)->nullable, kColumnNullable);
            }
            if (right_nullable) {
                EXPECT_EQ(joined->GetColumnDescriptor(width + i)->nullable, kColumnNullable);
            }
        }
        SQLTokenString tokens = tokens_of(*left);
        EXPECT_EQ(tokens.GetToken(), SQLNWTRSJoin);
        // The expected token is the inner join's plus the join type, so the join type tokens must
        // keep the order of the kJoin constants.
        EXPECT_EQ(tokens.GetToken(), SQLNWTJoinTypeInner + type);
        EXPECT_EQ(tokens.GetToken(), SQLNWTSCEquals);
        const SQLDatabaseInstance* instance = nullptr;
        int32_t tables = 0, combined = 0;
        joined->CombineJoin(instance, tables, nullptr, combined);
        EXPECT_EQ(tables, 2) << "a join reports the tables of its statement";
        // CombineJoin hands out an instance that the caller has to delete, here once for each join
        // type.
        delete instance;
    }
}

TEST_F(Absorption, AUnionOfTwoLeavesIsOneLeafAndOtherRowSourcesCombineWithNone) {
    auto* first = new SQLRSNetFetch("tccom001", 0, nullptr);
    auto* second = new SQLRSNetFetch("tccom001", 0, nullptr);
    const int32_t width = first->NumResultCols();
    // As with the join, the leaf passed in survives and is returned. The 1 is read back after the
    // union token.
    std::unique_ptr<SQLRowSource> united(second->CombineUnionWith(first, 1));
    ASSERT_EQ(united.get(), first);
    // A union stacks rows, so the width stays that of one branch, where a join adds the widths up.
    EXPECT_EQ(united->NumResultCols(), width);
    EXPECT_TRUE(united->GetColumnDescriptor(0)->name.empty());
    SQLTokenString tokens = tokens_of(*first);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSUnion);
    EXPECT_EQ(tokens.GetBs2(), 1);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSTable);
}

TEST_F(Absorption, HintsAndAPreparedSetArePutInFrontAndAJoinFindsTheLeafsDatabase) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    SQLHints hints;
    hints.SetOrdered();
    hints.SetBufferSize(40);
    leaf.PushHints(&hints);
    // This call is more than a check: it puts the prepare token into the string. It runs after
    // PushHints and each step writes in front, so the prepare token is read first.
    EXPECT_EQ(leaf.RowSetIsPrepared(), 1);
    SQLTokenString tokens = tokens_of(leaf);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSPrepare);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSHints);
    // Only the ordered hint appears before the terminator; the buffer size of 40 is not written to
    // the string.
    EXPECT_EQ(tokens.GetToken(), SQLNWTHintsOrdered);
    EXPECT_EQ(tokens.GetToken(), SQLNWTTerminator);
    EXPECT_TRUE(ends_with_table(tokens, "tccom001"));

    const SQLDatabaseInstance* instance = nullptr;
    int32_t flag = 0, combined = 0;
    leaf.CombineJoin(instance, flag, nullptr, combined);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(combined, 1);
    ASSERT_NE(instance, nullptr);
    // The instance handed out is deleted below, so it is compared by content with the one the leaf
    // keeps.
    EXPECT_TRUE(instance->IsSame(*leaf.GetDBInstance()));
    delete instance;
}

TEST_F(Absorption, AConstantLeftOuterJoinAndTheFilterBelowItGoIntoTheLeaf) {
    auto leaf = std::make_unique<SQLRSNetFetch>("tccom001", 0, nullptr);
    // Taken before the leaf moves into the filter, after which the unique_ptr is empty while the
    // object itself stays where it is.
    SQLRSNetFetch& fetch = *leaf;
    SQLSearchCondPtr filtered = equals_constant(fetch, 0, 3);
    SQLSearchCondPtr joined = equals_constant(fetch, 1, 4);
    auto filter = std::make_unique<SQLRSFilter>(std::move(leaf), std::move(filtered));
    auto* join = new SQLRSConstLeftOuterJoin(std::move(filter), std::move(joined));
    // Optimize returns the root that takes the join's place, so the test owns only the result and
    // does not touch join again.
    std::unique_ptr<SQLRowSource> tree(join->Optimize(nullptr, nullptr));
    ASSERT_EQ(tree.get(), &fetch) << "the join and the filter left the tree";
    SQLTokenString tokens = tokens_of(fetch);
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSConstLeftOuterJoin);
    EXPECT_EQ(tokens.GetToken(), SQLNWTSCEquals);
    // Skips the expression count, the column reference token and its level, so that the next
    // number is the column.
    tokens.GetBs2();
    tokens.GetToken();
    tokens.GetBs2();
    EXPECT_EQ(tokens.GetBs2(), 1) << "the join's condition reads column 1";
    tokens.GetToken();
    tokens.GetBs4();
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSFilter) << "the filter runs below the join";
}

/// A leaf whose database joins only unfiltered branches.
std::unique_ptr<SQLRSNetFetch> unfiltered_leaf() {
    auto leaf = std::make_unique<SQLRSNetFetch>("tccom001", 0, nullptr);
    // The attribute is cleared on this leaf's own instance, and it has to happen before the tree
    // is optimised, since that is when the leaf is asked what it can take.
    const_cast<SQLDatabaseInstance*>(leaf->GetDBInstance())->SetAttribute1(0);
    return leaf;
}

TEST_F(Absorption, ADatabaseThatJoinsNoFilteredBranchesGetsTheFilterAboveAsANullifyStep) {
    {
        auto leaf = unfiltered_leaf();
        SQLRSNetFetch& fetch = *leaf;
        auto filter = std::make_unique<SQLRSFilter>(std::move(leaf), equals_constant(fetch, 0, 3));
        auto* join = new SQLRSConstLeftOuterJoin(std::move(filter), equals_constant(fetch, 1, 4));
        std::unique_ptr<SQLRowSource> tree(join->Optimize(nullptr, nullptr));
        // The join still goes to the database but the filter cannot go below it, so the filter
        // stays above as a step that blanks columns and keeps the row.
        ASSERT_EQ(tree->GetRSType(), kRSNullify);
        auto& step = static_cast<SQLRSNullify&>(*tree);
        EXPECT_EQ(&step.GetChild(), &fetch);
        // This join has no left side whose columns must survive, so the step covers all columns of
        // the leaf.
        EXPECT_EQ(step.GetColumnIds().size(), static_cast<size_t>(fetch.NumResultCols()));
        SQLTokenString tokens = tokens_of(fetch);
        EXPECT_EQ(tokens.GetToken(), SQLNWTRSConstLeftOuterJoin);
    }
    {
        auto left = unfiltered_leaf();
        auto right = unfiltered_leaf();
        SQLRSNetFetch& first = *left;
        const int32_t width = first.NumResultCols();
        // The condition is built from the left leaf but filters the right one. Both read the same
        // table, and below the join the right side's columns still count from 0.
        auto filtered = std::make_unique<SQLRSFilter>(std::move(right), equals_constant(first, 0, 3));
        SQLSearchCondPtr on =
            equals(column(first, 0), std::make_unique<SQLRSSCColumnRef>(0, width, *first.GetColumnDescriptor(0)));
        auto* join = new SQLRSJoin(kJoinLeftOuter, std::move(left), std::move(filtered), std::move(on));
        std::unique_ptr<SQLRowSource> tree(join->Optimize(nullptr, nullptr));
        ASSERT_EQ(tree->GetRSType(), kRSNullify) << "the right side's filter nullifies instead of dropping";
        auto& step = static_cast<SQLRSNullify&>(*tree);
        EXPECT_EQ(&step.GetChild(), &first);
        ASSERT_EQ(step.GetColumnIds().size(), static_cast<size_t>(width));
        // The ids run over the right side only, so the left columns, 0 to width - 1, keep their
        // values in rows that fail the filter.
        EXPECT_EQ(step.GetColumnIds().front(), width) << "over the right side's columns";
        SQLTokenString tokens = tokens_of(first);
        EXPECT_EQ(tokens.GetToken(), SQLNWTRSJoin);
    }
}

}  // namespace
}  // namespace tarv
