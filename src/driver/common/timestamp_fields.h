#pragma once

#include <cstdint>

namespace tarv::driver {

/// A time as the call interfaces' timestamp structures hold it.
struct TimestampFields {
    int16_t year;
    uint16_t month, day, hour, minute, second;
};

/// `seconds` since 1 January 1970 UTC, within the calendar's days.
TimestampFields dbs_timestamp_fields(int32_t seconds);

/// One of the call interfaces' timestamp structures, whose fraction is 0.
template <typename Timestamp>
Timestamp dbs_timestamp(int32_t seconds) {
    const TimestampFields time = dbs_timestamp_fields(seconds);
    return {time.year, time.month, time.day, time.hour, time.minute, time.second, 0};
}

}  // namespace tarv::driver
