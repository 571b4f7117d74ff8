#pragma once

// Dates that depend on the clock or the time zone. The calendar itself is in util/calendar.h.

#include <ctime>
#include <optional>
#include <string_view>

#include "util/calendar.h"

namespace tarv {

/// The current local time and the current UTC time. Their months count from 1.
std::tm al_getdate();
std::tm al_get_utc_tm();

al_daynum al_today();
/// Today in UTC.
al_daynum al_today_day_of_year();

/// Makes the user's setting 1st_dow the first day of the week.
void al_use_first_weekday_of_user();

/// Reads bare digits in the order of the pattern's DD, MM, YY and YYYY; fields that the text lacks are today's.
/// kNoDay for an empty text or "0", kInvalidDay for no date.
al_daynum al_parse_date(std::string_view digits, std::string_view pattern);

struct DayAndTime {
    al_daynum day;
    int32_t seconds;
};
DayAndTime day_and_time(const std::tm& fields);
/// Daylight saving is left unknown.
std::tm fields_of(CalendarDate date, int32_t seconds);

/// From local time to UTC, and back. Nothing when the time cannot be represented.
std::optional<DayAndTime> al_date_time_to_utc(CalendarDate local_date, int32_t seconds_of_day);
std::optional<DayAndTime> al_date_time_to_utc_dst(CalendarDate utc_date, int32_t seconds_of_day);

/// The time value of that day's midnight in UTC.
std::optional<int64_t> al_date_to_time(int32_t year, int32_t month, int32_t day);

}  // namespace tarv
