/*
 * Checks how a column name in a query is matched against nested scope levels. Small builders make
 * column lists, levels and identifiers; the tests push levels on a SQLVTScopeStack, or ask a
 * SQLVTColumnScopeLevel directly, and read the match from a SQLVTColumnRefInfo. Lookup starts at
 * the level pushed last and goes outwards, so push order decides which name hides which. A name
 * that is not found gives false, while an ambiguous one throws SQLExSyntaxError.
 */
#include "sql/plan/parse/scope.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

// Without a source table the source table name is left empty, whatever the last argument says, so
// such an entry looks like a computed column.
SQLVTColumnInfo column(std::string correlation, std::string name, SQLVTTable* source = nullptr,
                       std::string source_column = "", std::string source_table_name = "t") {
    return {.correlation_name = std::move(correlation),
            .descriptor = sql_column(std::move(name), QUARL_INTEGER),
            .source_table = source,
            .source_table_name = source == nullptr ? "" : std::move(source_table_name),
            .source_column = std::move(source_column)};
}

SQLVTScopeLevelPtr level(std::vector<SQLVTColumnInfo> columns) {
    return std::make_unique<SQLVTColumnScopeLevel>(std::move(columns));
}

// The text is what the user would have written: "x" and "y" give "x.y", and an empty qualifier
// gives just the column. With separate false, the dot may also be part of a single name.
SQLVTIdentifierName name(std::string qualifier, std::string column, int32_t line = 0, bool separate = true) {
    std::string text = qualifier.empty() ? column : qualifier + "." + column;
    return {.text = text, .qualifier = qualifier, .column = column, .separate_parts = separate, .line = line};
}

TEST(ScopeStack, InnerNamesHideOuterOnesAndTheDistanceIsCounted) {
    SQLVTScopeStack scopes;
    scopes.Push(level({column("o", "a"), column("o", "only_outer")}));
    // The inner level has its "a" at position 1, so the result shows that the column number is the
    // position within its own level.
    scopes.Push(level({column("i", "x"), column("i", "a")}));
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(scopes.ResolveColumn(name("", "a"), info, false));
    EXPECT_EQ(info.levels_out, 0);
    EXPECT_EQ(info.column, 1);
    EXPECT_EQ(info.correlation_name, "i");
    ASSERT_TRUE(scopes.ResolveColumn(name("", "only_outer"), info, false));
    // Levels are counted from 0 for the innermost and go negative outwards, so the level pushed
    // first is -1 here.
    EXPECT_EQ(info.levels_out, -1);
    EXPECT_EQ(info.column, 1);
    // The qualifier "o" passes over the inner "a", which belongs to "i", and reaches the hidden
    // outer one.
    ASSERT_TRUE(scopes.ResolveColumn(name("o", "a"), info, false));
    EXPECT_EQ(info.levels_out, -1);
    EXPECT_FALSE(scopes.ResolveColumn(name("", "nowhere"), info, false));
    // A set function's argument is looked up through the levels' own lookup, which a column level refuses.
    EXPECT_FALSE(scopes.ResolveColumn(name("", "a"), info, true));
    // GetColumnDescriptor takes the same pair that ResolveColumn reports: level -1, position 1.
    EXPECT_EQ(scopes.GetColumnDescriptor(-1, 1)->name, "only_outer");
}

TEST(ScopeStack, ADottedWordIsTriedAgainAsOneName) {
    SQLVTScopeStack scopes;
    scopes.Push(level({column("", "x.y")}));
    SQLVTColumnRefInfo info;
    // As qualifier "x" and column "y" nothing matches, since the entry has no correlation name.
    // Only an identifier not marked as separate parts gets the second try as the single name
    // "x.y".
    EXPECT_TRUE(scopes.ResolveColumn(name("x", "y", 0, false), info, false));
    EXPECT_FALSE(scopes.ResolveColumn(name("x", "y", 0, true), info, false));
}

