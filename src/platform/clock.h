#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarv::platform {

/// Since 1970, UTC.
std::chrono::nanoseconds wall_time();
/// The same, for one who asks very often: the processor's time-stamp counter, set against the system clock every 10
/// milliseconds, which costs half as much. It never goes back.
std::chrono::nanoseconds frequent_wall_time();
/// Its whole milliseconds, which cost less again while the millisecond lasts.
inline int64_t frequent_wall_milliseconds();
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

namespace clock_detail {

/// The counter's values from `from` to before `until` all give the millisecond `milliseconds`.
struct MillisecondSpan {
    uint64_t from = 0;
    uint64_t until = 0;
    int64_t milliseconds = 0;
};
extern constinit thread_local MillisecondSpan millisecond_span;

/// The millisecond at a reading of the counter, and the span of the readings that give it.
int64_t wall_milliseconds_at(uint64_t counter);

}  // namespace clock_detail

// Some ask for it at every call of a function, so the test whether the last millisecond lasts is inline.
inline int64_t frequent_wall_milliseconds() {
#if defined(__x86_64__)
    const uint64_t counter = __builtin_ia32_rdtsc();
    const clock_detail::MillisecondSpan& span = clock_detail::millisecond_span;
    if (counter >= span.from && counter < span.until) [[likely]]
        return span.milliseconds;
    return clock_detail::wall_milliseconds_at(counter);
#else
    return wall_time().count() / 1'000'000;
#endif
}

}  // namespace tarv::platform
