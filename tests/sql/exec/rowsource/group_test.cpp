/*
 * Runs groupings over in-memory tables and compares their rows, as text, with results written by
 * hand or worked out separately by an ordered map. The helpers build rows, specifications and
 * whole groupings, and `run` prepares a tree once and executes it three times, so most comparisons
 * also cover repeated execution. The large tests feed pseudo-random keys from fixed seeds and
 * judge the order of the groups with a comparator of their own. Others cover sums that leave 32
 * bits, spilling to a file, time-outs and row limits of the child, the dump, language-specific
 * keys and cloning.
 */
#include "sql/exec/rowsource/group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <random>

#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/support/rows.h"
#include "sql/support/spill_faults.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
// Writes a NULL in the short tables of keys and values below.
constexpr Int N = std::nullopt;

SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

/// Rows of a group key g and a value v.
std::vector<SQLRow> pairs(std::initializer_list<std::pair<Int, Int>> rows) {
    std::vector<SQLRow> table;
    for (const auto& [g, v] : rows) table.push_back(integers({g, v}));
    return table;
}

std::unique_ptr<SQLRSMemoryFetch> table(std::vector<SQLRow> rows) {
    return memory_table({sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, std::move(rows));
}

// The output shows the child's column by its id. The set function in the last place is a filler
// that this kind has no use for.
SQLRSGroupSpec column(int32_t id) {
    return {nullptr, id, -1, SQLRSGroupSpec::kGroupColumn, SQLRSGroupSpec::kMin};
}

// The argument defaults to 1 because v is the second column in most tables here. Tests with more
// key columns pass the position of v themselves.
SQLRSGroupSpec function(SQLRSGroupSpec::SetFunction f, int32_t argument = 1) {
    return {std::make_shared<SQLRSSCColumnRef>(0, argument, sql_column("v", QUARL_INTEGER)), -1, -1,
            SQLRSGroupSpec::kSetFunction, f};
}

SQLRSGroupSpec count_star() {
    return {nullptr, -1, -1, SQLRSGroupSpec::kCountStar, SQLRSGroupSpec::kMin};
}

/// g, COUNT(*), COUNT(v), SUM(v), AVG(v), MIN(v), MAX(v), grouped by g when `grouped`.
std::unique_ptr<SQLRSGroup> every_function(std::vector<SQLRow> rows, bool grouped) {
    SQLRSGroupSpecList specs;
    // Leaving g out moves each function one place to the left: the sum is output 3 when grouped
    // and output 2 when not.
    if (grouped) specs.push_back(column(0));
    for (auto spec : {count_star(), function(SQLRSGroupSpec::kCount), function(SQLRSGroupSpec::kSum),
                      function(SQLRSGroupSpec::kAvg), function(SQLRSGroupSpec::kMin), function(SQLRSGroupSpec::kMax)})
        specs.push_back(spec);
    SQLRSGroupColList columns;
    if (grouped) columns.push_back({0, -1});
    return std::make_unique<SQLRSGroup>(table(std::move(rows)), std::move(columns), std::move(specs));
}

// Prepares once and then executes three times, with a Break between the first and second execution
// only. State left over from an earlier execution, such as counts or sums, would show up as a
// difference in the text.
std::string run(SQLRSGroup& group) {
    prepare_tree(group);
    const std::string first = rows_text(run_tree(group));
    group.Break();
    EXPECT_EQ(rows_text(run_tree(group)), first) << "executed again";
    // An execution that follows another without a Break counts none of the earlier rows.
    EXPECT_EQ(rows_text(run_tree(group)), first) << "executed again without a Break";
    return first;
}

class Group : public testing::Test {
protected:
    Environment environment_;
};

TEST_F(Group, EverySetFunctionOverGroupsAndOverTheWholeInput) {
    // Group 1 holds 4 and NULL, so COUNT(*) is 2 while COUNT(v) is 1 and the average is 4, not 2.
    // Group 3 has only a NULL, which leaves its count at 0 and the other functions NULL. The two
    // NULL keys form one group, which comes last.
    auto grouped = every_function(pairs({{2, 1}, {1, 4}, {N, 3}, {2, 2}, {1, N}, {N, N}, {3, N}}), true);
    EXPECT_EQ(run(*grouped),
              "1|2|1|4|4|4|4\n"
              "2|2|2|3|1.5|1|2\n"
              "3|1|0|NULL|NULL|NULL|NULL\n"
              "NULL|2|1|3|3|3|3\n");
    auto whole = every_function(pairs({{2, 1}, {1, 4}, {N, N}}), false);
    EXPECT_EQ(run(*whole), "3|2|5|2.5|1|4\n");
    EXPECT_EQ(whole->GetColumnDescriptor(0)->type, QUARL_INTEGER);
    // An average is REAL even over integers, which is how 5 over two values comes out as 2.5.
    EXPECT_EQ(whole->GetColumnDescriptor(3)->type, QUARL_REAL);
    // A sum is NULL when it meets no value, so its column has to allow NULL. A count is 0 in that
    // case and never NULL.
    EXPECT_EQ(whole->GetColumnDescriptor(2)->nullable, kColumnNullable);
    EXPECT_EQ(whole->GetColumnDescriptor(1)->nullable, kColumnNotNullable);
}

TEST_F(Group, AnEmptyInputHasNoGroupsUnlessThereAreNoGroupColumns) {
    auto grouped = every_function({}, true);
    EXPECT_EQ(run(*grouped), "");
    auto whole = every_function({}, false);
    // Without group columns the empty input still counts as one group: the counts are 0 and the
    // rest is NULL.
    EXPECT_EQ(run(*whole), "0|0|NULL|NULL|NULL|NULL\n");
}

TEST_F(Group, AnUnknownSetFunctionOrKindStopsTheEngine) {
    // Asking for the descriptor is enough to reach the check on kind and function, so nothing is
    // prepared or run.
    const auto described = [](SQLRSGroupSpec spec) {
        SQLRSGroupSpecList specs;
        specs.push_back(spec);
        SQLRSGroup group(table({}), {}, std::move(specs));
        group.GetColumnDescriptor(0);
    };
    SQLRSGroupSpec fifth = function(SQLRSGroupSpec::kCount);
    fifth.setFunction = static_cast<SQLRSGroupSpec::SetFunction>(5);
    // EXPECT_DEATH executes the statement in a child process, so the test program itself goes on
    // after the engine stops.
    EXPECT_DEATH(described(fifth), "Unexpected type\n");
    SQLRSGroupSpec negative = function(SQLRSGroupSpec::kMin);
    negative.setFunction = static_cast<SQLRSGroupSpec::SetFunction>(-1);
    EXPECT_DEATH(described(negative), "Unexpected type\n");
    SQLRSGroupSpec third = count_star();
    third.kind = static_cast<SQLRSGroupSpec::Kind>(3);
    EXPECT_DEATH(described(third), "Unexpected type 3\n");
}

TEST_F(Group, ASumOutsideThirtyTwoBitsIsANumericValueOutOfRange) {
    // 2147483646 + 1 is exactly the largest 32-bit integer and must still pass. The input further
    // down goes one beyond it.
    auto fits = every_function(pairs({{1, 2147483646}, {1, 1}}), false);
    EXPECT_EQ(run(*fits), "2|2|2147483647|1073741823.5|1|2147483646\n");
    auto whole = every_function(pairs({{1, 2147483647}, {1, 1}}), false);
    try {
        run(*whole);
        // Reached only if no exception came, that is, if a sum too large for its type was
        // delivered as a result.
        ADD_FAILURE() << "the sum wrapped";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "22003");
    }
}