TEST(ScopeStack, AmbiguityCarriesTheIdentifiersLine) {
    SQLVTScopeStack scopes;
    scopes.Push(level({column("t", "a"), column("u", "a")}));
    SQLVTColumnRefInfo info;
    try {
        scopes.ResolveColumn(name("", "a", 6), info, false);
        // Reached only if no exception came; without it the test would pass silently when the
        // ambiguity goes unnoticed.
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I02");
        EXPECT_EQ(error.GetMessage(), "Ambiguous column reference 'a'");
        EXPECT_EQ(error.GetNativeError(), 302);
        // The position is the line given to the identifier, 6, so the error can point at the place
        // in the statement.
        EXPECT_EQ(error.GetPosition(), 6);
    }
}

TEST(ColumnScopeLevel, TheSameColumnSelectedTwiceIsNoAmbiguity) {
    SQLVTTable* t = reinterpret_cast<SQLVTTable*>(0x10);  // compared, never used
    // Both entries come from column "a" of the same table, so either one gives the same value.
    SQLVTColumnScopeLevel twice({column("t", "a", t, "a"), column("t", "a", t, "a")});
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(twice.ResolveColumn("", "a", info));
    // Of two equal matches the later one is reported, position 1 and not 0.
    EXPECT_EQ(info.column, 1);
    // Two table objects of one dictionary table are one source table; two tables of other names are not.
    SQLVTTable* again = reinterpret_cast<SQLVTTable*>(0x20);
    SQLVTColumnScopeLevel same_name({column("t", "a", t, "a"), column("t", "a", again, "a")});
    ASSERT_TRUE(same_name.ResolveColumn("", "a", info));
    EXPECT_EQ(info.column, 1);
    // Here the source table names differ, "t" and "u". The equal column name and correlation name
    // do not make up for that.
    SQLVTColumnScopeLevel other_name({column("t", "a", t, "a", "t"), column("t", "a", again, "a", "u")});
    EXPECT_THROW(other_name.ResolveColumn("", "a", info), SQLExSyntaxError);

    // The same table and the same visible name "x", but source columns "a" and "b": the values can
    // differ, so the name is ambiguous.
    SQLVTColumnScopeLevel aliased({column("", "x", t, "a"), column("", "x", t, "b")});
    EXPECT_THROW(aliased.ResolveColumn("", "x", info), SQLExSyntaxError);
    // Entries without a source table cannot be shown to be the same column, so even two identical
    // ones are ambiguous.
    SQLVTColumnScopeLevel computed({column("", "c"), column("", "c")});
    EXPECT_THROW(computed.ResolveColumn("", "c", info), SQLExSyntaxError);
    try {
        computed.ResolveColumn("q", "c", info);
    } catch (...) {
        ADD_FAILURE() << "a qualifier that matches no column finds nothing";
    }
}

TEST(ScopeStack, GrowsBeyondElevenLevels) {
    SQLVTScopeStack scopes;
    // Each level has its own correlation name, t0 to t39, so a qualified name can match just one
    // of them.
    for (int32_t depth = 0; depth < 40; ++depth) scopes.Push(level({column("t" + std::to_string(depth), "c")}));
    EXPECT_EQ(scopes.Count(), 40);
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(scopes.ResolveColumn(name("t0", "c"), info, false));
    // t0 was pushed first and has 39 levels above it, hence -39.
    EXPECT_EQ(info.levels_out, -39);
    for (int32_t depth = 0; depth < 40; ++depth) scopes.Pop();
    EXPECT_EQ(scopes.Count(), 0);
}

TEST(ScopeLevel, ASetFunctionWithoutGroupingIsRefused) {
    SQLVTColumnScopeLevel plain({column("t", "a")});
    SQLVTColumnRefInfo info;
    try {
        // The null argument goes with the COUNT(*) wording expected below. A plain column level
        // has no grouping to attach a set function to.
        plain.AddSetFunction(nullptr, 4, info);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I21");
        EXPECT_EQ(error.GetMessage(), "COUNT(*) cannot be applied to a non grouped query'");
    }
}

}  // namespace
}  // namespace tarv::test
