/*
 * Switches the query monitor on through a trace selection, runs cursors and row inserts against a
 * test layer whose calls can be slowed down, and decodes the records left in the trace. A test
 * calls monitor() first, because the selection also names the file that records() reads back. What
 * was followed shows up as a text record and then a summary or a single slow phase, tied together
 * by the monitor's id. Delays are given in milliseconds while the records count microseconds, so a
 * delay of 310 appears as at least 310'000.
 */
#include "driver/framework/server/query_monitor.h"

#include "db/common/commands.h"
#include "driver/framework/driver_test.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/server/request_cursor.h"
#include "driver/framework/server/row_requests.h"
#include "driver/framework/sql/cursor_calls.h"
#include "env/trace/trace_log.h"

namespace tarv::driver::test {
namespace {

constexpr uint16_t kText = 100;
constexpr uint16_t kSummary = 108;

// The numbers stand in the order in which the record holds them, since summary() fills this type
// by position.
struct Tally {
    int32_t count, total, first, longest;
};

/// A summary record, as the trace holds it.
struct Summary {
    std::optional<int32_t> slowest;  // with a threshold
    uint32_t id;
    int32_t open_time;
    Tally executions, fetches, breaks;
    int32_t close_time;
    size_t size;  // of the record proper
};

struct TextRecord {
    int32_t query_id;
    uint32_t id;
    int32_t session_id;
    std::string sql;
};

class QueryMonitor : public DriverTest {
protected:
    QueryMonitor() { load(describe("tccom001", {kKey})); }

    void monitor(const std::string& selection) {
        blat_open();
        blat_set_selection("log \"" + environment.path("trace") + "\" " + selection);
    }

    /// Opens, executes, fetches `fetches` times and closes a cursor.
    uint32_t run_cursor(int fetches) {
        dbs_sql_request request{.session = &session()};
        SqlCursorPtr cursor = dbs_sql_open_cursor(request);
        EXPECT_TRUE(cursor);
        // The id is noted while the cursor is open, because the close gives the cursor up. It is 0
        // for a cursor the monitor doesn't follow.
        const uint32_t id = static_cast<uint32_t>(cursor->monitor_id);
        dbs_sql_exec_cursor(*cursor);
        for (int i = 0; i < fetches; ++i) dbs_sql_fetch_cursor(*cursor);
        dbs_sql_close_cursor(cursor);
        return id;
    }

    // The layer call behind this is "R_INS ttccom001100", table and company 100 run together,
    // which is the name the tests slow down.
    int insert_row() {
        MissingDictionaries missing;
        const DbResult<dbs_cursor*> cursor =
            dbs_attach_cursor(session(), TableName("tccom001"), 100, CursorUse::kUpdate, missing, "test");
        EXPECT_TRUE(cursor);
        return dbs_return(dbms_exec_row(**cursor, row_command_word(DB_INSERT), 0));
    }

    /// The kinds of the query monitor's records, in their order.
    std::vector<std::string> records() const {
        std::vector<std::string> found;
        const StreamPtr file = sopen_path(environment.path("trace"), "r");
        if (!file) return found;
        while (const std::optional<TraceRecord> record = blat_read(*file)) {
            if (record->area == kTraceSql) found.push_back(record->data);
        }
        return found;
    }

    static uint16_t kind_of(const std::string& record) { return ByteReader(record).read<uint16_t>(); }

    // Reads front to back: kind, two bytes passed over, query, id, session, two more bytes passed
    // over, then the text.
    static TextRecord text_record(const std::string& record) {
        ByteReader in(record);
        EXPECT_EQ(in.read<uint16_t>(), kText);
        in.skip(2);
        TextRecord text{};
        text.query_id = in.read<int32_t>();
        text.id = in.read<uint32_t>();
        text.session_id = in.read<int32_t>();
        in.skip(2);
        text.sql = std::string(in.c_string());
        return text;
    }

