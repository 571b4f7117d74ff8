#pragma once

#include <cstdint>
#include <optional>

#include "env/time/dates.h"

// Between the 4GL's time values, which are seconds since 1970 in a long, and the clock of the current time zone.

namespace tarv::builtins {

/// The values of tm_isdst.
enum class DaylightSaving { kUnknown = -1, kOff = 0, kOn = 1 };

struct LocalTime {
    DayAndTime moment;
    DaylightSaving daylight_saving = DaylightSaving::kUnknown;
};

LocalTime local_time_of(int64_t utc);
/// Nothing for a time that the zone skips, or that no long can hold.
std::optional<int32_t> time_value_of(const LocalTime& local);

struct Period {
    int32_t years, months, days;
    int64_t seconds;
};

struct TimeSum {
    /// The results of utc.add.
    enum Outcome { kExact = 0, kAdjusted = 1, kOutOfRange = 2 };

    Outcome outcome = kOutOfRange;
    int32_t utc = 0;
};

/// Years, months and days are added on the local calendar and keep the time of day; the seconds then elapse.
TimeSum add_period(int32_t utc, const Period& period);

}  // namespace tarv::builtins
