/*
 * Runs cursors against a small table of 27 three-part keys and compares what they return with the
 * same keys held in memory. A fixture fills the table and remembers its keys, and its helpers
 * build an ordered select, open, execute, fetch and close the cursor, and check how the set ends.
 * On that path the tests vary the plan for comparing composite keys, the number of handles, the
 * reuse of a closed cursor, held-back inserts, logging and tracing, nulls from a group function,
 * and lock waits. Several tests check counts of log or trace messages, so those depend on the
 * exact message texts and on the array size given to connect.
 */
#include <filesystem>
#include <regex>

#include "driver/common/measurement.h"
#include "driver/common/server_property.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/sql/key_plans.h"
#include "driver/support/query_builder.h"
#include "env/time/clock.h"
#include "env/trace/trace_log.h"

namespace tarv::driver::test {
namespace {

using enum QpCode;
using Key = std::array<int32_t, 3>;
using Keys = std::vector<Key>;

// Tests call connect first, then create_cube, and only then the helpers that compare rows, because
// those take their expected rows from the member keys that create_cube fills. GoogleTest builds a
// new fixture object for each test, so keys and iterated start out empty and zero.
class Cursors : public Db2Test {
protected:
    /// With an index on (k, l, m), or on (k, l) with duplicates.
    dbs_table& create_cube(std::string_view name, bool whole_key = true) {
        // Describes the three columns first and then replaces the description's first index.
        // Without whole_key the index has the members 0 and 1 only, so three rows share each index
        // key, such as {1, 1, 0}, {1, 1, 1} and {1, 1, 2}, and the duplicates flag has to be 1.
        TableDescription description = describe(name, {{"k", QDM_LONG}, {"l", QDM_LONG}, {"m", QDM_LONG}});
        description.indexes.front() = {
            1, static_cast<uint8_t>(!whole_key), 1,
            whole_key ? TableDescription::Members{0, 1, 2} : TableDescription::Members{0, 1}};
        dbs_table& table = create(description);
        // The list must mirror this table alone, or the expected rows of every later comparison
        // would be wrong.
        keys.clear();
        // Counts in base 3, so the keys come out unique and ascending: n = 13 gives {13 / 9, 13 /
        // 3 % 3, 13 % 3} = {1, 1, 1}. Because of that order, keys can serve as the expected result
        // of an ordered select without being sorted.
        for (int32_t n = 0; n < 27; ++n) {
            const auto [k, l, m] = keys.emplace_back(Key{n / 9, n / 3 % 3, n % 3});
            EXPECT_EQ(insert(table, row_of(table.dd, {k, l, m})), 0);
        }
        // Ends the transaction of the inserts, so that a test that aborts later does not lose the
        // cube, and another session can work on its rows.
        EXPECT_EQ(end(D_COMMIT), 0);
        return table;
    }

    /// Selects the keys in order, and returns them as an operand.
    qp_operand* select_keys(QueryBuilder& builder, dbs_dd& dd, bool descending) const {
        // The returned operand is the list (k, l, m), which a caller can use as the left side of a
        // composite comparison. A caller that wants the whole table ignores it.
        builder.request.session = &session();
        qps_table& table = builder.table(dd, "a");
        std::vector<qp_operand*> parts;
        for (const char* name : {"k", "l", "m"}) {
            // The size is read before the column is added to parts, so the order refers to the
            // outputs 0, 1 and 2 in step with the selects below. Moving this line after the push
            // would shift each position by one.
            builder.query.order_by.push_back({parts.size(), descending});
            builder.select(table, name);
            parts.push_back(builder.column(table, name));
        }
        return builder.list(parts);
    }

    // Reads at most the given number of rows into a list, from the result buffers that the builder
    // shares with the cursor. The limit is tested before the fetch, so a read of n rows makes
    // exactly n calls when they all succeed and does not touch the end of the set. With the
    // default limit it reads until a fetch fails.
    static Keys fetch(dbs_sql_cursor& cursor, const QueryBuilder& builder, size_t most = SIZE_MAX) {
        Keys rows;
        // The result buffers hold the integers in big-endian order, whatever the machine's own
        // order is.
        const auto result = [&](size_t i) { return load_big_endian<int32_t>(builder.results[i].data()); };
        while (rows.size() < most && dbs_sql_fetch_cursor(cursor) == 0)
            rows.push_back({result(0), result(1), result(2)});
        // A short read is accepted only when the end of the set caused it; any other error fails
        // the test here and shows its number.
        EXPECT_TRUE(rows.size() == most || dbs_errno == E_QDM_END_OF_FILE) << dbs_errno;
        return rows;
    }

