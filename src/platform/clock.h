#pragma once

#include <chrono>
#include <optional>

namespace tarv::platform {

/// Since 1970, UTC.
std::chrono::nanoseconds wall_time();
/// The same, for one who asks very often: the processor's time-stamp counter, set against the system clock every 10
/// milliseconds, which costs half as much. It never goes back.
std::chrono::nanoseconds frequent_wall_time();
/// Since the machine started; it never goes back. Skipped pauses count as time that has passed.
std::chrono::nanoseconds monotonic_time();

struct ProcessorTime {
    std::chrono::microseconds user;
    std::chrono::microseconds system;
};
ProcessorTime processor_time();
/// The same, or nothing when the system cannot tell.
std::optional<ProcessorTime> read_processor_time();

/// A wait that the user asked for.
void sleep_for(std::chrono::nanoseconds duration);

/// A fixed wait of our own, such as between two attempts. With TARV_SKIP_PAUSES set, it lasts only long enough for
/// other processes to run.
void pause(std::chrono::nanoseconds duration);

}  // namespace tarv::platform