TEST_F(Group, AnEnclosingBlocksColumnInASetFunctionIsSeenAndBecomesItsParameter) {
    // SUM(v + o) and MAX(o), where o is column 0 of the enclosing query block, grouped by g: a subquery that reads
    // o only there is correlated all the same, and the join above hands o in as a parameter.
    const auto outer = [] { return std::make_unique<SQLRSSCColumnRef>(-1, 0, sql_column("o", QUARL_INTEGER)); };
    SQLRSGroupSpec sum = function(SQLRSGroupSpec::kSum);
    sum.expression =
        std::make_shared<SQLRSSCAdd>(std::make_unique<SQLRSSCColumnRef>(0, 1, sql_column("v", QUARL_INTEGER)), outer());
    SQLRSGroupSpec max = function(SQLRSGroupSpec::kMax);
    max.expression = outer();
    SQLRSGroup group(table(pairs({{1, 1}, {2, 5}, {1, 2}})), {{0, -1}}, {column(0), sum, max});
    // One reference sits inside the addition and one is the whole argument of MAX. Neither is a
    // group column, so they are found only by looking into the arguments of the set functions.
    EXPECT_EQ(outer_column_refs(group), 2u);
    SQLIntegerParameter parameter;
    bind_outer_column(group, parameter, 40);
    // The argument of MAX is the outer reference itself, so binding has to replace the
    // specification's expression and not merely something within it.
    EXPECT_TRUE(group.GetGroupSpecs()[2].expression->IsParameterRef());
    // Group 1 adds (1 + 40) + (2 + 40) = 83 and group 2 adds 5 + 40 = 45. MAX sees 40 in each row.
    EXPECT_EQ(run(group), "1|83|40\n2|45|40\n");
}

