#include "debug/profiler/profile_times.h"

#include "platform/clock.h"

namespace tarv::profiler {
namespace {

ProfTime from_milliseconds(int64_t milliseconds) {
    const int32_t rate = prof_ticks_per_second() > 0 ? prof_ticks_per_second() : 1000;
    return {static_cast<int32_t>(milliseconds / rate), static_cast<int32_t>(milliseconds % rate) * (kBillion / rate)};
}

struct ClockCache {
    int64_t run_ms = -1;
    ProfTime user;
    ProfTime system;
    bool bad = false;
};

ClockCache& clock_cache() {
    static ClockCache cache;
    return cache;
}

ProcessorClock& processor_clock() {
    static ProcessorClock clock = platform::read_processor_time;
    return clock;
}

}  // namespace

void set_processor_clock(ProcessorClock clock) {
    processor_clock() = clock ? clock : platform::read_processor_time;
    clock_cache() = {};
}

int32_t& prof_ticks_per_second() {
    static int32_t rate = 0;
    return rate;
}

ClockReading read_clocks() {
    ClockCache& cache = clock_cache();
    const int64_t run_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::frequent_wall_time()).count();
    if (run_ms != cache.run_ms) {
        if (const std::optional<platform::ProcessorTime> cpu = processor_clock()()) {
            cache = {run_ms, from_milliseconds(cpu->user.count() / 1000),
                     from_milliseconds(cpu->system.count() / 1000)};
        } else {
            cache = {run_ms, {}, {}, true};
        }
    }
    return {cache.user,
            cache.system,
            {static_cast<int32_t>(run_ms / 1000), static_cast<int32_t>(run_ms % 1000) * 1'000'000},
            cache.bad};
}

}  // namespace tarv::profiler
