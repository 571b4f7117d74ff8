#include "debug/profiler/profile_times.h"

#include "platform/clock.h"

namespace tarv::profiler {
namespace {

constexpr int32_t kBillion = 1'000'000'000;

ProfTime from_milliseconds(int64_t milliseconds) {
    const int32_t rate = prof_ticks_per_second() > 0 ? prof_ticks_per_second() : 1000;
    return {static_cast<int32_t>(milliseconds / rate), static_cast<int32_t>(milliseconds % rate) * (kBillion / rate)};
}

struct ClockCache {
    int64_t run_ms = -1;
    ProfTime user;
    ProfTime system;
};

}  // namespace

void add_time(ProfTime& a, const ProfTime& b) {
    a.nanoseconds += b.nanoseconds;
    a.seconds += b.seconds;
    if (a.nanoseconds >= kBillion) {
        a.nanoseconds -= kBillion;
        ++a.seconds;
    }
}

void add_times(ProfTimes& a, const ProfTimes& b) {
    add_time(a.user, b.user);
    add_time(a.system, b.system);
    add_time(a.run, b.run);
}

void add_difference(ProfTime& a, const ProfTime& later, const ProfTime& earlier) {
    ProfTime difference{later.seconds - earlier.seconds, later.nanoseconds - earlier.nanoseconds};
    if (difference.nanoseconds < 0) {
        difference.nanoseconds += kBillion;
        --difference.seconds;
    }
    add_time(a, difference);
}

int32_t& prof_ticks_per_second() {
    static int32_t rate = 0;
    return rate;
}

ClockReading read_clocks() {
    static ClockCache cache;
    const int64_t run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::wall_time()).count();
    if (run_ms != cache.run_ms) {
        const platform::ProcessorTime cpu = platform::processor_time();
        cache = {run_ms, from_milliseconds(cpu.user.count() / 1000), from_milliseconds(cpu.system.count() / 1000)};
    }
    return {cache.user,
            cache.system,
            {static_cast<int32_t>(run_ms / 1000), static_cast<int32_t>(run_ms % 1000) * 1'000'000}};
}

}  // namespace tarv::profiler