TEST_F(Group, AGroupColumnShownTwiceIsShownInBoth) {
    // There is one group column but two outputs that read it, so outputs and group columns cannot
    // be matched by position.
    SQLRSGroup group(table(pairs({{5, 1}, {5, 2}, {4, 1}})), {{0, -1}}, {column(0), column(0), count_star()});
    EXPECT_EQ(run(group), "4|4|1\n5|5|2\n");
}

TEST_F(Group, AnAbsorbedDescendingSortPutsTheNullGroupFirst) {
    SQLRSGroup group(table(pairs({{1, 1}, {N, 2}, {3, 3}})), {{0, -1}}, {column(0), count_star()});
    // The 1 asks for NULLs after the data in ascending terms, and the descending direction then
    // reverses the whole order. That is why NULL comes before 3.
    group.AbsorbSort({{0, -1, 1}}, 1);
    EXPECT_EQ(run(group), "NULL|1\n3|1\n1|1\n");
}

TEST_F(Group, GroupsThatArriveInRunsOfTheirOrderComeInOrder) {
    // In order; rotated; two runs interleaved; a NULL first; a run of one at the end; three runs.
    const std::vector<std::vector<Int>> arrivals = {{1, 2, 3, 4}, {3, 4, 1, 2},          {2, 4, 6, 1, 3, 5}, {N, 1, 2},
                                                    {2, 3, 4, 1}, {5, 6, 1, 2, 3, 4, 0}, {4, 3, 2, 1, N},    {1, 1, 1}};
    // The arrival order of new groups is what varies here; the expected result depends only on the
    // set of keys and how often each occurs.
    for (const std::vector<Int>& keys : arrivals) {
        std::vector<SQLRow> rows;
        // Each key comes twice, the second time after every group exists.
        for (int pass = 0; pass < 2; ++pass)
            for (const Int key : keys) rows.push_back(integers({key, 1}));
        std::vector<Int> sorted = keys;
        // Puts NULL behind all numbers: a number precedes NULL, and NULL precedes nothing, not
        // even another NULL, as a strict ordering requires.
        std::ranges::sort(sorted, [](Int a, Int b) { return b ? (a && *a < *b) : a.has_value(); });
        // Only neighbours are compared, so this relies on the sort before it. It matters for the
        // arrival 1, 1, 1, which has one group.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::string ascending, descending;
        for (const Int key : sorted) {
            // The rows are added in two passes, so a key counts twice for each time it is listed.
            // The key of 1, 1, 1 ends at 6.
            const std::string line =
                (key ? std::to_string(*key) : "NULL") + "|" + std::to_string(2 * std::ranges::count(keys, key)) + "\n";
            ascending += line;
            // Putting each line in front builds the exact reverse, with NULL first. That is the
            // order of a descending sort absorbed with 1 as its second argument.
            descending = line + descending;
        }
        SQLRSGroup up(table(rows), {{0, -1}}, {column(0), count_star()});
        EXPECT_EQ(run(up), ascending) << rows_text(rows);
        SQLRSGroup down(table(rows), {{0, -1}}, {column(0), count_star()});
        // The sort has to be absorbed before `run` prepares and executes the tree.
        down.AbsorbSort({{0, -1, 1}}, 1);
        EXPECT_EQ(run(down), descending) << rows_text(rows);
    }
}

/// A child that yields no row once columns are NULL.
class RejectingLeaf : public SQLRSMemoryFetch {
public:
    using SQLRSMemoryFetch::SQLRSMemoryFetch;
    int32_t RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) override { return 1; }
};

TEST_F(Group, WithoutGroupColumnsARowComesWhateverTheChildRejects) {
    const auto leaf = [] {
        return std::make_unique<RejectingLeaf>(
            std::vector<ColumnDescriptor>{sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)},
            std::vector<SQLRow>{});
    };
    const SQLColumnRanges nulls = {{0, 1}};
    SQLRSGroup whole(leaf(), {}, {count_star()});
    // COUNT(*) over no rows is still a row holding 0, so the child's claim that nothing comes
    // through cannot be passed on.
    EXPECT_EQ(whole.RejectsAllOnNullifiedCols(0, nulls), 0);
    SQLRSGroup grouped(leaf(), {{0, -1}}, {column(0), count_star()});
    EXPECT_EQ(grouped.RejectsAllOnNullifiedCols(0, nulls), 1);
}

/// A key that the judge orders: a number per column, absent for NULL.
using Key = std::vector<std::optional<int64_t>>;

/// A value of a key column of `type`, or its NULL.
SQLValueStore key_value(int32_t type, std::optional<int64_t> number) {
    if (!number) return sql_null(type);
    return type == QUARL_TIMESTAMP ? sql_timestamp(*number) : sql_date(static_cast<int32_t>(*number));
}

