/*
 * Tests IN and EXISTS over subqueries that read in-memory tables. OuterRow plays the surrounding
 * query: it puts one changeable value on the context's stack, and a condition must be prepared
 * with that context before it is evaluated. The tests then change the tested value or the outer
 * value between evaluations and check the truth values. Counters on the table show how often the
 * subquery was run, fetched from and broken off. Truth sets under nullified columns, costs and
 * failing fetches are covered as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/probes.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

constexpr SQLTruthValue F = kTruthFalse;
constexpr SQLTruthValue T = kTruthTrue;
constexpr SQLTruthValue U = kTruthUnknown;

using Int = std::optional<int32_t>;
// Stands for SQL NULL in the lists of test values.
constexpr Int N = std::nullopt;

// The NULL keeps the integer type, so it fits the column it goes into.
SQLValueStore value_of(Int v) {
    return v ? sql_integer(*v) : sql_null(QUARL_INTEGER);
}

std::unique_ptr<SQLRSMemoryFetch> table(const std::vector<Int>& values) {
    std::vector<SQLRow> rows;
    for (Int v : values) rows.push_back({value_of(v)});
    return memory_table({sql_column("b", QUARL_INTEGER)}, std::move(rows));
}

// Compares two integer columns, each given by level and zero-based number. Level 0 is the row of
// the query that holds the comparison, -1 the row around it and -2 the row one step further out.
SQLSearchCondPtr compare_columns(int32_t left_level, int32_t left, int oper, int32_t right_level, int32_t right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::make_unique<SQLRSSCColumnRef>(left_level, left, sql_column("l", QUARL_INTEGER)));
    r.push_back(std::make_unique<SQLRSSCColumnRef>(right_level, right, sql_column("r", QUARL_INTEGER)));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}

// The rows of the query around the subquery: one column, whose value the test sets.
struct OuterRow {
    OuterRow() {
        // The stack gets the address of `value`, so assigning to it changes the outer row for the
        // next evaluation. For the same reason an OuterRow must stay where it was built. No row
        // source stands behind this row, hence the null pointer.
        context.GetStack().PushBuffer({&value});
        context.GetStack().PushRowSource(nullptr);
    }

    // Declared before the context whose stack points to it, so it is destroyed later.
    SQLValueStore value = sql_integer(0);
    SQLPrepareContext context{0, 0};
};

// Answers `tested IN (rows)` once, with a fresh condition and a fresh outer row.
SQLTruthValue in(Int tested, const std::vector<Int>& rows) {
    OuterRow outer;
    SQLRSSCInSubquery condition(std::make_unique<ProbeValue>(value_of(tested)), table(rows));
    condition.GetValueStore(outer.context);
    return condition.Evaluate();
}

TEST(InSubquery, ComparesTheValueWithEveryRowAndAnEmptySubqueryIsFalse) {
    EXPECT_EQ(in(5, {}), F);
    // With no rows there is nothing to compare, so even NULL gives FALSE. A single row is enough
    // to turn that into UNKNOWN.
    EXPECT_EQ(in(N, {}), F);
    EXPECT_EQ(in(N, {1}), U);
    // A match wins over a NULL met earlier: 5 against 1, NULL, 5 is TRUE. Without the match the
    // NULL leaves the answer open, as the next line shows.
    EXPECT_EQ(in(5, {1, N, 5}), T);
    EXPECT_EQ(in(5, {1, N}), U);
    EXPECT_EQ(in(5, {1, 2}), F);
}

TEST(InSubquery, OnlyTheFirstColumnCounts) {
    OuterRow outer;
    auto rows = memory_table({sql_column("x", QUARL_INTEGER), sql_column("y", QUARL_INTEGER)},
                             {{sql_integer(1), sql_integer(5)}});
    SQLRSSCInSubquery condition(std::make_unique<ProbeValue>(sql_integer(5)), std::move(rows));
    condition.GetValueStore(outer.context);
    EXPECT_EQ(condition.Evaluate(), F);
}

TEST(InSubquery, StringsMatchWithoutTheirTrailingBlanksAndNumbersAcrossTypes) {
    OuterRow outer;
    auto texts = memory_table({sql_column("s", QUARL_STRING, 10)}, {{sql_string("x")}, {sql_string("ab  ")}});
    SQLRSSCInSubquery strings(std::make_unique<ProbeValue>(sql_string("ab")), std::move(texts));
    strings.GetValueStore(outer.context);
    // "ab" equals the stored "ab  ", and below the integer 3 equals the real 3.0.
    EXPECT_EQ(strings.Evaluate(), T);

    auto reals = memory_table({sql_column("r", QUARL_REAL)}, {{sql_real(2.5)}, {sql_real(3.0)}});
    SQLRSSCInSubquery numbers(std::make_unique<ProbeValue>(sql_integer(3)), std::move(reals));
    numbers.GetValueStore(outer.context);
    EXPECT_EQ(numbers.Evaluate(), T);
}

// Nothing is kept between evaluations, also where the subquery does not read the outer row: a row that its table
// gains between two evaluations is met by the next.
TEST(InSubquery, AnUncorrelatedSubqueryRunsAtEveryEvaluationOnTheRowsAsTheyAreThen) {
    OuterRow outer;
    auto rows = table({1, N, 3});
    // The condition takes over the table, so this pointer is kept to read its counters and to add
    // a row later.
    SQLRSMemoryFetch* leaf = rows.get();
    auto probe = std::make_unique<ProbeValue>(sql_integer(1));
    ProbeValue* tested = probe.get();
    SQLRSSCInSubquery condition(std::move(probe), std::move(rows));
    condition.GetValueStore(outer.context);
    // Against 1, NULL, 3 the value 2 finds no match but meets the NULL, so it is UNKNOWN only
    // after the whole table has been read.
    const std::pair<Int, SQLTruthValue> values[] = {{1, T}, {2, U}, {3, T}, {N, U}};
    for (const auto& [value, expected] : values) {
        tested->value = value_of(value);
        EXPECT_EQ(condition.Evaluate(), expected);
    }
    EXPECT_EQ(leaf->Executions(), 4);
    // Each run is broken off once, also the one that had read to the end.
    EXPECT_EQ(leaf->Breaks(), 4);
    // 1 stops at the first row, 3 at the third and NULL after the first; 2 reads to the end.
    EXPECT_EQ(leaf->Fetches(), 1 + 4 + 3 + 1);

    // The value 2 was UNKNOWN above; with the new row it is TRUE, which a kept result would have
    // missed.
    leaf->AddRow({sql_integer(2)});
    tested->value = value_of(2);
    EXPECT_EQ(condition.Evaluate(), T);
    EXPECT_EQ(leaf->Executions(), 5);
}

TEST(InSubquery, ACorrelatedSubqueryRunsForEveryRow) {
    OuterRow outer;
    // 2 IN (SELECT b FROM t WHERE b < outer.a)
    auto filter = std::make_unique<SQLRSFilter>(table({1, 2, 3}), compare_columns(0, 0, kCompLessThan, -1, 0));
    SQLRSSCInSubquery condition(std::make_unique<ProbeValue>(sql_integer(2)), std::move(filter));
    condition.GetValueStore(outer.context);
    // The outer value decides which rows remain: 1 leaves none and 2 leaves {1}, so 2 is not
    // found; 3 leaves {1, 2} and 4 leaves all three, so it is. Going from 3 back to 2 shows that
    // no earlier match is kept.
    const std::pair<int32_t, SQLTruthValue> cases[] = {{1, F}, {3, T}, {2, F}, {4, T}};
    for (const auto& [a, expected] : cases) {
        outer.value = sql_integer(a);
        EXPECT_EQ(condition.Evaluate(), expected) << a;
    }
}

// Takes a string_view so that the length counts, not a terminator: "a\0" with length 2 keeps its
// zero byte.
SQLValueStore sql_raw(std::string_view bytes) {
    SQLValueStore value;
    value.SetRaw(bytes);
    return value;
}

// The answer of a run of the subquery for this very value: a filter that reads the outer row makes it correlated.
SQLTruthValue in_by_running(OuterRow& outer, const SQLValueStore& tested, const std::vector<SQLRow>& rows,
                            const ColumnDescriptor& column) {
    auto correlated =
        std::make_unique<SQLRSFilter>(memory_table({column}, rows), compare_columns(-1, 0, kCompEqual, -1, 0));
    SQLRSSCInSubquery condition(std::make_unique<ProbeValue>(tested), std::move(correlated));
    condition.GetValueStore(outer.context);
    return condition.Evaluate();
}

// Writes down no expected answers. For each value it compares the answer of one reused,
// uncorrelated condition with that of a correlated one built anew, so the two ways have to agree
// even on the awkward values.
TEST(InSubquery, AnUncorrelatedSubqueryAnswersAsACorrelatedOneForEveryKindOfValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Family {
        ColumnDescriptor column;
        std::vector<SQLValueStore> rows;
        std::vector<SQLValueStore> tested;
    };
    // Pairs equal across types, both signs of zero, a NaN and the smallest 32-bit integer beside
    // the same number as a real.
    const std::vector<SQLValueStore> numbers = {
        sql_integer(2),         sql_real(2.0),           sql_integer(0),          sql_real(0.0),
        sql_real(-0.0),         sql_real(nan),           sql_real(3.5),           sql_integer(3),
        sql_integer(INT32_MIN), sql_real(-2147483648.0), sql_null(QUARL_INTEGER), sql_null(QUARL_REAL)};
    // Differ in trailing blanks, in blanks inside the text and in a tab before the blanks.
    const std::vector<SQLValueStore> texts = {sql_string("ab"), sql_string("ab "),   sql_string(""),
                                              sql_string(" "),  sql_string("a"),     sql_string("a b   "),
                                              sql_string("x"),  sql_string("x\t  "), sql_null(QUARL_STRING)};
    const Family families[] = {
        {sql_column("r", QUARL_REAL),
         {sql_integer(1), sql_real(2.0), sql_null(QUARL_REAL), sql_real(3.5), sql_real(-0.0), sql_real(nan),
          sql_integer(INT32_MIN)},
         numbers},
        {sql_column("r", QUARL_REAL), {sql_integer(1), sql_real(2.0), sql_real(nan), sql_real(0.0)}, numbers},
        {sql_column("r", QUARL_REAL), {}, numbers},
        {sql_column("s", QUARL_STRING, 8),
         {sql_string("ab  "), sql_string(""), sql_null(QUARL_STRING), sql_string("a b"), sql_string("x\t")},
         texts},
        {sql_column("s", QUARL_STRING, 8), {sql_string("ab  "), sql_string("a b"), sql_string("x\t")}, texts},
        {sql_column("w", QUARL_RAW, 4),
         {sql_raw("a"), sql_raw(std::string_view("a\0", 2))},
         {sql_raw("a"), sql_raw(std::string_view("a\0", 2)), sql_raw("a "), sql_raw("")}},
        {sql_column("d", QUARL_DATE),
         {sql_date(10), sql_null(QUARL_DATE)},
         {sql_date(10), sql_date(11), sql_null(QUARL_DATE)}},
        {sql_column("t", QUARL_TIMESTAMP),
         {sql_timestamp(86400LL * 400000)},
         {sql_timestamp(86400LL * 400000), sql_timestamp(1)}},
    };
    for (const Family& family : families) {
        OuterRow outer;
        // Must not be NULL, or the filter in in_by_running would reject every row.
        outer.value = sql_integer(1);
        std::vector<SQLRow> rows;
        for (const SQLValueStore& row : family.rows) rows.push_back({row});
        // The starting value only fills the probe; the loop below replaces it before the first
        // evaluation.
        auto probe = std::make_unique<ProbeValue>(family.tested.front());
        ProbeValue* tested = probe.get();
        SQLRSSCInSubquery uncorrelated(std::move(probe), memory_table({family.column}, rows));
        uncorrelated.GetValueStore(outer.context);
        for (const SQLValueStore& value : family.tested) {
            // The condition is neither rebuilt nor prepared again, so anything wrongly carried
            // over from the previous value would show as a difference.
            tested->value = value;
            EXPECT_EQ(uncorrelated.Evaluate(), in_by_running(outer, value, rows, family.column))
                << "value " << rows_text({{value}}) << " in " << rows_text(rows);
        }
    }
}

TEST(Exists, IsTrueForAnyRowAndNeverUnknown) {
    OuterRow outer;
    // A row counts whatever it holds, so a single NULL makes EXISTS TRUE.
    const std::pair<std::vector<Int>, SQLTruthValue> cases[] = {{{}, F}, {{N}, T}, {{1, 2}, T}};
    for (const auto& [rows, expected] : cases) {
        SQLRSSCExists condition(table(rows));
        condition.GetValueStore(outer.context);
        EXPECT_EQ(condition.Evaluate(), expected);
    }
}

TEST(Exists, AnUncorrelatedExistsRunsOnceUntilResetAndACorrelatedOneForEveryRow) {
    OuterRow outer;
    auto rows = table({1, 2});
    SQLRSMemoryFetch* leaf = rows.get();
    SQLRSSCExists constant(std::move(rows));
    constant.GetValueStore(outer.context);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(constant.Evaluate(), T);
    // Three evaluations, one run: the answer does not depend on the outer row and is kept.
    EXPECT_EQ(leaf->Executions(), 1);
    constant.GetValueStore(outer.context);
    EXPECT_EQ(constant.Evaluate(), T);
    EXPECT_EQ(leaf->Executions(), 1) << "only Reset lets go of the answer";
    constant.Reset();
    EXPECT_EQ(constant.Evaluate(), T);
    EXPECT_EQ(leaf->Executions(), 2);

    auto correlated_rows = table({1, 2});
    SQLRSMemoryFetch* correlated_leaf = correlated_rows.get();
    SQLRSSCExists correlated(
        std::make_unique<SQLRSFilter>(std::move(correlated_rows), compare_columns(0, 0, kCompEqual, -1, 0)));
    correlated.GetValueStore(outer.context);
    // The rows are 1 and 2, so 5 finds none. Each outer value needs a run of its own, which gives
    // the count of 3 below.
    const std::pair<int32_t, SQLTruthValue> cases[] = {{1, T}, {5, F}, {2, T}};
    for (const auto& [a, expected] : cases) {
        outer.value = sql_integer(a);
        EXPECT_EQ(correlated.Evaluate(), expected) << a;
    }
    EXPECT_EQ(correlated_leaf->Executions(), 3);

    // The copy has a subquery of its own and must be prepared itself. Its run therefore leaves the
    // original's count at 3.
    SQLSearchCondPtr copy = correlated.Clone(nullptr);
    copy->GetValueStore(outer.context);
    outer.value = sql_integer(5);
    EXPECT_EQ(copy->Evaluate(), F);
    EXPECT_EQ(correlated_leaf->Executions(), 3);
}

TEST(Exists, ReachesTwoLevelsOut) {
    // EXISTS (SELECT * FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE t3.c = outer.a AND ...)): the inner
    // subquery's reference of level -2 reads the row two levels out.
    OuterRow outer;
    auto innermost = std::make_unique<SQLRSFilter>(table({4, 6}), compare_columns(0, 0, kCompEqual, -2, 0));
    // The single row of the middle table passes exactly when the innermost EXISTS is TRUE, so the
    // outer answer is that of the innermost: 4 and 6 are in its table, 5 is not.
    auto middle = std::make_unique<SQLRSFilter>(table({1}), std::make_unique<SQLRSSCExists>(std::move(innermost)));
    SQLRSSCExists condition(std::move(middle));
    condition.GetValueStore(outer.context);
    for (const auto& [a, expected] : {std::pair{4, T}, {5, F}, {6, T}}) {
        outer.value = sql_integer(a);
        EXPECT_EQ(condition.Evaluate(), expected) << a;
    }
}

TEST(SubqueryConditions, NullifiedColumnsGiveWhatTheSubqueryCanReallyAnswer) {
    const SQLColumnRanges ranges{{0, 0}};
    // A subquery that rejects every row once the outer column is NULL: WHERE b = outer.a.
    const auto rejecting = [] {
        return std::make_unique<SQLRSFilter>(table({1}), compare_columns(0, 0, kCompEqual, -1, 0));
    };
    SQLRSSCExists exists_rejecting(rejecting());
    // Comparing b with NULL is never TRUE, so the filter drops all rows and EXISTS can only be
    // FALSE. The uncorrelated one below is not narrowed and keeps both answers.
    EXPECT_EQ(exists_rejecting.GetNullifiedBehaviour(0, ranges), F);
    SQLRSSCExists exists(table({1}));
    EXPECT_EQ(exists.GetNullifiedBehaviour(0, ranges), F | T);

    SQLRSSCInSubquery in_rejecting(std::make_unique<ProbeValue>(sql_integer(1), kMaybeNull), rejecting());
    // The emptied subquery gives FALSE for any tested value, so the value's possible NULL adds no
    // UNKNOWN.
    EXPECT_EQ(in_rejecting.GetNullifiedBehaviour(0, ranges), F);
    // A NULL value still finds FALSE in an empty subquery, so the set holds FALSE.
    SQLRSSCInSubquery null_value(std::make_unique<ProbeValue>(sql_integer(1), kCertainlyNull), table({1}));
    EXPECT_EQ(null_value.GetNullifiedBehaviour(0, ranges), F | U);
    SQLRSSCInSubquery maybe(std::make_unique<ProbeValue>(sql_integer(1), kMaybeNull), table({1}));
    // A value that may or may not be NULL allows a match, a miss and an unknown comparison.
    EXPECT_EQ(maybe.GetNullifiedBehaviour(0, ranges), kTruthSetAll);
}

TEST(SubqueryConditions, CostsCountSubqueriesInTheMajorCost) {
    OuterRow outer;
    double major = 0, minor = 0;
    SQLRSSCExists constant(table({1}));
    constant.GetCost(major, minor);
    // An uncorrelated EXISTS counts 1 in the major cost, the correlated one below 100, so an
    // ordering by cost puts the subquery that must run for every row later.
    EXPECT_DOUBLE_EQ(major, 1);
    EXPECT_DOUBLE_EQ(minor, 1);
    SQLRSSCExists correlated(std::make_unique<SQLRSFilter>(table({1}), compare_columns(0, 0, kCompEqual, -1, 0)));
    correlated.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 100);
    SQLRSSCInSubquery in(std::make_unique<ProbeValue>(sql_integer(1), kMaybeNull, 0, 1), table({1}));
    in.GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 1);
    // The tested value brings a minor cost of 1, so 1000 of the 1001 comes from the condition and
    // its subquery.
    EXPECT_DOUBLE_EQ(minor, 1001);
}

TEST(SubqueryConditions, AFailingFetchBreaksTheSubqueryOff) {
    OuterRow outer;
    auto rows = table({1, 2, 3});
    SQLRSMemoryFetch* leaf = rows.get();
    // The value 3 is not in the first row, so the second fetch is needed and fails before the
    // match in the third.
    leaf->FailFetch(2, SQLException("HY000", 999, "fetch failed"));
    SQLRSSCInSubquery condition(std::make_unique<ProbeValue>(sql_integer(3)), std::move(rows));
    condition.GetValueStore(outer.context);
    EXPECT_THROW(condition.Evaluate(), SQLException);
    // The exception leaves Evaluate, but the subquery has been broken off before that.
    EXPECT_EQ(leaf->Breaks(), 1);
    EXPECT_THROW(condition.Evaluate(), SQLException);
    // The failure is not remembered: the second evaluation runs the subquery again and fails anew.
    EXPECT_EQ(leaf->Executions(), 2);

    // A correlated subquery, run for the row, and EXISTS are broken off the same way.
    auto correlated_rows = table({1, 2, 3});
    SQLRSMemoryFetch* correlated_leaf = correlated_rows.get();
    correlated_leaf->FailFetch(2, SQLException("HY000", 999, "fetch failed"));
    SQLRSSCInSubquery correlated(
        std::make_unique<ProbeValue>(sql_integer(3)),
        std::make_unique<SQLRSFilter>(std::move(correlated_rows), compare_columns(-1, 0, kCompEqual, -1, 0)));
    correlated.GetValueStore(outer.context);
    EXPECT_THROW(correlated.Evaluate(), SQLException);
    EXPECT_EQ(correlated_leaf->Breaks(), 1);

    auto exists_rows = table({1});
    SQLRSMemoryFetch* exists_leaf = exists_rows.get();
    // EXISTS is settled by its first row, so only a failure of the first fetch can reach it.
    exists_leaf->FailFetch(1, SQLException("HY000", 999, "fetch failed"));
    SQLRSSCExists exists(std::move(exists_rows));
    exists.GetValueStore(outer.context);
    EXPECT_THROW(exists.Evaluate(), SQLException);
    EXPECT_EQ(exists_leaf->Breaks(), 1);
    EXPECT_THROW(exists.Evaluate(), SQLException);
    // An uncorrelated EXISTS keeps its answer, but a failed run gives none to keep, so the next
    // evaluation starts again.
    EXPECT_EQ(exists_leaf->Executions(), 2);
}

}  // namespace
}  // namespace tarv::test
