/*
 * Converts between UTC seconds and the day and seconds of the current time zone, and adds periods
 * on the local calendar. The two conversions are inverse directions, and add_period goes through
 * both: it shifts the local day, turns the result back into UTC and adds the plain seconds last. A
 * failure travels as an empty optional and ends in a default TimeSum, which means out of range
 * with a sum of 0.
 */
#include "builtins/dates/local_time.h"

#include <utility>

#include "env/time/time_zone.h"

namespace tarv::builtins {
namespace {

constexpr al_daynum kFirstDayOutOfRange = 744017;  // 18 January 2038
constexpr int32_t kLastYear = 9999;
constexpr int32_t kMonthsPerYear = 12;
constexpr int32_t kYearsPerLeapCycle = 400;

struct ShiftedDay {
    al_daynum day;
    bool adjusted;
};

/// A day that the new month does not have becomes its last.
std::optional<ShiftedDay> shift_on_calendar(CalendarDate date, const Period& period) {
    const int64_t year = int64_t{date.year} + period.years;
    // Month lengths repeat after 400 years, so a year from 1 to 799 gives the right one even for
    // years outside the calendar: -1 becomes 399, 2024 becomes 424.
    const auto like_year = static_cast<int32_t>(year % kYearsPerLeapCycle + kYearsPerLeapCycle);
    // The day is cut for the years first and for the months afterwards: 29 February 2024 plus a
    // year and a month becomes 28 February 2025, then 28 March.
    int32_t day_of_month = std::min(date.day, days_in_month(like_year, date.month));

    const int64_t months = year * kMonthsPerYear + (date.month - 1) + period.months;
    if (months < kMonthsPerYear || months / kMonthsPerYear > kLastYear) return std::nullopt;
    const auto new_year = static_cast<int32_t>(months / kMonthsPerYear);
    const auto new_month = static_cast<int32_t>(months % kMonthsPerYear + 1);
    day_of_month = std::min(day_of_month, days_in_month(new_year, new_month));

    int64_t day = al_date_to_days(new_year, new_month, day_of_month);
    if (day + period.days > 0) day += period.days;
    if (day > kLastDay) return std::nullopt;
    return ShiftedDay{static_cast<al_daynum>(day), day_of_month != date.day};
}

/// For a time that its own day does not have: that time on a neighbouring day, moved by 24 hours.
std::optional<int64_t> time_value_by_neighbour(DayAndTime moment) {
    // The day before is used, except on the first of a month, where it is the day after.
    const int32_t step = al_days_to_date(moment.day)->day == 1 ? 1 : -1;
    const std::optional<int32_t> value = time_value_of({{moment.day + step, moment.seconds}});
    if (!value) return std::nullopt;
    return int64_t{*value} - step * kSecondsPerDay;
}

}  // namespace

LocalTime local_time_of(int64_t utc) {
    const std::tm fields = tz_localtime(utc);
    return {day_and_time(fields), fields.tm_isdst > 0 ? DaylightSaving::kOn : DaylightSaving::kOff};
}

std::optional<int32_t> time_value_of(const LocalTime& local) {
    const std::optional<CalendarDate> date = al_days_to_date(local.moment.day);
    if (!date) return std::nullopt;
    std::tm fields = fields_of(*date, local.moment.seconds);
    fields.tm_isdst = static_cast<int>(local.daylight_saving);
    const std::optional<int64_t> value = tz_mktime(fields);
    if (!value || *value == -1 || !std::in_range<int32_t>(*value)) return std::nullopt;
    return static_cast<int32_t>(*value);
}

TimeSum add_period(int32_t utc, const Period& period) {
    if (utc < 0) return {};
    DayAndTime moment = local_time_of(utc).moment;
    std::optional<int64_t> start = utc;
    bool adjusted = false;

    // Without calendar amounts the start stays the given UTC time, so an hour that occurs twice
    // when daylight saving ends is not resolved anew.
    if (period.years != 0 || period.months != 0 || period.days != 0) {
        const std::optional<ShiftedDay> shifted = shift_on_calendar(*al_days_to_date(moment.day), period);
        if (!shifted) return {};
        moment.day = shifted->day;
        start = time_value_of({moment});
        adjusted = shifted->adjusted || !start;
        if (!start) start = time_value_by_neighbour(moment);
        if (!start) return {};
    }

    const int64_t day = moment.day + period.seconds / kSecondsPerDay;
    const int64_t sum = *start + period.seconds;
    if (day < kUnixEpochDay || day >= kFirstDayOutOfRange || sum < 0 || sum > INT32_MAX) return {};
    return {adjusted ? TimeSum::kAdjusted : TimeSum::kExact, static_cast<int32_t>(sum)};
}

}  // namespace tarv::builtins
