/*
 * Turns the processor clock's figures and a wall reading in milliseconds into one cached
 * ClockReading. read_clocks_anew stores the new run_ms together with the reading, so the inline
 * read_clocks in the header can reuse both until the millisecond changes.
 */
#include "debug/profiler/profile_times.h"

#include "platform/clock.h"

namespace tarv::profiler {
namespace {

// At a rate of 1,000, which also serves while none is set, 1,234 gives 1 second and 234,000,000
// nanoseconds.
ProfTime from_milliseconds(int64_t milliseconds) {
    const int32_t rate = prof_ticks_per_second() > 0 ? prof_ticks_per_second() : 1000;
    return {static_cast<int32_t>(milliseconds / rate), static_cast<int32_t>(milliseconds % rate) * (kBillion / rate)};
}

ProcessorClock& processor_clock() {
    static ProcessorClock clock = platform::read_processor_time;
    return clock;
}

}  // namespace

void set_processor_clock(ProcessorClock clock) {
    processor_clock() = clock ? clock : platform::read_processor_time;
    // Without this the old clock's reading would stand until the next millisecond.
    clock_cache() = {};
}

int32_t& prof_ticks_per_second() {
    static int32_t rate = 0;
    return rate;
}

const ClockReading& read_clocks_anew(int64_t run_ms) {
    ClockCache& cache = clock_cache();
    cache.run_ms = run_ms;
    const ProfTime run{static_cast<int32_t>(run_ms / 1000), static_cast<int32_t>(run_ms % 1000) * 1'000'000};
    if (const std::optional<platform::ProcessorTime> cpu = processor_clock()()) {
        cache.reading = {from_milliseconds(cpu->user.count() / 1000), from_milliseconds(cpu->system.count() / 1000),
                         run};
    } else {
        cache.reading = {{}, {}, run, true};
    }
    return cache.reading;
}

}  // namespace tarv::profiler