    // Runs one comparison under the plan settings in force and compares the rows with those that
    // the predicate picks from keys. The predicate has to state the same condition as the
    // operator, with kLow as the bound, or kLow and kHigh for the two range operators.
    void check_plan(dbs_dd& dd, QpCode op, bool descending, const std::function<bool(const Key&)>& holds) {
        QueryBuilder builder;
        const auto bound = [&](const Key& key) {
            return builder.list({builder.value(key[0]), builder.value(key[1]), builder.value(key[2])});
        };
        const bool range = op == kBetween || op == kNotBetween;
        builder.where(select_keys(builder, dd, descending), op,
                      range ? builder.expression(kRange, bound(kLow), bound(kHigh)) : bound(kLow));
        Keys expected;
        // Filtering keeps the ascending order of keys, so a descending select needs no more than
        // the reversal below.
        std::ranges::copy_if(keys, std::back_inserter(expected), holds);
        if (descending) std::ranges::reverse(expected);

        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        ASSERT_TRUE(cursor) << environment.logs();
        // Counts the cursors whose plan has children, which lets a test prove that the iterative
        // plan was really used and did not quietly give way to another that returns the same rows.
        iterated += cursor->has(kPlanHasChildren);
        // Executes the same cursor three times. The first round stops one row short, so the second
        // has to restart a set that was not read to its end, and the third restarts one that was.
        // For kGreater, with 13 rows expected, the rounds read 12, 13 and 13.
        for (const size_t most : {expected.size() - 1, SIZE_MAX, SIZE_MAX}) {
            ASSERT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
            const Keys rows = fetch(*cursor, builder, most);
            // The minimum is needed because SIZE_MAX would run past the end of expected.
            EXPECT_EQ(rows, Keys(expected.begin(), expected.begin() + std::min(most, expected.size()))) << cursor->sql;
        }
        // The last round has already met the end, so this checks that a further fetch repeats the
        // same error.
        EXPECT_EQ(error_of(dbs_sql_fetch_cursor(*cursor)), E_QDM_END_OF_FILE);
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
    }

    /// Reads every key in order, and once more after the end.
    void scan_whole(dbs_dd& dd) {
        // Has no condition, so the expected rows are all of keys. It makes 29 fetch calls in all:
        // 27 rows, the end, and one more after it. The tests that count messages build on these
        // numbers.
        QueryBuilder builder;
        select_keys(builder, dd, false);
        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        ASSERT_TRUE(cursor) << environment.logs();
        ASSERT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
        EXPECT_EQ(fetch(*cursor, builder), keys);
        EXPECT_EQ(error_of(dbs_sql_fetch_cursor(*cursor)), E_QDM_END_OF_FILE) << "after the end";
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
    }