/// The second column's numbers: timestamps far apart in their upper bits, or dates.
void group_keys_in_order(int32_t second) {
    // The lower 32 bits of 2^40 are all zero. A comparison that looked at the lower half alone
    // would put 0, 2^40 and -2^40 into one group.
    const int64_t far = second == QUARL_TIMESTAMP ? int64_t{1} << 40 : 1000;
    const std::optional<int64_t> stamps[] = {0, far, -far, 5, std::nullopt};
    // Enough groups to outgrow any first table of slots.
    std::mt19937 random(58);
    std::vector<SQLRow> rows;
    std::vector<std::pair<Key, int32_t>> arrivals;
    for (int32_t i = 0; i < 4000; ++i) {
        // About one key in 25 is NULL and the others run from -100 to 399. Together with the five
        // stamps that allows up to 501 * 5 = 2505 groups for the 4000 rows.
        const std::optional<int64_t> g =
            random() % 25 == 0 ? std::nullopt : std::optional<int64_t>(static_cast<int32_t>(random() % 500) - 100);
        const std::optional<int64_t> t = stamps[random() % 5];
        const int32_t v = static_cast<int32_t>(random() % 1000);
        rows.push_back({g ? sql_integer(static_cast<int32_t>(*g)) : sql_null(QUARL_INTEGER), key_value(second, t),
                        sql_integer(v)});
        arrivals.push_back({{g, t}, v});
    }
    struct Sorting {
        std::optional<SQLSortSpecList> sort;
        int32_t nulls_after;
    };
    // No sort, a sort over both columns, and a sort over the first column alone, where the second
    // stays ascending.
    const Sorting sortings[] = {
        {std::nullopt, 1}, {SQLSortSpecList{{0, -1, 0}, {1, -1, 1}}, 0}, {SQLSortSpecList{{0, -1, 1}}, 1}};
    for (const Sorting& sorting : sortings) {
        // The judge's own version of the key order: the first column that differs decides, and
        // equal keys are not before each other. The map below needs that last point to recognise a
        // group it already has.
        const auto before = [&](const Key& a, const Key& b) {
            for (size_t i = 0; i < a.size(); ++i) {
                if (a[i] == b[i]) continue;
                int sign = !a[i] ? 1 : (!b[i] ? -1 : (*a[i] < *b[i] ? -1 : 1));
                // The place of NULL is settled before the direction is applied, so a descending
                // column turns it round too. With 0 and descending, the sign goes from 1 to -1 and
                // back to 1, and NULL ends up last.
                if (!a[i] || !b[i]) sign *= sorting.nulls_after != 0 ? 1 : -1;
                // The sort may name fewer columns than the key has, so its size is checked before
                // it is indexed.
                if (sorting.sort && i < sorting.sort->size() && (*sorting.sort)[i].order == 1) sign = -sign;
                return sign < 0;
            }
            return false;
        };
        // Walking this map yields the groups in the expected output order, so no separate sort is
        // needed.
        std::map<Key, std::pair<int32_t, int32_t>, decltype(before)> judged(before);
        for (const auto& [key, v] : arrivals) {
            auto& [count, sum] = judged[key];
            ++count;
            sum += v;
        }
        std::vector<SQLRow> expected;
        for (const auto& [key, counted] : judged) {
            expected.push_back({key[0] ? sql_integer(static_cast<int32_t>(*key[0])) : sql_null(QUARL_INTEGER),
                                key_value(second, key[1]), sql_integer(counted.first), sql_integer(counted.second)});
        }
        // The two keys occupy columns 0 and 1, which puts v, the argument of the sum, at 2.
        SQLRSGroupSpecList specs{column(0), column(1), count_star(), function(SQLRSGroupSpec::kSum, 2)};
        SQLRSGroup group(
            memory_table({sql_column("g", QUARL_INTEGER), sql_column("t", second), sql_column("v", QUARL_INTEGER)},
                         rows),
            {{0, -1}, {1, -1}}, std::move(specs));
        if (sorting.sort) group.AbsorbSort(*sorting.sort, sorting.nulls_after);
        EXPECT_EQ(run(group), rows_text(expected)) << second << " " << sorting.nulls_after;
    }
}

TEST_F(Group, KeysOfWholeNumbersComeInTheOrderOfTheKeyComparisonUnderEverySort) {
    group_keys_in_order(QUARL_TIMESTAMP);
    group_keys_in_order(QUARL_DATE);
}

