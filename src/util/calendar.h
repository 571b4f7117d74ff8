#pragma once

// The proleptic Gregorian calendar. What needs a clock or a time zone is in env/time/dates.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// A date as a day number: 1 is Monday 1 January 0001.
using al_daynum = int32_t;

constexpr al_daynum kInvalidDay = -1;
constexpr al_daynum kNoDay = 0;
constexpr al_daynum kUnixEpochDay = 719163;  // 1 January 1970
constexpr al_daynum kLastDay = 3652059;      // 31 December 9999
constexpr int32_t kSecondsPerDay = 86400;

struct CalendarDate {
    int32_t year;
    int32_t month;  // 1-12
    int32_t day;

    bool operator==(const CalendarDate&) const = default;
};

bool al_is_leap_year(int32_t year);
int32_t days_in_month(int32_t year, int32_t month);

/// kInvalidDay when the month has no such day. The year is not checked.
al_daynum al_date_to_days(int32_t year, int32_t month, int32_t day);
/// Nothing outside 1..kLastDay.
std::optional<CalendarDate> al_days_to_date(al_daynum day);

/// The day of the year (4-10) on which its first ISO week ends; -1 for a year below 1.
int32_t al_jan1_weekday(int32_t year);
/// The number of ISO weeks in the year.
int32_t al_week_number(int32_t year);

/// Sets the first day of the week as days after Monday, with 7 for Monday itself. Until it is set, days of the
/// week count from Sunday while weeks begin on Monday.
void al_set_first_weekday(int32_t days_after_monday);

struct DateParts {
    int32_t day_of_week;  // 1 is the first day of the week
    int32_t day_of_year;
    int32_t week;
    int32_t week_year;  // the year that `week` belongs to
    int32_t raw_week;   // for callers that take no week-year: 0 and 53 may be weeks of the neighbouring years
};
std::optional<DateParts> al_date_parts(al_daynum day);

/// At most kLastDay; kInvalidDay when the week or year is below 1 or the day is not 1-7.
al_daynum al_week_to_date(int32_t week, int32_t year, int32_t day_of_week);

/// Fills the DD, MM, YY and YYYY of `pattern`; they stay blank when the day is not valid.
std::string al_format_date(al_daynum day, std::string_view pattern);

}  // namespace tarv
