#include "driver/common/timestamp_fields.h"

#include "util/calendar.h"

namespace tarv::driver {

TimestampFields dbs_timestamp_fields(int32_t seconds) {
    const int64_t since_day_zero = int64_t{kUnixEpochDay} * kSecondsPerDay + seconds;
    const CalendarDate date = *al_days_to_date(static_cast<al_daynum>(since_day_zero / kSecondsPerDay));
    const int64_t of_day = since_day_zero % kSecondsPerDay;
    const auto field = [](int64_t number) { return static_cast<uint16_t>(number); };
    return {static_cast<int16_t>(date.year), field(date.month), field(date.day), field(of_day / 3600),
            field(of_day / 60 % 60),         field(of_day % 60)};
}

}  // namespace tarv::driver