TEST_F(Group, AKeyOfAnotherTypeJoinsTheGroupThatItComparesEqualTo) {
    // The third row's REAL 2 equals the INTEGER 2 of the first, as the value comparison finds.
    SQLRSGroup group(table({integers({2, 1}),
                            integers({1, 1}),
                            {sql_real(2), sql_integer(1)},
                            integers({3, 1}),
                            integers({N, 1}),
                            integers({1, 1}),
                            integers({2, 1})}),
                     {{0, -1}}, {column(0), count_star()});
    // The key 2 is counted three times: as an integer in the first and last rows and as a REAL in
    // the third.
    EXPECT_EQ(run(group), "1|2\n2|3\n3|1\nNULL|1\n");
}

// Tells which key types carry 64-bit numbers here; the others are cast to 32 bits when a value is
// made.
bool is_wide(int32_t type) {
    return type == QUARL_TIMESTAMP || type == QUARL_INTERVAL_SECONDS;
}

/// A value of a key column of `type`: INTEGER, DATE, TIMESTAMP or one of the intervals, or its NULL.
SQLValueStore whole_value(int32_t type, std::optional<int64_t> number) {
    if (!number) return sql_null(type);
    SQLValueStore value;
    // A type without a case of its own is stored as an integer, so a new key type needs a branch
    // here.
    switch (type) {
        case QUARL_TIMESTAMP: value.SetTimestamp(*number); break;
        case QUARL_INTERVAL_SECONDS: value.SetIntervalSeconds(*number); break;
        case QUARL_DATE: value.SetDate(static_cast<int32_t>(*number)); break;
        case QUARL_INTERVAL_DAYS: value.SetIntervalDays(static_cast<int32_t>(*number)); break;
        default: value.SetInteger(static_cast<int32_t>(*number));
    }
    return value;
}

TEST_F(Group, KeysAtTheEndsOfTheirTypesComeInTheOrderOfTheKeyComparisonHoweverManyColumnsTheyHave) {
    // The smallest integer has no positive counterpart in its type, so an order reversed by
    // negating the key would fail on it. The neighbours of both ends catch an order that is off by
    // one.
    const std::vector<int64_t> narrow = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 65536, INT32_MAX - 1, INT32_MAX};
    const std::vector<int64_t> wide = {INT64_MIN, INT64_MIN + 1,    -(int64_t{1} << 32), INT32_MIN, -1, 0,
                                       1,         int64_t{1} << 32, INT64_MAX - 1,       INT64_MAX};
    struct Case {
        std::vector<int32_t> types;
        std::optional<SQLSortSpecList> sort;
        int32_t nulls_after;
    };
    // One key of 32 or 64 bits, two that fit beside the group's number in 128 bits, and keys that do not.
    const Case cases[] = {
        {{QUARL_INTEGER}, std::nullopt, 1},
        {{QUARL_INTEGER}, SQLSortSpecList{{0, -1, 1}}, 0},
        {{QUARL_TIMESTAMP}, SQLSortSpecList{{0, -1, 1}}, 1},
        {{QUARL_INTEGER, QUARL_DATE}, SQLSortSpecList{{0, -1, 0}, {1, -1, 1}}, 0},
        {{QUARL_TIMESTAMP, QUARL_INTEGER}, std::nullopt, 1},
        {{QUARL_INTEGER, QUARL_DATE, QUARL_INTEGER}, SQLSortSpecList{{0, -1, 1}, {1, -1, 0}, {2, -1, 1}}, 0},
        {{QUARL_TIMESTAMP, QUARL_TIMESTAMP}, SQLSortSpecList{{0, -1, 0}, {1, -1, 1}}, 1},
        {{QUARL_INTERVAL_SECONDS}, SQLSortSpecList{{0, -1, 1}}, 0},
        {{QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_DAYS}, SQLSortSpecList{{0, -1, 1}, {1, -1, 0}}, 0},
    };
    for (const Case& each : cases) {
        const size_t columns = each.types.size();
        // The seed depends only on the case, so a failing case gives the same rows again on the
        // next run.
        std::mt19937 random(static_cast<uint32_t>(columns * 7 + each.nulls_after));
        std::vector<SQLRow> rows;
        std::vector<std::pair<Key, int32_t>> arrivals;
        for (int32_t i = 0; i < 3000; ++i) {
            Key key;
            SQLRow row;
            for (const int32_t type : each.types) {
                // Values are drawn from the ends that suit the type. A wide number in a 32-bit
                // column would be cut short, and the judge would then hold another key than the
                // table.
                const std::vector<int64_t>& ends = is_wide(type) ? wide : narrow;
                const std::optional<int64_t> number =
                    random() % 7 == 0 ? std::nullopt : std::optional<int64_t>(ends[random() % ends.size()]);
                key.push_back(number);
                row.push_back(whole_value(type, number));
            }
            const auto v = static_cast<int32_t>(random() % 100);
            row.push_back(sql_integer(v));
            arrivals.push_back({key, v});
            rows.push_back(std::move(row));
        }
        // Same rules as the judge for the timestamp and date keys, but without a check on the
        // length of the sort. Each case with a sort names all its key columns; a shorter one would
        // be read past its end.
        const auto before = [&](const Key& a, const Key& b) {
            for (size_t i = 0; i < a.size(); ++i) {
                if (a[i] == b[i]) continue;
                int sign = !a[i] ? 1 : (!b[i] ? -1 : (*a[i] < *b[i] ? -1 : 1));
                if (!a[i] || !b[i]) sign *= each.nulls_after != 0 ? 1 : -1;
                if (each.sort && (*each.sort)[i].order == 1) sign = -sign;
                return sign < 0;
            }
            return false;
        };
        std::map<Key, std::pair<int32_t, int32_t>, decltype(before)> judged(before);
        for (const auto& [key, v] : arrivals) {
            auto& [count, sum] = judged[key];
            ++count;
            sum += v;
        }
        std::vector<SQLRow> expected;
        for (const auto& [key, counted] : judged) {
            SQLRow row;
            // The map holds plain numbers, so the key values are rebuilt with their column types
            // for the comparison as text.
            for (size_t i = 0; i < columns; ++i) row.push_back(whole_value(each.types[i], key[i]));
            row.push_back(sql_integer(counted.first));
            row.push_back(sql_integer(counted.second));
            expected.push_back(std::move(row));
        }
        std::vector<ColumnDescriptor> descriptors;
        SQLRSGroupColList group_columns;
        SQLRSGroupSpecList specs;
        for (size_t i = 0; i < columns; ++i) {
            descriptors.push_back(sql_column("k" + std::to_string(i), each.types[i]));
            group_columns.push_back({static_cast<int32_t>(i), -1});
            specs.push_back(column(static_cast<int32_t>(i)));
        }
        descriptors.push_back(sql_column("v", QUARL_INTEGER));
        specs.push_back(count_star());
        // The value column follows the keys, so its position equals their number: with three keys,
        // v is column 3.
        specs.push_back(function(SQLRSGroupSpec::kSum, static_cast<int32_t>(columns)));
        SQLRSGroup group(memory_table(descriptors, rows), std::move(group_columns), std::move(specs));
        if (each.sort) group.AbsorbSort(*each.sort, each.nulls_after);
        EXPECT_EQ(run(group), rows_text(expected)) << columns << " columns, nulls after " << each.nulls_after;
    }
}

