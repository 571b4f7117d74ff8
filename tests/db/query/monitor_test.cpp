/*
 * Drives the query monitor through its phases and reads back the trace file it wrote. A test
 * selects what to trace, runs a query by phase calls on a fixed id, then closes the trace and
 * compares the kind and length of the records. The selection decides whether there is a summary at
 * the close, an event per phase, or records for slow phases alone. The trace is one shared
 * facility, so it has to be opened and selected before the calls and closed before its file is
 * read.
 */
#include "db/query/monitor.h"

#include <gmock/gmock.h>

#include <thread>

#include "env/trace/trace_log.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;

class QueryMonitor : public testing::Test {
protected:
    void select(std::string_view selection) {
        blat_open();
        blat_set_file_resource(file_);
        blat_set_selection(selection);
    }

    /// A query that is fetched three times, the first time slowly.
    static void run_query(int slow_milliseconds) {
        const auto phase = [](QueryPhase which, int milliseconds = 0) {
            qmon_phase_start(kId, which);
            // A value belongs to whichever query is current, so it has to be added between the
            // start and the end of a phase.
            if (which == QueryPhase::kExecute) qmon_add_value(42);
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            qmon_phase_end(kId, which);
        };
        qmon_query_text(kId, 3, "select 1");
        phase(QueryPhase::kParse);
        phase(QueryPhase::kExecute);
        for (const int milliseconds : {slow_milliseconds, 0, 0}) phase(QueryPhase::kFetch, milliseconds);
        phase(QueryPhase::kClose);
    }

    /// The kind and the length of each record of an area.
    std::vector<std::string> shapes(TraceArea area) {
        // Closing comes first so that the records are complete in the file before it is read.
        blat_close();
        std::vector<std::string> found;
        const StreamPtr file = sopen_path(file_, "r");
        while (const auto record = file ? blat_read(*file) : std::nullopt) {
            if (record->area != area) continue;
            // Records are appended and never cleared, so the indexes used by the tests hold for
            // the first call of shapes in a test.
            records_.push_back(record->data);
            found.push_back(formatted("%d/%zu", load_big_endian<uint16_t>(record->data.data()), record->data.size()));
        }
        return found;
    }

    static constexpr uint32_t kId = 7;
    test::Environment environment_;
    // Initialised from environment_, which therefore has to be declared before it.
    std::string file_ = environment_.path("trace");
    std::vector<std::string> records_;
};

TEST_F(QueryMonitor, WritesTheTextItsValuesAndASummaryAtTheClose) {
    select("sql 011");
    run_query(5);
    ASSERT_THAT(shapes(kTraceSql), ElementsAre("0/31", "10/12", "8/64"));
    // After 16 bytes come "-+-+-" and the statement, each ended by a zero byte: 5 + 1 + 8 + 1 =
    // 15, which makes the 31 of the shape.
    EXPECT_EQ(records_[0].substr(16), std::string("-+-+-\0select 1\0", 15));
    // Three fetches were run. The time at offset 36 must reach 4000 after a fetch that slept 5 ms,
    // so it is in microseconds.
    EXPECT_EQ(load_big_endian<int32_t>(&records_[2][28]), 3);
    EXPECT_GE(load_big_endian<int32_t>(&records_[2][36]), 4000);
}

// The text record follows the first event rather than leading, the value follows the event of the
// execute phase, and the three fetches give three equal records.
TEST_F(QueryMonitor, WritesAnEventForEveryPhase) {
    select("sql 02");
    run_query(0);
    EXPECT_THAT(shapes(kTraceSql), ElementsAre("1/16", "0/23", "2/16", "10/12", "3/16", "3/16", "3/16", "5/16"));
}

// Two runs leave one text and one value record, since the run that stays below its threshold
// writes nothing, not even its text.
TEST_F(QueryMonitor, WithAThresholdWritesOnlyWhatWasSlow) {
    select("sql 03 th 1000");
    run_query(2);
    select("sql 03 th 0.3");
    run_query(310);
    EXPECT_THAT(shapes(kTraceSql), ElementsAre("0/23", "10/12", "32767/24", "32767/72"));
}

// Values are held back until the text is written at the close, then come out newest first, 42
// before 41. The 43 is added between two phases and is dropped.
TEST_F(QueryMonitor, ValuesWaitForTheTextAndFollowItTheLastFirst) {
    select("sql 01 th off");
    qmon_query_text(kId, 3, "select 1");
    qmon_phase_start(kId, QueryPhase::kExecute);
    for (const int32_t value : {41, 42}) qmon_add_value(value);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    qmon_phase_end(kId, QueryPhase::kExecute);
    qmon_add_value(43);  // no query is current
    qmon_phase_start(kId, QueryPhase::kClose);
    qmon_phase_end(kId, QueryPhase::kClose);
    ASSERT_THAT(shapes(kTraceSql), ElementsAre("0/23", "10/12", "10/12", "8/64"));
    EXPECT_EQ(load_big_endian<int32_t>(&records_[1][8]), 42);
    EXPECT_EQ(load_big_endian<int32_t>(&records_[2][8]), 41);
}

TEST_F(QueryMonitor, WritesRetryPointsAndJumps) {
    select("retry 1");
    qmon_retry_point(2, 3, 4);
    qmon_retry_jump(2, 4);
    EXPECT_THAT(shapes(kTraceRetry), ElementsAre("0/34", "1/30"));
}

}  // namespace
}  // namespace tarv