    // Both bounds are rows of the cube, at the indexes 13 and 19 of keys, so a strict comparison
    // and its inclusive twin differ by one row: 13 rows are greater than kLow and 14 are greater
    // or equal. Seven lie in the range and 20 outside it.
    static constexpr Key kLow{1, 1, 1}, kHigh{2, 0, 1};
    // Every row of the cube in ascending order, as create_cube inserted them.
    Keys keys;
    // The number of cursors opened by check_plan whose plan had children.
    int iterated = 0;
};

// The expected rows come from plain array comparison in memory, not from another plan, so a
// mistake shared by all the plans would still show.
TEST_F(Cursors, GiveTheSameRowsUnderEveryPlan) {
    connect("db2_max_array_size:4\n");
    dbs_dd& dd = create_cube("tcsls002").dd;
    for (const KeyPlan plan : {KeyPlan::kNested, KeyPlan::kFilter, KeyPlan::kKeyStart, KeyPlan::kIterative}) {
        // Both settings change together, since the comparisons with one bound and those with a
        // range are checked in the same round. The plan is chosen at open, and check_plan opens a
        // new cursor each time.
        qdb_plan_settings().concat = qdb_plan_settings().between = plan;
        for (const bool descending : {false, true}) {
            check_plan(dd, kGreater, descending, [](const Key& key) { return key > kLow; });
            check_plan(dd, kGreaterEqual, descending, [](const Key& key) { return key >= kLow; });
            check_plan(dd, kLess, descending, [](const Key& key) { return key < kLow; });
            check_plan(dd, kLessEqual, descending, [](const Key& key) { return key <= kLow; });
            check_plan(dd, kBetween, descending, [](const Key& key) { return key >= kLow && key <= kHigh; });
            check_plan(dd, kNotBetween, descending, [](const Key& key) { return key < kLow || key > kHigh; });
        }
    }
    // Of the 48 cursors (4 plans, 2 directions, 6 operators) exactly six have a plan with
    // children.
    EXPECT_EQ(iterated, 6);
}

// The index ends at l while the comparison and the order go on to m. At the bound {1, 1, 1} the
// index key (1, 1) also covers {1, 1, 0} and {1, 1, 2}, so the rows are right only if m is
// compared and ordered too.
TEST_F(Cursors, IterateOverAKeyLongerThanTheIndexThatOrdersTheRows) {
    connect("db2_max_array_size:4\n");
    dbs_dd& dd = create_cube("tcsls002", false).dd;
    qdb_plan_settings().concat = KeyPlan::kIterative;
    check_plan(dd, kGreater, false, [](const Key& key) { return key > kLow; });
    check_plan(dd, kLessEqual, true, [](const Key& key) { return key <= kLow; });
    EXPECT_EQ(iterated, 2);
}

// A select that is read row by row and inserts into two tables compete for two handles. Each row
// read is followed by two inserts, so the reader must find its place again and the held-back rows
// must survive if a handle is taken away.
TEST_F(Cursors, LoseNeitherTheirPlaceNorTheirRowsWhenHandlesAreScarce) {
    connect("db2_max_open_handles:2\ndb2_array_insert:1\ndb2_max_array_size:5\n");
    dbs_table& cube = create_cube("tcsls002");
    dbs_table& first = create(describe("tcitm001", {kKey}));
    dbs_table& second = create(describe("tcitm002", {kKey}));

    // Runs on through both passes, so the second goes on at 28 and does not repeat the keys of the
    // first.
    int32_t base = 0;
    for (const bool reuses_handles : {false, true}) {
        // The two passes cover both values of the array fetch setting; it is set before the open,
        // which the cursor's plan depends on.
        db2_settings().array_fetch = dbs_properties().array_fetch_default = !reuses_handles;
        QueryBuilder builder;
        select_keys(builder, cube.dd, false);
        SqlCursorPtr reader = dbs_sql_open_cursor(builder.request);
        ASSERT_EQ(dbs_sql_exec_cursor(*reader), 0);
        for (const Key& key : keys) {
            // A limit of one returns after a single call, leaving the reader in the middle of its
            // set while the inserts run.
            ASSERT_THAT(fetch(*reader, builder, 1), ElementsAre(key));
            ++base;
            EXPECT_TRUE(insert_row(first, row_of(first.dd, {base}), kExecuteMayHoldBack));
            // Halving makes most keys come twice: 1, 2, 3, 4, 5 give 0, 1, 1, 2, 2. The insert of
            // a duplicate must still report success.
            EXPECT_TRUE(insert_row(second, row_of(second.dd, {base / 2}), kExecuteMayHoldBack));
        }
        EXPECT_EQ(dbs_sql_close_cursor(reader), 0);
        // With arrays of five, 27 rows do not fill a whole number of arrays, so rows may still be
        // held back and would be absent from the counts below.
        EXPECT_TRUE(flush_array_insert(first));
        EXPECT_TRUE(flush_array_insert(second));
        EXPECT_EQ(act(first.dd, T_NRROWS).argument, base);
        // The halves run from 0 to base / 2 without a gap, hence the extra one: 14 rows after the
        // first pass (27 / 2 + 1) and 28 after the second (54 / 2 + 1).
        EXPECT_EQ(act(second.dd, T_NRROWS).argument, base / 2 + 1);
    }
}

/// What a new cursor of the request would be before it runs: its text, plan, tables and buffers, laid out alike and
/// as empty.
void expect_alike(const dbs_sql_cursor& cursor, const dbs_sql_cursor& fresh) {
    // Has to be called before either cursor is executed, since it also demands that the first one
    // shows no sign of a run.
    EXPECT_EQ(cursor.sql, fresh.sql);
    EXPECT_EQ(cursor.plan, fresh.plan);
    EXPECT_EQ(cursor.tables, fresh.tables);
    EXPECT_EQ(cursor.bound_variables, fresh.bound_variables);
    EXPECT_EQ(cursor.query_binds.entries.size(), fresh.query_binds.entries.size());
    EXPECT_EQ(cursor.later_steps.size(), fresh.later_steps.size());
    EXPECT_EQ(cursor.current_step, fresh.current_step);
    EXPECT_FALSE(cursor.executed);
    EXPECT_EQ(cursor.deadline, 0);
    // Two cursors have their buffers at different addresses, so each entry's pointer is turned
    // into its offset from the start of the data. The contents are compared as well, so bytes left
    // from an earlier run would show.
    const auto laid_out = [](const qdb_buffers& buffers) {
        std::vector<std::pair<int32_t, ptrdiff_t>> entries;
        for (const qdb_buffer& entry : buffers.entries)
            entries.emplace_back(entry.stride, entry.data - buffers.data.data());
        return std::tuple(buffers.rows, entries, buffers.data, buffers.indicators, buffers.lengths);
    };
    EXPECT_EQ(laid_out(cursor.output_buffers), laid_out(fresh.output_buffers));
    EXPECT_EQ(laid_out(cursor.bind_buffers), laid_out(fresh.bind_buffers));
    EXPECT_EQ(laid_out(cursor.value_buffers), laid_out(fresh.value_buffers));
}

/// A request that keeps its statement takes its closed cursor back at the next open, whether the layer gave the
/// handle up or reuses it, also when its buffers hold fewer rows than those of the cursor before, which were filled.
TEST_F(Cursors, OfARequestThatKeepsItsStatementAreTakenOverByItsNextOpenAsNewOnes) {
    connect("db2_max_array_size:8\n");
    dbs_dd& dd = create_cube("tcsls002").dd;
    for (const bool reuses_handles : {false, true}) {
        db2_settings().array_fetch = dbs_properties().array_fetch_default = !reuses_handles;
        QueryBuilder builder;
        select_keys(builder, dd, false);
        qdb_kept_statement kept;
        // The request points to the kept statement only during this call. A cursor opened from the
        // same request in any other way therefore neither takes the kept cursor nor is kept
        // itself. As close puts the cursor back after the pointer was cleared, the cursor must
        // remember by itself where it belongs.
        const auto open = [&] {
            builder.request.kept = &kept;
            SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
            builder.request.kept = nullptr;
            return cursor;
        };
        SqlCursorPtr cursor = open();
        ASSERT_TRUE(cursor) << environment.logs();
        // Used only to compare addresses: the same object must come back from the next open.
        const dbs_sql_cursor* const first = cursor.get();
        // The first round uses the cursor opened above. Its close leaves the pointer empty, so the
        // second round opens again, now with a row limit of 2. The limit affects the buffers and
        // not the result: all 27 keys are still expected.
        for (const int32_t limit : {0, 2}) {
            builder.request.output->row_limit = limit;
            if (!cursor) {
                cursor = open();
                ASSERT_TRUE(cursor) << environment.logs();
                EXPECT_EQ(cursor.get(), first) << "taken over";
                // The kept statement gives its cursor away, so the same object is not held in two
                // places.
                EXPECT_FALSE(kept.closed);
                SqlCursorPtr fresh = dbs_sql_open_cursor(builder.request);
                ASSERT_TRUE(fresh);
                expect_alike(*cursor, *fresh);
                ASSERT_EQ(dbs_sql_exec_cursor(*fresh), 0);
                EXPECT_EQ(fetch(*fresh, builder), keys);
                EXPECT_EQ(dbs_sql_close_cursor(fresh), 0);
                EXPECT_FALSE(kept.closed) << "a cursor of a request that keeps nothing is not kept";
            }
            ASSERT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
            EXPECT_EQ(fetch(*cursor, builder), keys) << reuses_handles;
            EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
            // Closing hands the object back to the kept statement, where the next open finds it.
            EXPECT_EQ(kept.closed.get(), first);
            EXPECT_FALSE(kept.closed->layer_data) << "the layer keeps nothing of a closed cursor";
        }
        EXPECT_EQ(end(D_COMMIT), 0);
    }
}

/// However the cursor before ended, and whatever it held then, the cursor that its request takes back runs as a new
/// one: a deadline, a skip, a monitor's id, the tables, binds and steps of the one before would show in its rows.
TEST_F(Cursors, OfARequestThatKeepsItsStatementCarryNothingOverFromTheCursorBefore) {
    connect("db2_max_array_size:4\n");
    dbs_dd& dd = create_cube("tcsls002").dd;
    qdb_plan_settings().concat = KeyPlan::kIterative;
    // The ways in which the first cursor can end: at the end of its set, closed with rows unread,
    // broken, open across a commit, or watched by the monitor. Each is tried with and without the
    // iterative plan.
    enum class End { kReadToEnd, kAbandoned, kBroken, kCommitted, kMonitored };
    for (const bool iterative : {false, true}) {
        for (const End ending : {End::kReadToEnd, End::kAbandoned, End::kBroken, End::kCommitted, End::kMonitored}) {
            SCOPED_TRACE(testing::Message() << "iterative " << iterative << ", end " << static_cast<int>(ending));
            QueryBuilder builder;
            qp_operand* const key = select_keys(builder, dd, false);
            // Gives the first cursor a table to record, which the check of its tables below relies
            // on.
            builder.query.touched = {builder.query.tables.front()};
            // Only the first asks for arrays, so that the plan of the one before would show.
            builder.query.hints.emplace().array_fetching = true;
            Keys expected = keys;
            if (iterative) {
                builder.where(key, kGreater,
                              builder.list({builder.value(kLow[0]), builder.value(kLow[1]), builder.value(kLow[2])}));
                // Removes the 14 keys up to and including kLow, which leaves the 13 that the
                // condition selects.
                std::erase_if(expected, [](const Key& row) { return row <= kLow; });
            }
            qdb_kept_statement kept;
            const auto open = [&] {
                builder.request.kept = &kept;
                SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
                builder.request.kept = nullptr;
                return cursor;
            };
            // The monitor has to be on before the open, because the cursor's monitor id is checked
            // right after it.
            if (ending == End::kMonitored) {
                blat_open();
                blat_set_selection("log \"" + environment.path("trace") + "\" sql 01100 th 0");
            }
            SqlCursorPtr cursor = open();
            ASSERT_TRUE(cursor) << environment.logs();
            const dbs_sql_cursor* const first = cursor.get();
            EXPECT_EQ(cursor->has(kPlanHasChildren), iterative);
            EXPECT_THAT(cursor->tables, ElementsAre(&dd));
            EXPECT_TRUE(cursor->has(kPlanArrayFetch));
            EXPECT_EQ(cursor->monitor_id != 0, ending == End::kMonitored);
            ASSERT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
            // Stops two rows early, after 25 of 27 or 11 of 13, so that the cursor is closed,
            // broken or committed with part of its set unread. Only the first and the last way of
            // ending read everything.
            const size_t read = ending == End::kReadToEnd || ending == End::kMonitored ? SIZE_MAX : expected.size() - 2;
            EXPECT_EQ(fetch(*cursor, builder, read),
                      Keys(expected.begin(), expected.begin() + std::min(read, expected.size())));
            if (ending == End::kBroken) {
                EXPECT_EQ(dbs_sql_break_cursor(*cursor), 0);
            } else if (ending == End::kCommitted) {
                EXPECT_EQ(end(D_COMMIT), 0);
            }
            // What a caller or the layer may leave in the cursor as it ends.
            cursor->deadline = 1;
            cursor->skipping = true;
            EXPECT_EQ(dbs_sql_close_cursor(cursor), 0) << environment.logs();
            ASSERT_EQ(kept.closed.get(), first);
            // Switched off before the next open, so an id other than zero in the cursor taken back
            // could only come from its earlier life.
            if (ending == End::kMonitored) blat_set_selection("sql 0");

            builder.query.hints->array_fetching = false;
            cursor = open();
            ASSERT_EQ(cursor.get(), first) << "taken back";
            // This open does not pass the kept statement, so it yields a separate cursor of the
            // same request to compare with.
            SqlCursorPtr fresh = dbs_sql_open_cursor(builder.request);
            ASSERT_TRUE(fresh);
            expect_alike(*cursor, *fresh);
            EXPECT_FALSE(cursor->has(kPlanArrayFetch));
            EXPECT_EQ(cursor->monitor_id, 0);
            EXPECT_FALSE(cursor->skipping);
            // The two run one after the other, since the rows of both are read from the same
            // result buffers of the builder.
            for (dbs_sql_cursor* const each : {cursor.get(), fresh.get()}) {
                ASSERT_EQ(dbs_sql_exec_cursor(*each), 0) << environment.logs();
                EXPECT_EQ(fetch(*each, builder), expected) << (each == fresh.get() ? "fresh" : "taken back");
                EXPECT_EQ(error_of(dbs_sql_fetch_cursor(*each)), E_QDM_END_OF_FILE);
            }
            EXPECT_EQ(dbs_sql_close_cursor(fresh), 0);
            EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
            EXPECT_EQ(end(D_COMMIT), 0);
        }
    }
}

TEST_F(Cursors, HoldInsertsBackUntilTheArrayIsFullOrFlushed) {
    connect("db2_array_insert:1\ndb2_max_array_size:4\ndbslog:01000\ndbslog_name:" + environment.path("log/dbs.log") +
            "\n");
    dbs_table& table = create(describe("tcitm001", {kKey}));
    // Counts in the whole log as it stands at each call, so the numbers add up over the test and
    // do not restart after a step.
    const auto count = [&](std::string_view text) {
        const std::string logs = environment.logs();
        size_t found = 0;
        for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++found;
        return found;
    };
    for (int32_t key = 1; key <= 6; ++key) {
        EXPECT_TRUE(insert_row(table, row_of(table.dd, {key}), kExecuteMayHoldBack)) << environment.logs();
    }
    // The rows 1, 2, 3, 5 and 6 are buffered; the fourth completes the array and is sent with it.
    EXPECT_EQ(count("\nRow buffered for array insert."), 5U);
    EXPECT_EQ(count("(4 of 4 rows inserted) Done"), 1U) << "the fourth row sends the array";
    EXPECT_TRUE(flush_array_insert(table));
    EXPECT_EQ(count("(2 of 2 rows inserted) Done"), 1U) << "a flush sends what is held back";
    EXPECT_TRUE(flush_array_insert(table));
    EXPECT_EQ(count("db2_flush_buffered_inserts ("), 2U) << "a flush with nothing held back sends nothing";
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 6);