TEST_F(Group, AKeyOfAnotherTypeAfterManyGroupsTakesEveryGroupIntoTheOrderedIndex) {
    // More groups than the first table of slots holds, then a REAL that equals one of them and integers again, some
    // of them new.
    std::vector<SQLRow> rows;
    // Keyed by the number as a double, so that an integer and a REAL of the same value share an
    // entry. The stored value is the key that arrived first.
    std::map<double, std::pair<SQLValueStore, int32_t>> judged;
    const auto add = [&](SQLValueStore key, double number) {
        rows.push_back({key, sql_integer(1)});
        // Leaves an existing entry as it is, and the count is raised afterwards in either case. A
        // new group therefore starts at 0 and ends at 1.
        auto [at, added] = judged.try_emplace(number, key, 0);
        ++at->second.second;
    };
    for (int32_t i = 0; i < 3000; ++i) {
        // 7919 shares no factor with 2500, so the first 2500 steps hit each number from -1250 to
        // 1249 once, in scattered order. The remaining 500 rows repeat keys.
        const int32_t g = (i * 7919) % 2500 - 1250;
        add(sql_integer(g), g);
    }
    // The integer -3 already has its group, so the REAL must raise that count and not open a group
    // of its own.
    add(sql_real(-3), -3);
    // The keys 0, 3, 6 and so on up to 1248 exist already. From 1251 to 1497 they are new, which
    // gives 83 groups made after the REAL has arrived.
    for (int32_t i = 0; i < 500; ++i) add(sql_integer(i * 3), i * 3);
    // Infinity is only the judge's place for NULL: it sorts behind all the numbers, where the NULL
    // group is expected.
    add(sql_null(QUARL_INTEGER), std::numeric_limits<double>::infinity());
    std::vector<SQLRow> expected;
    for (const auto& [number, group] : judged) expected.push_back({group.first, sql_integer(group.second)});
    SQLRSGroup group(table(rows), {{0, -1}}, {column(0), count_star()});
    EXPECT_EQ(run(group), rows_text(expected));
}

