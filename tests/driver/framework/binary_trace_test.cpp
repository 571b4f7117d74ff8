/*
 * Checks which session and transaction events reach the binary trace file, and with what contents.
 * A test runs in a process of its own, opens the trace with a selection, sends requests or
 * commands, and reads the file back as Event values. Without a threshold, events come untimed;
 * with one, only operations that reach it are written, wrapped in a record that carries the
 * elapsed microseconds. The timing tests slow down the layer to choose which side of the threshold
 * an operation falls on.
 */
#include "driver/framework/server/binary_trace.h"

#include "driver/framework/driver_test.h"
#include "driver/framework/server/transaction.h"
#include "env/time/clock.h"
#include "env/trace/trace_log.h"

namespace tarv::driver::test {
namespace {

struct Event {
    uint16_t kind;
    int32_t value;
    std::optional<int32_t> elapsed;  // of a slow operation
    size_t size;                     // of the event proper

    bool operator==(const Event&) const = default;
};

class BinaryTrace : public DriverTest {
protected:
    void trace(const std::string& selection) {
        blat_open();
        blat_set_selection("log \"" + environment.path("trace") + "\" " + selection);
    }

    // Reads the file from its start at each call, so events found earlier come back as well. A
    // file that cannot be opened gives an empty list.
    std::vector<Event> events(TraceArea area) const {
        std::vector<Event> found;
        const StreamPtr file = sopen_path(environment.path("trace"), "r");
        while (file) {
            const std::optional<TraceRecord> record = blat_read(*file);
            if (!record) break;
            if (record->area != area) continue;
            ByteReader in(record->data);
            Event event{in.read<uint16_t>(), 0, std::nullopt, record->data.size()};
            // A timed record puts 8 bytes before the event proper: its own kind (2), 2 skipped,
            // the elapsed time (4). The real kind follows, so a record of 24 bytes gives size 16,
            // the same as an untimed one.
            if (event.kind == kTimedEvent) {
                in.skip(2);
                event.elapsed = in.read<int32_t>();
                event.kind = in.read<uint16_t>();
                event.size -= 8;
            }
            // After the kind come 2 and 8 bytes that are not compared, then the value: 2 + 2 + 8 +
            // 4 = 16.
            in.skip(2 + 8);
            event.value = in.read<int32_t>();
            found.push_back(event);
        }
        return found;
    }
};

TEST_F(BinaryTrace, NotesTheLifeOfASession) {
    in_own_process([&] {
        trace("sess 2");
        const int32_t id = call(AttSessionRequest{"second"}).s_id;
        call(ExeSessionRequest{.s_id = id, .text = "named"});
        call(DetSessionRequest{.s_id = id});
        EXPECT_THAT(events(kTraceSession), ElementsAre(Event{5, id, std::nullopt, 16}, Event{6, id, std::nullopt, 16},
                                                       Event{7, id, std::nullopt, 16}));
    });
}

TEST_F(BinaryTrace, IsSilentWithoutTheDriversBit) {
    in_own_process([&] {
        // Both areas are selected, but with 010 instead of the 2 that makes the driver write in
        // the other tests.
        trace("sess 010 trans 010");
        const int32_t id = call(AttSessionRequest{"second"}).s_id;
        call(DetSessionRequest{.s_id = id});
        ASSERT_EQ(dbs_session_begin(session()), 0);
        command(D_COMMIT);
        EXPECT_THAT(events(kTraceSession), IsEmpty());
        EXPECT_THAT(events(kTraceTransaction), IsEmpty());
    });
}

TEST_F(BinaryTrace, WithAThresholdNotesOnlyTheSlowEndsOfTransactions) {
    in_own_process([&] {
        // A threshold far above what a commit takes, however loaded the machine, and an abort slowed past it.
        trace("trans 2 th 0.3");
        ASSERT_EQ(dbs_session_begin(session()), 0);
        command(D_COMMIT);
        ASSERT_EQ(dbs_session_begin(session()), 0);
        layer->slow_down("D_ABORT", 310);
        command(D_ABORT);

        const std::vector<Event> written = events(kTraceTransaction);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(std::tuple(written[0].kind, written[0].value, written[0].size), std::tuple(6, s_id, 16u));
        // An empty optional compares less than a number, so a missing time fails here too.
        EXPECT_GE(written[0].elapsed, 300'000);
    });
}

TEST_F(BinaryTrace, AThresholdOfAMillisecondIsMetInTheClocksWholeMilliseconds) {
    in_own_process([&] {
        // The clock gives whole milliseconds. Read before and after a commit, it brackets the commit's own two
        // readings: a commit within one of its milliseconds has taken none and is not written; one slowed by a
        // millisecond whose bracket spans two has taken exactly 1000 microseconds, which reaches the threshold.
        trace("trans 2 th 0.001");
        ASSERT_EQ(blat_threshold(kTraceTransaction), 1000);
        const auto millisecond = [] {
            // Cuts to whole milliseconds: 12 s and 345678901 ns give 12345.
            const TimeStamp now = al_stamp();
            return now.seconds * 1000 + now.nanoseconds / 1'000'000;
        };
        const auto commit = [&](int32_t slowed_ms) {
            layer->slow_down("D_COMMIT", slowed_ms);
            EXPECT_EQ(dbs_session_begin(session()), 0);
            // Counted before the first clock reading, so that reading the file does not widen the
            // bracket around the commit.
            const size_t before = events(kTraceTransaction).size();
            const int64_t first = millisecond();
            command(D_COMMIT);
            const int64_t last = millisecond();
            std::vector<Event> written = events(kTraceTransaction);
            EXPECT_LE(written.size(), before + 1);
            // Drops the events of earlier commits, which leaves the one just written, if there is
            // one.
            written.erase(written.begin(), written.begin() + static_cast<ptrdiff_t>(before));
            return std::pair(last - first, written);
        };
        int within_one = 0, across_one = 0;
        // Rounds whose bracket has another width prove nothing and are passed over. The loop ends
        // after 200 rounds at the latest, and the counts checked below make sure that enough of
        // them were conclusive.
        for (int i = 0; i < 200 && (within_one < 5 || across_one < 3); ++i) {
            if (const auto [spanned, written] = commit(0); spanned == 0) {
                ++within_one;
                EXPECT_THAT(written, IsEmpty());
            }
            if (const auto [spanned, written] = commit(1); spanned == 1) {
                ++across_one;
                ASSERT_EQ(written.size(), 1u);
                EXPECT_EQ(std::tuple(written[0].kind, written[0].value, written[0].size, written[0].elapsed),
                          std::tuple(5, s_id, 16u, std::optional<int32_t>(1000)));
            }
        }
        EXPECT_GE(within_one, 5);
        EXPECT_GE(across_one, 3);
        // One slowed well past the threshold is written with whole milliseconds too.
        const auto [spanned, written] = commit(20);
        ASSERT_EQ(written.size(), 1u);
        ASSERT_TRUE(written[0].elapsed);
        EXPECT_EQ(*written[0].elapsed % 1000, 0) << *written[0].elapsed;
        EXPECT_GE(*written[0].elapsed, 20'000);
        // The commit's two readings lie inside the bracket, so a bracket of 21 ms allows at most
        // 21000.
        EXPECT_LE(*written[0].elapsed, spanned * 1000);
    });
}

}  // namespace
}  // namespace tarv::driver::test