    // The key 7 is new and 3 is already in the table. Both inserts and the flush must succeed, and
    // the row count goes from 6 to 7.
    for (const int32_t key : {7, 3}) EXPECT_TRUE(insert_row(table, row_of(table.dd, {key}), kExecuteMayHoldBack));
    EXPECT_TRUE(flush_array_insert(table));
    EXPECT_EQ(dbs_errno, 0) << "a duplicate that the held-back rows allow leaves no number for the request to answer";
    EXPECT_EQ(count("Log Exception Rows"), 0U) << "a duplicate is no exception";
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 7) << "the other row is inserted";
}

TEST_F(Cursors, TraceEachFetchAndEachRowTakenFromTheBuffer) {
    connect("db2_max_array_size:4\ndbslog:01100\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    dbs_table& cube = create_cube("tcsls002");
    const auto count = [&](std::string_view text) {
        const std::string logs = environment.logs();
        size_t found = 0;
        for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++found;
        return found;
    };
    scan_whole(cube.dd);
    EXPECT_EQ(count(">>db2_exec_cursor Request"), 28U) << "27 inserts and the select";
    EXPECT_EQ(count("db2_exec_cursor(): flush_only = 0"), 28U);
    EXPECT_EQ(count(">>db2_fetch_cursor Request"), 29U) << "27 rows, the end and one after it";
    // Appears once although two fetches report the end: the fetch after the end is answered
    // without asking the DBMS again, which is also why only 8 sets are requested below.
    EXPECT_EQ(count("\nSet exhausted, no more rows to fetch."), 1U);
    EXPECT_EQ(count("\nFetch : end of set."), 2U) << "the end, and the fetch after it";
    EXPECT_EQ(count("\nFetching 4 rows from DBMS."), 8U) << "6 full sets, the last 3 rows and the end";
    EXPECT_EQ(count("\nFetched 4 rows from DBMS."), 6U);
    EXPECT_EQ(count("\nFetched 3 rows from DBMS."), 1U);
    // The other 7 of the 27 rows are the first of their set and come with the call that fetched
    // it.
    EXPECT_EQ(count("\nRow taken from buffer."), 20U) << "3 of each 4 after the first and 2 of the last 3";
    EXPECT_EQ(count("\ndb2_fetch, fetch_size(4)"), 8U);
    EXPECT_THAT(environment.logs(), testing::ContainsRegex("\n>>db2_bind_output :3: [^\n]*c_type [0-9]+, db_size 4, "
                                                           "db_type [0-9]+  Done\\.\\.\\.<<"));
}

/// A scan of the cube, a row a call, with the resources that trace, profile or count its fetches and log nothing.
class WatchedFetches : public Cursors, public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(WatchedFetches, AreEachTracedProfiledOrCountedThoughNothingIsLogged) {
    // The trace and the statistics are looked for in this directory below, and the trace is named
    // in the resources without a path. The setting holds for the whole process.
    std::filesystem::current_path(environment.path("log"));
    // The first string goes to connect and the second selects the check. Both are plain character
    // pointers, so the check goes through a string_view; comparing them directly would compare
    // addresses.
    const auto [resources, watch] = GetParam();
    connect(resources);
    dbs_table& cube = create_cube("tcsls002");
    scan_whole(cube.dd);
    // The statistics are written and the server detached before any output is read.
    dbs_stat_write();
    dbs_detach_server();
    const auto occurrences = [](const std::string& text, const char* pattern) {
        // The regex needs a name of its own, as the iterators point to it while they count.
        const std::regex found(pattern);
        return std::distance(std::sregex_iterator(text.begin(), text.end(), found), std::sregex_iterator());
    };
    // A call for each of the 27 rows and the end.
    if (watch == std::string_view("trace")) {
        const std::string trace = environment.read("log/trace.cpp");
        EXPECT_EQ(
            occurrences(trace,
                        R"(rc = SQLFetchScroll\( stmt_[0-9_]+, SQL_FETCH_NEXT, 0\); M_EXPECT_EQUALS\(SQL_SUCCESS,)"),
            27);
        EXPECT_EQ(
            occurrences(trace,
                        R"(rc = SQLFetchScroll\( stmt_[0-9_]+, SQL_FETCH_NEXT, 0\); M_EXPECT_EQUALS\(SQL_NO_DATA,)"),
            1);
    } else if (watch == std::string_view("profile")) {
        // One fewer than the 29 fetches of the scan, because the one after the end makes no call.
        EXPECT_EQ(occurrences(environment.logs(), "multi_fetch"), 28);
    } else {
        const std::string stat = environment.read("log/db2stat");
        // Skips six numbers of the Count line and captures the seventh.
        const std::regex fetches("Break\nCount(?: +[0-9]+){6} +([0-9]+) ");
        std::smatch counts;
        std::string last = "0";
        // Goes on behind each match, so the last Count line after a Break wins. If none matches,
        // the initial "0" still converts and the comparison fails with the text of the file shown.
        for (auto at = stat.cbegin(); std::regex_search(at, stat.cend(), counts, fetches); at = counts[0].second) {
            last = counts[1];
        }
        EXPECT_EQ(std::stoi(last), 28) << stat;
    }
}

// Any second string other than "trace" and "profile" leads to the statistics check.
INSTANTIATE_TEST_SUITE_P(Cursors, WatchedFetches,
                         testing::Values(std::pair{"db2_trace:1\ndb2_trace_name:trace.cpp\n", "trace"},
                                         std::pair{"db2prof:0\n", "profile"}, std::pair{"db2stat:0\n", "statistics"}));

TEST_F(Cursors, ANullFromAGroupFunctionEndsTheSetAndAnotherNullIsNoValue) {
    connect("dbslog:01100\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    dbs_table& cube = create_cube("tcsls002");
    // Selects the largest m of the rows whose k is above the given number, and returns the value,
    // or the negated error number if the fetch fails, with the state of the output. If the cursor
    // does not open, it returns -2 with an error state, which no caller expects.
    const auto largest = [&](int32_t above, bool ends_set) {
        QueryBuilder builder;
        builder.request.session = &session();
        qps_table& table = builder.table(cube.dd, "a");
        builder.select(table, "m", QpFunction::kMax);
        builder.output.entries.front().null_ends_set = ends_set;
        builder.where(builder.column(table, "k"), kGreater, builder.value(above));
        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        EXPECT_TRUE(cursor) << environment.logs();
        if (!cursor) return std::pair{-2, ValueState::kError};
        EXPECT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
        // Cleared so that a failed fetch reports its own number and not an older one.
        dbs_errno = 0;
        const int result =
            dbs_sql_fetch_cursor(*cursor) == 0 ? load_big_endian<int32_t>(builder.results[0].data()) : -dbs_errno;
        const ValueState state = builder.output.entries.front().state;
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
        return std::pair{result, state};
    };
    // Above 1 only k = 2 is left, whose largest m is 2. Above 5 there is no row, so the function
    // yields null, and null_ends_set decides whether that is the end of the set or a row without a
    // value.
    EXPECT_EQ(largest(1, true), std::pair(2, ValueState::kLoaded));
    EXPECT_EQ(largest(5, true), std::pair(-E_QDM_END_OF_FILE, ValueState::kNull));
    const std::string logs = environment.logs();
    EXPECT_NE(logs.find("\nNull returned on group function -> ret error 110."), std::string::npos);
    EXPECT_NE(logs.find("\nNull on group function: end of set."), std::string::npos);
    const auto [value, state] = largest(5, false);
    EXPECT_EQ(state, ValueState::kNull) << "the row comes, its value is none";
    EXPECT_NE(value, -E_QDM_END_OF_FILE);
}

TEST_F(Cursors, AFetchThatWaitsForALockIsTheQueryTimeOutWhenTheCursorHasADeadline) {
    ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
    // With one row to a set, the first fetch gets {0, 0, 0} without reaching the locked row. A
    // larger array would run into the lock at once.
    connect("db2_max_array_size:1\n");
    dbs_table& cube = create_cube("tcsls002");
    const int32_t other = open_session("other");
    // The other session holds the lock of the second row in order until it commits.
    const auto lock_second_row = [&] {
        const dbs_dd& dd = cube.dd;
        ASSERT_EQ(delete_by_key(table_of(dd, other), primary_key_parts(dd), row_of(dd, {0, 0, 1})).error(), 0)
            << environment.logs();
    };
    // Returns the error of the fetch that meets the locked row. It selects for update, so it wants
    // a lock on each row itself, and it aborts at the end to give up what it holds.
    const auto second_fetch = [&](int64_t deadline) {
        QueryBuilder builder;
        select_keys(builder, cube.dd, false);
        builder.request.select_flags = kSelectForUpdate;
        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        EXPECT_TRUE(cursor) << environment.logs();
        if (!cursor) return -1;
        cursor->deadline = deadline;
        EXPECT_EQ(dbs_sql_exec_cursor(*cursor), 0) << environment.logs();
        EXPECT_THAT(fetch(*cursor, builder, 1), ElementsAre(Key{0, 0, 0})) << environment.logs();
        // The first fetch set the row-array size, so this one makes its call inline.
        const int32_t error = error_of(dbs_sql_fetch_cursor(*cursor));
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
        EXPECT_EQ(end(D_ABORT), 0);
        return error;
    };
    // The deadline is 3600 beyond the present time, far more than the lock wait, so it does not
    // pass during the test. Having one at all is what turns the lock error into the query
    // time-out.
    for (const auto& [deadline, error] :
         {std::pair{int64_t{0}, E_QDM_LOCKED}, {al_time() + 3600, E_QDM_QUERY_TIMEOUT}}) {
        lock_second_row();
        EXPECT_EQ(second_fetch(deadline), error) << "deadline " << deadline;
        // Undoes the delete in the other session, so the second round finds the row {0, 0, 1}
        // again and can lock it anew.
        EXPECT_EQ(end(D_ABORT, other), 0);
    }
}

/// A log that sees each fetched row, with nothing else on (the trace, the profile and the statistics are watched
/// above), and the text that it writes for each row.
class LoggedFetches : public Cursors, public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LoggedFetches, AreEachSeenByTheLogAlone) {
    const auto [resources, each] = GetParam();
    connect(std::string("db2_max_array_size:4\ndbslog_name:") + environment.path("log/dbs.log") + "\n" + resources);
    dbs_table& cube = create_cube("tcsls002");
    const auto seen = [&, each = std::string_view(each)] {
        const std::string text = environment.logs();
        size_t found = 0;
        for (size_t at = text.find(each); at != std::string::npos; at = text.find(each, at + 1)) ++found;
        return found;
    };
    // Creating the cube may already have written matching text, so only the growth during the scan
    // is compared with the 27 rows. The two fetches that find the end must not add to it.
    const size_t before = seen();
    scan_whole(cube.dd);
    EXPECT_EQ(seen() - before, keys.size()) << resources;
}

// Each pair holds a log setting and the text that this setting alone must write once for each row.
INSTANTIATE_TEST_SUITE_P(Cursors, LoggedFetches,
                         testing::Values(std::pair{"dbslog:0100\n", "DBMS Output Row"},
                                         std::pair{"dbslog:010\n", "QPS Output Row"}));

}  // namespace
}  // namespace tarv::driver::test