TEST_F(Group, AGroupsSumOutsideThirtyTwoBitsIsANumericValueOutOfRange) {
    // Group 1 ends exactly at the smallest 32-bit integer and group 2 exactly at the largest, so
    // both limits themselves must pass.
    SQLRSGroup fits(table(pairs({{1, INT32_MIN + 1}, {2, 5}, {1, -1}, {2, INT32_MAX - 5}})), {{0, -1}},
                    {column(0), function(SQLRSGroupSpec::kSum)});
    EXPECT_EQ(run(fits), "1|-2147483648\n2|2147483647\n");
    // Goes one past each end: the largest integer plus 1 and the smallest minus 1. Group 1 stays
    // at 7, so one bad group is enough to fail the statement.
    for (const Int last : {Int(-1), Int(1)}) {
        SQLRSGroup overflows(table(pairs({{1, 3}, {2, *last > 0 ? INT32_MAX : INT32_MIN}, {1, 4}, {2, last}})),
                             {{0, -1}}, {column(0), function(SQLRSGroupSpec::kSum)});
        try {
            run(overflows);
            ADD_FAILURE() << "the sum wrapped";
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "22003");
        }
    }
}

TEST_F(Group, ItsChildsRowsAreReadUnderTheChildsDeadlineAndRowLimit) {
    int64_t now = 1'000'000;
    // The clock reads a local variable by reference, so it has to be taken out again before the
    // test returns.
    al_set_shared_clock([&] { return std::optional<int64_t>(now); });
    SQLRSGroup group(table(pairs({{1, 3}, {2, 4}, {1, 5}})), {{0, -1}}, {column(0), count_star()});
    prepare_tree(group);
    // The deadline is one unit before the present, so it has passed before the first row is read.
    group.GetChild().SetTimeOutValue(now - 1);
    // Stands outside the try block because it is expected to succeed. The child's rows are read
    // during Fetch, and the time-out appears there.
    group.Exec();
    try {
        group.Fetch();
        ADD_FAILURE() << "no time-out";
    } catch (const SQLException& error) {
        EXPECT_EQ(error.GetNativeError(), 313);
    }
    al_set_shared_clock(nullptr);
    // Zero lifts the deadline again. The Break that follows ends the failed execution before the
    // tree is run anew.
    group.GetChild().SetTimeOutValue(0);
    group.Break();
    // A limit of two rows on the child leaves the third out of the groups.
    group.GetChild().SetMaxRows(2);
    // The child stops after (1,3) and (2,4), so group 1 counts one row and not two.
    EXPECT_EQ(rows_text(run_tree(group)), "1|1\n2|1\n");
}

