// The watch that interrupts a runtime call that outlives its time, on a runtime of the test's own.
#include "driver/informix/timeout_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver/informix/library.h"

namespace tarv::driver {
namespace {

enum Call { kNone, kTimed, kUntimed };

std::atomic<int> running{kNone};
std::atomic<int> timed_interrupts{0}, untimed_interrupts{0};

class TimeoutWatch : public testing::Test {
protected:
    void SetUp() override {
        saved = esql_calls;
        esql_calls.esql_busy = [] { return running.load() != kNone ? esql::kRequestInProgress : 0; };
        esql_calls.esql_interrupt = [] {
            (running.load() == kUntimed ? untimed_interrupts : timed_interrupts)++;
            return 0;
        };
    }
    void TearDown() override {
        inf_end_timeout_watch();
        esql_calls = saved;
    }

    EsqlCalls saved;
};

TEST_F(TimeoutWatch, ACallWhoseTimeRunsOutAsItEndsNeverInterruptsTheUntimedCallBehindIt) {
    for (int i = 0; i < 1000; ++i) {
        running = kTimed;
        const uint64_t sequence = inf_start_timeout(0);
        if (i % 2 == 0) std::this_thread::yield();
        running = kNone;
        inf_stop_timeout(sequence);
        running = kUntimed;
        std::this_thread::yield();
        running = kNone;
    }
    EXPECT_EQ(untimed_interrupts.load(), 0);
}

TEST_F(TimeoutWatch, ACallThatOutlivesItsTimeIsInterruptedOnce) {
    timed_interrupts = 0;
    running = kTimed;
    const uint64_t sequence = inf_start_timeout(0);
    while (timed_interrupts.load() == 0) std::this_thread::yield();
    inf_stop_timeout(sequence);
    running = kNone;
    EXPECT_EQ(timed_interrupts.load(), 1);
}

}  // namespace
}  // namespace tarv::driver
