/*
 * Exercises the hint clause of a statement from both sides. Index hints are added to the clause
 * directly, with a table name, a line and a list of index numbers. Statement hints go through free
 * functions that write to whichever clause was last made current, so a test sets that shared
 * pointer before it calls them.
 */
#include "sql/plan/nodes/hints.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"

namespace tarv::test {
namespace {

TEST(HintClause, CollectsIndexHintsUpToFourIndexesATable) {
    SQLVTHints clause;
    const int8_t four[] = {1, 2, 3, 4};
    clause.AddIndexHint("t", 2, four, SQLIndexHint::kDescending);
    ASSERT_EQ(clause.GetIndexHints().size(), 1u);
    SQLVTIndexHint& hint = clause.GetIndexHints().front();
    EXPECT_EQ(hint.GetTableName(), "t");
    EXPECT_EQ(hint.lineNumber, 2);
    EXPECT_EQ(hint.GetHint()->count, 4);
    EXPECT_EQ(hint.GetHint()->indexes[3], 4);
    EXPECT_EQ(hint.GetHint()->order, SQLIndexHint::kDescending);
    std::unique_ptr<SQLIndexHint> taken = hint.ReleaseHint();
    EXPECT_EQ(hint.GetHint(), nullptr);

    // A list of five is refused whole: the error carries the line passed in, and the clause still
    // holds just the hint for "t".
    const int8_t five[] = {1, 2, 3, 4, 5};
    try {
        clause.AddIndexHint("u", 3, five, SQLIndexHint::kNoOrder);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I43");
        EXPECT_EQ(error.GetMessage(), "Maximum number of index hints per table (4) exceeded");
        EXPECT_EQ(error.GetPosition(), 3);
    }
    EXPECT_EQ(clause.GetIndexHints().size(), 1u);
}

TEST(HintClause, TheGrammarSetsTheCurrentClausesStatementHints) {
    SQLVTHints clause;
    sql_set_current_hints(&clause);
    sql_hints_set_buffer_size(40);
    sql_hints_set_string("first");
    sql_hints_set_string("second");
    sql_hints_set_row_mode(0);
    int32_t size = 0;
    const char* text = nullptr;
    // Row mode starts at 9 so that a stored 0 can be told from a variable the getter left alone.
    int32_t first = 9;
    EXPECT_EQ(sql_hints_get_buffer_size(size), 1);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(sql_hints_get_string(text), 1);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(sql_hints_get_row_mode(first), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(sql_hints_is_ordered(), 0);
    EXPECT_EQ(sql_hints_get_array_fetching(size), 0);
    // The current pointer refers to a local clause, so it is cleared before that clause goes away.
    sql_set_current_hints(nullptr);

    std::unique_ptr<SQLHints> hints = clause.ReleaseHints();
    EXPECT_EQ(clause.GetHints(), nullptr);
    EXPECT_EQ(hints->GetFlags(), SQLHints::kBufferSize | SQLHints::kString | SQLHints::kRowMode);
}

TEST(HintClauseDeathTest, AStatementHintOutsideAClauseStopsTheEngine) {
    sql_set_current_hints(nullptr);
    EXPECT_DEATH(sql_hints_set_ordered(), "statement hint outside a hint clause");
}

}  // namespace
}  // namespace tarv::test