TEST_F(Group, ManyGroupsSpillAndAFailedWriteIsFileIOError) {
    // With so few rows allowed in memory, 100 groups have to go through a file.
    sql_settings().tarv_sql_cacherows = 2;
    std::vector<SQLRow> rows;
    std::string expected;
    // 7 and 100 share no factor, so each stretch of 100 rows hits each key once and each group
    // ends with three rows. Keys arrive as 0, 7, 14 and so on, not in order.
    for (int32_t i = 0; i < 300; ++i) rows.push_back(integers({(i * 7) % 100, i}));
    for (int32_t g = 0; g < 100; ++g) {
        int32_t sum = 0;
        // Recomputes the sum from the definition of the rows. For g = 0 the rows are 0, 100 and
        // 200, which gives 300.
        for (int32_t i = 0; i < 300; ++i)
            if ((i * 7) % 100 == g) sum += i;
        expected += std::to_string(g) + "|3|" + std::to_string(sum) + "\n";
    }
    // Builds a new grouping on each call, so an attempt with a failed write leaves nothing behind
    // for the next one.
    const auto group = [&] {
        return std::make_unique<SQLRSGroup>(
            table(rows), SQLRSGroupColList{{0, -1}},
            SQLRSGroupSpecList{column(0), count_star(), function(SQLRSGroupSpec::kSum)});
    };
    EXPECT_EQ(run(*group()), expected);

    // A result of 0 would mean that no write took place, and then the failure handling would not
    // have been exercised.
    EXPECT_GT(run_with_each_write_failing(group), 0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Group, TheDumpShowsColumnsSortAndSpecifications) {
    set_sql_trace(1);
    // Two group columns, of which only the second names a language, so the dump has to show the
    // language for one and leave it out for the other.
    SQLRSGroup group(table({}), {{0, -1}, {1, 3}}, {column(0), function(SQLRSGroupSpec::kAvg), count_star()});
    group.AbsorbSort({{0, -1, 1}}, 0);
    // The dump goes to standard error, so the capture must begin before the call and be read right
    // after it.
    testing::internal::CaptureStderr();
    group.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    // The match ends at the opening of AVG and the next one starts behind it, so the test does not
    // depend on how the argument itself is printed.
    EXPECT_THAT(dump, testing::HasSubstr("]SQLRSGroup(\n   Group Columns:\n      GroupCol(0)\n"
                                         "      GroupCol(1, language=3)\n   Sort Column Ids:\n"
                                         "      SortSpec(0,DESCENDING)\n      Sorts NULLs after data: False\n"
                                         "   Group Specifications:\n      GroupSpec(0)\n      GroupSpec(AVG("));
    EXPECT_THAT(dump, testing::HasSubstr("))\n      GroupSpec(COUNT(*))\n   Child: ["));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Group, PullingAFilterOrANullifyOutOfAGroupingFailsTheStatement) {
    const std::unique_ptr<SQLRSGroup> group = every_function({}, true);
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    // Both messages go to a grouping that was never prepared: the refusal is the answer to the
    // message as such and does not depend on rows.
    EXPECT_EQ(refusal_of([&] { group->PullFilter(condition); }), "Unexpected message SQLRSGroup::PullFilter");
    EXPECT_EQ(refusal_of([&] { group->PullNullify(columns, condition); }),
              "Unexpected message SQLRSGroup::PullNullify");
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// Element 0 is the English text and element 1 the Dutch, so the element number is the language
// number used in the grouping. Lengths are passed because a string view need not end in a zero
// byte.
SQLValueStore texts(std::string_view english, std::string_view dutch) {
    SQLValueStore value;
    value.SetArray(2);
    value.GetElement(0).SetMLString("en_US", english.data(), static_cast<int32_t>(english.size()));
    value.GetElement(1).SetMLString("nl   ", dutch.data(), static_cast<int32_t>(dutch.size()));
    return value;
}

TEST_F(Group, AMultiLanguageColumnGroupsByTheTextOfItsLanguage) {
    al_read_data_langs("en_US:b\nnl:a\n");
    sql_settings().tarv_sql_cacherows = 2;
    ColumnDescriptor multi = sql_column("m", QUARL_ML_STRING, 10);
    multi.depth = 2;
    multi.length_kind = kLengthVariable;
    auto child = memory_table({multi, sql_column("v", QUARL_INTEGER)}, {{texts("house", "huis"), sql_integer(1)},
                                                                        {texts("house", "woning"), sql_integer(2)},
                                                                        {texts("home", "huis"), sql_integer(3)},
                                                                        {texts("flat", "flat"), sql_integer(5)},
                                                                        {texts("hut", "hut"), sql_integer(6)}});
    SQLRSGroupSpec dutch = column(0);
    // Set on the output and again in the group column below; the two must agree for the output to
    // be the key of its group.
    dutch.language = 1;
    SQLRSGroup group(std::move(child), {{0, 1}}, {dutch, count_star(), function(SQLRSGroupSpec::kSum)});
    // Grouping by one language leaves a plain string of depth 1, though the child's column is an
    // array of two texts.
    EXPECT_EQ(group.GetColumnDescriptor(0)->type, QUARL_STRING);
    EXPECT_EQ(group.GetColumnDescriptor(0)->depth, 1);
    prepare_tree(group);
    const std::vector<SQLRow> rows = run_tree(group);
    // Two rows in memory: the keys of the groups go through the file.
    EXPECT_EQ(rows_text(rows), "'flat'|1|5\n'huis'|2|4\n'hut'|1|6\n'woning'|1|2\n");
    EXPECT_EQ(rows[1][0].GetType(), QUARL_STRING);
}

TEST_F(Group, ACloneGroupsAlikeWithoutTheAbsorbedSort) {
    auto grouped = every_function(pairs({{2, 1}, {1, 4}, {N, 3}, {2, 2}}), true);
    grouped->AbsorbSort({{0, -1, 1}}, 0);
    const std::unique_ptr<SQLRowSource> copy = grouped->DoClone({});
    // The cast to a reference throws if the clone is of another class, so no null check is needed.
    auto& cloned = dynamic_cast<SQLRSGroup&>(*copy);
    EXPECT_FALSE(cloned.GetSortSpecs().has_value());
    EXPECT_EQ(cloned.GetGroupCols().size(), 1u);
    // Output 2 is COUNT(v), the first one here with an argument. The copy needs an expression of
    // its own, or a change to the argument in one tree would reach the other.
    EXPECT_NE(cloned.GetGroupSpecs()[2].expression.get(), grouped->GetGroupSpecs()[2].expression.get());
    // The clone is back to the default order, ascending with NULL last, although the grouping it
    // came from had absorbed a descending sort.
    EXPECT_EQ(run(cloned), "1|1|1|4|4|4|4\n2|2|2|3|1.5|1|2\nNULL|1|1|3|3|3|3\n");
}

}  // namespace
}  // namespace tarv::test