    static Summary summary(const std::string& record) {
        ByteReader in(record);
        Summary summary{};
        if (in.read<uint16_t>() == kTimedEvent) {
            in.skip(2);
            summary.slowest = in.read<int32_t>();
            EXPECT_EQ(in.read<uint16_t>(), kSummary);
        }
        // A timed event puts 2 + 2 + 4 = 8 bytes in front. The rest is 2 + 2 + 4 + 4 + 3 * 16 + 4
        // = 64, so 72 bytes with a time and 64 without give the same size.
        summary.size = record.size() - (summary.slowest ? 8 : 0);
        in.skip(2);
        summary.id = in.read<uint32_t>();
        summary.open_time = in.read<int32_t>();
        // Elements of a braced list are evaluated from left to right, so the four reads fill the
        // tally in the record's order; arguments of a function call would carry no such promise.
        for (Tally* tally : {&summary.executions, &summary.fetches, &summary.breaks}) {
            *tally = {in.read<int32_t>(), in.read<int32_t>(), in.read<int32_t>(), in.read<int32_t>()};
        }
        summary.close_time = in.read<int32_t>();
        return summary;
    }
};

TEST_F(QueryMonitor, SumsUpACursorAtItsClose) {
    monitor("sql 01100 th 0");
    layer->slow_down("fetch_cursor", 2);
    const uint32_t id = run_cursor(2);

    const std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 2u);
    const TextRecord text = text_record(written[0]);
    EXPECT_EQ(std::tuple(text.id, text.session_id, text.sql), std::tuple(id, s_id, "SELECT 1"));
    const Summary sum = summary(written[1]);
    EXPECT_EQ(std::tuple(sum.size, sum.slowest, sum.id, sum.executions.count, sum.fetches.count),
              std::tuple(64u, std::nullopt, id, 1, 2));
    EXPECT_GE(sum.fetches.first, 1000);
    EXPECT_GE(sum.fetches.total, sum.fetches.first + 1000);
    EXPECT_GE(sum.fetches.longest, sum.fetches.first);
}

/// The request that keeps its statement takes its cursor back at the close, renewed: the monitor has summed it up, with
/// its text, before.
TEST_F(QueryMonitor, SumsUpACursorWithItsTextBeforeItsRequestTakesItBack) {
    monitor("sql 01100 th 0");
    layer->slow_down("close_cursor", 2);
    qdb_kept_statement kept;
    dbs_sql_request request{.session = &session()};
    SqlCursorPtr cursor = dbs_sql_open_cursor(request);
    ASSERT_TRUE(cursor);
    const auto id = static_cast<uint32_t>(cursor->monitor_id);
    // With this set, the close hands the cursor over to `kept` with its text emptied and its
    // monitor id back at 0, so the id to compare with has to be read earlier.
    cursor->kept = &kept;
    EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
    ASSERT_TRUE(kept.closed);
    EXPECT_EQ(std::tuple(kept.closed->sql, kept.closed->monitor_id), std::tuple("", 0));

    const std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(std::tuple(text_record(written[0]).id, text_record(written[0]).sql), std::tuple(id, "SELECT 1"));
    EXPECT_EQ(summary(written[1]).id, id);
    EXPECT_GE(summary(written[1]).close_time, 2000);
}

TEST_F(QueryMonitor, WithAThresholdWritesOnlyTheSlowCursors) {
    // A threshold far above what a cursor takes, however loaded the machine, and a fetch slowed past it; the first
    // fetch takes a moment, so that the cursor below the threshold has a time to compare.
    monitor("sql 0100 th 0.3");
    layer->slow_down("fetch_cursor", 2);
    run_cursor(1);
    EXPECT_THAT(records(), IsEmpty());

    layer->slow_down("fetch_cursor", 310);
    // 310 ms lies past the threshold of 0.3 s, and the fetch is the longest phase, so the time in
    // front of the summary equals the longest fetch.
    const uint32_t id = run_cursor(1);
    const std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(text_record(written[0]).sql, "") << "without the text bit";
    const Summary sum = summary(written[1]);
    EXPECT_EQ(std::tuple(written[1].size(), sum.id, sum.fetches.count), std::tuple(72u, id, 1));
    EXPECT_GE(*sum.slowest, 310'000);
    EXPECT_EQ(*sum.slowest, sum.fetches.longest);
}

TEST_F(QueryMonitor, WithASlowPhaseWritesThatPhase) {
    in_own_process([&] {
        // This selection yields the slow phase itself instead of a summary: 8 bytes of timed
        // event, 2 of kind, 10 passed over and 4 of id make the 24 checked below.
        monitor("sql 0200 th 0.3");
        layer->slow_down("exec_cursor", 310);
        const uint32_t id = run_cursor(1);

        const std::vector<std::string> written = records();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(text_record(written[0]).id, id);
        ByteReader phase(written[1]);
        EXPECT_EQ(phase.read<uint16_t>(), kTimedEvent);
        phase.skip(2);
        EXPECT_GE(phase.read<int32_t>(), 310'000);
        EXPECT_EQ(phase.read<uint16_t>(), 102);
        phase.skip(10);
        EXPECT_EQ(phase.read<uint32_t>(), id);
        EXPECT_EQ(written[1].size(), 24u);
    });
}

TEST_F(QueryMonitor, FollowsNoCursorOnceSwitchedOff) {
    monitor("sql 0100 th 0");
    EXPECT_NE(run_cursor(0), 0u);
    blat_set_selection("sql 0");
    layer->slow_down("fetch_cursor", 2);
    EXPECT_EQ(run_cursor(1), 0u);
    // The empty trace also speaks for the first cursor, which was followed but ran with nothing
    // slowed down.
    EXPECT_THAT(records(), IsEmpty());
}

TEST_F(QueryMonitor, TimesTheRowActionsOfAQuery) {
    monitor("sql 0100 th 0");
    layer->slow_down("R_INS ttccom001100", 2);
    EXPECT_EQ(insert_row(), 0) << "made for no query";
    {
        // Of the four inserts only the two inside this block belong to a query; they share one id
        // and one summary, as two executions without a fetch.
        const MonitoredQuery query(77);
        EXPECT_EQ(insert_row(), 0);
        EXPECT_EQ(insert_row(), 0);
    }
    EXPECT_EQ(insert_row(), 0);

    const std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 2u);
    const TextRecord text = text_record(written[0]);
    EXPECT_EQ(std::tuple(text.query_id, text.session_id, text.sql), std::tuple(77, s_id, ""));
    const Summary sum = summary(written[1]);
    EXPECT_EQ(std::tuple(sum.id, sum.executions.count, sum.fetches.count), std::tuple(text.id, 2, 0));
    EXPECT_GE(sum.executions.first, 1000);
    EXPECT_GE(sum.executions.total, sum.executions.first + 1000);
}

TEST_F(QueryMonitor, LeavesOutTheRowActionsOfALayerWithoutThem) {
    monitor("sql 0100 th 0");
    // The inserts still succeed, but not through R_INS, so the delay is never met and nothing is
    // recorded.
    layer->row_actions = false;
    layer->slow_down("R_INS ttccom001100", 2);
    {
        const MonitoredQuery query(77);
        EXPECT_EQ(insert_row(), 0);
        EXPECT_EQ(insert_row(), 0);
    }
    EXPECT_THAT(records(), IsEmpty());
    EXPECT_THAT(layer->take_calls(), testing::Not(testing::Contains("R_INS ttccom001100")));
}

TEST_F(QueryMonitor, NamesTheQueryOfACursor) {
    monitor("sql 0100 th 0");
    layer->slow_down("exec_cursor", 2);
    {
        const MonitoredQuery query(5);
        const MonitoredQuery same(5);
        run_cursor(0);
    }
    run_cursor(0);
    const std::vector<std::string> written = records();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(text_record(written[0]).query_id, 5);
    // Each cursor writes two records, so index 2 is the text of the second one, which ran after
    // the block and counts as query 0.
    EXPECT_EQ(text_record(written[2]).query_id, 0);
}

}  // namespace
}  // namespace tarv::driver::test
