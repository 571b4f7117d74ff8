#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace tarv::profiler {

/// A time as the profile keeps it: the nanoseconds lie in 0..999,999,999 after every operation.
struct ProfTime {
    int32_t seconds = 0;
    int32_t nanoseconds = 0;

    double in_seconds() const { return seconds + nanoseconds / 1e9; }
    /// Both words at once, for a test of equality that costs one comparison.
    uint64_t bits() const { return std::bit_cast<uint64_t>(*this); }
};

struct ProfTimes {
    ProfTime user;
    ProfTime system;
    ProfTime run;

    double cpu() const { return user.in_seconds() + system.in_seconds(); }
    /// Adding nothing leaves every time as it is, so an addition of these may be left out.
    bool is_zero() const { return (user.bits() | system.bits() | run.bits()) == 0; }
};

/// One reading of the clocks for one process.
struct ProfSample {
    ProfTime utime;
    ProfTime stime;
    ProfTime rtime;
    int32_t mem = 0;   // bytes held by the process's pool
    bool bad = false;  // never charged
    int32_t ticks = 0;
};

inline constexpr int32_t kBillion = 1'000'000'000;

// Every call of a profiled function adds a few times, so these are inline.

/// Adds b to a, carrying a second.
inline void add_time(ProfTime& a, const ProfTime& b) {
    a.nanoseconds += b.nanoseconds;
    a.seconds += b.seconds;
    if (a.nanoseconds >= kBillion) {
        a.nanoseconds -= kBillion;
        ++a.seconds;
    }
}

inline void add_times(ProfTimes& a, const ProfTimes& b) {
    add_time(a.user, b.user);
    add_time(a.system, b.system);
    add_time(a.run, b.run);
}

/// Adds later - earlier to a, borrowing a second.
inline void add_difference(ProfTime& a, const ProfTime& later, const ProfTime& earlier) {
    ProfTime difference{later.seconds - earlier.seconds, later.nanoseconds - earlier.nanoseconds};
    if (difference.nanoseconds < 0) {
        difference.nanoseconds += kBillion;
        --difference.seconds;
    }
    add_time(a, difference);
}

/// The clock rate of CPU times: 1,000 once the first profile exists, and 0 before.
int32_t& prof_ticks_per_second();

/// The CPU and run times now. The CPU times cost a system call, so they are read again only when the run time has
/// moved on by a millisecond: they have no finer grain than that.
struct ClockReading {
    ProfTime user;
    ProfTime system;
    ProfTime run;
    bool bad = false;  // the processor times could not be read
};

/// The last reading, which stands while the run time stays in its millisecond.
struct ClockCache {
    int64_t run_ms = -1;
    ClockReading reading;
};
inline ClockCache& clock_cache() {
    static constinit ClockCache cache;
    return cache;
}
const ClockReading& read_clocks_anew(int64_t run_ms);

/// Valid until the next reading.
inline const ClockReading& read_clocks() {
    const int64_t run_ms = platform::frequent_wall_milliseconds();
    const ClockCache& cache = clock_cache();
    return run_ms == cache.run_ms ? cache.reading : read_clocks_anew(run_ms);
}

/// Where the processor times come from; a test may fail it.
using ProcessorClock = std::optional<platform::ProcessorTime> (*)();
void set_processor_clock(ProcessorClock clock);

}  // namespace tarv::profiler
