#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarv {

struct TimeStamp {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
};

/// Seconds since 1970, UTC.
int64_t al_time();
/// The same, from the shared memory's clock while that runs.
int64_t al_now();
/// `source` answers the shared clock's time, or nothing while its server is not running.
void al_set_shared_clock(std::function<std::optional<int64_t>()> source);

/// The time of day, in whole milliseconds.
TimeStamp al_stamp();
inline TimeStamp get_time_of_day() {
    return al_stamp();
}
/// A fine clock that never goes back, for measuring only.
TimeStamp get_hires_time();
/// The milliseconds since the first call.
int32_t elapsed_millis();

/// The local time as twelve digits: month, day, year, hour, minute and second.
std::string al_getdate_digits();

/// Wraps at 32 bits.
int32_t al_elapsed_us(TimeStamp earlier, TimeStamp later);
constexpr double al_us_to_seconds(int64_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}
/// -1 for a negative time.
int64_t al_seconds_to_us(double seconds);

void al_sleep_ms(int64_t milliseconds);
void al_sleep_us(int64_t microseconds);

/// Processor time in milliseconds; the times of children are not counted.
struct ProcessTimes {
    int32_t user = 0;
    int32_t system = 0;
    uint32_t ticks = 0;  // milliseconds since the machine started
};
ProcessTimes al_times();

}  // namespace tarv
