/*
 * Gives wall, monotonic and processor time, and two kinds of wait. On x86-64 each thread turns
 * counter readings into wall time with a rate that it measures itself, and keeps the span of
 * counter values that share one millisecond, so that the inline caller can answer from it. Pauses
 * cut short are added up for the whole process, and monotonic_time adds that sum to the steady
 * clock.
 */
#include "platform/clock.h"

#include <sys/resource.h>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace tarv::platform {

using namespace std::chrono;

namespace {

constexpr nanoseconds kSkippedPause = milliseconds(2);

std::atomic<int64_t> skipped_nanoseconds = 0;

microseconds to_duration(const timeval& time) {
    return seconds(time.tv_sec) + microseconds(time.tv_usec);
}

}  // namespace

nanoseconds wall_time() {
    return system_clock::now().time_since_epoch();
}

#if defined(__x86_64__)
namespace {

/// The rate of the counter is known once two readings of the clock lie a millisecond apart.
struct CounterClock {
    uint64_t base_counter = 0;
    int64_t base = 0;
    double nanoseconds_per_count = 0;
    uint64_t next_check = 0;
    int64_t last = 0;
};

constexpr int64_t kLeastSpan = 1'000'000;
constexpr int64_t kCheckEvery = 10'000'000;
// Counts kept off each end of a millisecond's span, against the rounding of its bounds.
constexpr uint64_t kSpanMargin = 4;

// Each thread measures on its own, so no lock is needed, and the promise not to go back holds
// within one thread.
CounterClock& counter_clock() {
    thread_local CounterClock clock;
    return clock;
}

int64_t counter_wall_time(uint64_t counter) {
    CounterClock& clock = counter_clock();
    int64_t now;
    if (clock.nanoseconds_per_count > 0 && counter >= clock.base_counter && counter < clock.next_check) {
        now = clock.base +
              static_cast<int64_t>(static_cast<double>(counter - clock.base_counter) * clock.nanoseconds_per_count);
    } else {
        now = wall_time().count();
        if (clock.base == 0 || counter < clock.base_counter) {
            clock.base = now;
            clock.base_counter = counter;
        } else if (now - clock.base >= kLeastSpan) {
            // With 3,000,000 counts in 1,000,000 ns the rate is a third of a nanosecond per count,
            // and the next check falls 30,000,000 counts later.
            clock.nanoseconds_per_count =
                static_cast<double>(now - clock.base) / static_cast<double>(counter - clock.base_counter);
            clock.base = now;
            clock.base_counter = counter;
            clock.next_check = counter + static_cast<uint64_t>(kCheckEvery / clock.nanoseconds_per_count);
        }
    }
    // When the system clock is set back, the result stands still at the last value until the clock
    // has passed it.
    clock.last = std::max(clock.last, now);
    return clock.last;
}

}  // namespace

nanoseconds frequent_wall_time() {
    return nanoseconds(counter_wall_time(__rdtsc()));
}

namespace clock_detail {

constinit thread_local MillisecondSpan millisecond_span;

int64_t wall_milliseconds_at(uint64_t counter) {
    const int64_t now = counter_wall_time(counter);
    const int64_t milliseconds = now / 1'000'000;
    MillisecondSpan& span = millisecond_span;
    // The span starts out empty, so the next call comes back here unless an end is found below.
    span = {counter, counter, milliseconds};
    // The span is known only from a reading of the counter itself, not one that the clock's check made or that
    // keeps the clock from going back.
    const CounterClock& clock = counter_clock();
    if (clock.nanoseconds_per_count > 0 && counter >= clock.base_counter && counter < clock.next_check &&
        now == clock.base + static_cast<int64_t>(static_cast<double>(counter - clock.base_counter) *
                                                 clock.nanoseconds_per_count)) {
        // With a base of 5,000,000 ns at count 1,000 and 0.5 ns per count, millisecond 6 starts at
        // count 2,001,000, and the span ends at 2,000,996.
        const double to_next =
            static_cast<double>((milliseconds + 1) * 1'000'000 - clock.base) / clock.nanoseconds_per_count;
        const auto next = clock.base_counter + static_cast<uint64_t>(to_next);
        if (next > counter + kSpanMargin) span.until = std::min(next - kSpanMargin, clock.next_check);
    }
    return milliseconds;
}

}  // namespace clock_detail
#else
nanoseconds frequent_wall_time() {
    return wall_time();
}
#endif

nanoseconds monotonic_time() {
    return steady_clock::now().time_since_epoch() + nanoseconds(skipped_nanoseconds.load(std::memory_order_relaxed));
}

ProcessorTime processor_time() {
    // A failed reading comes out as zeros here; read_processor_time tells the two apart.
    return read_processor_time().value_or(ProcessorTime{});
}

std::optional<ProcessorTime> read_processor_time() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return ProcessorTime{to_duration(usage.ru_utime), to_duration(usage.ru_stime)};
}

void sleep_for(nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

void pause(nanoseconds duration) {
    // With the variable set, even to nothing, a pause of 500 ms sleeps 2 ms and adds 498 ms to the
    // skipped time; one of 1 ms sleeps in full and adds nothing.
    const nanoseconds slept = std::getenv("TARV_SKIP_PAUSES") ? std::min(duration, kSkippedPause) : duration;
    sleep_for(slept);
    skipped_nanoseconds += (duration - slept).count();
}

}  // namespace tarv::platform
