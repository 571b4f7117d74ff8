/*
 * Converts between day numbers, calendar dates and week dates, and formats dates. Day 1 is Monday,
 * 1 January of year 1, and the conversions rest on the days before a year and before a month.
 * Weeks follow the ISO rule, shifted when they begin on another day than Monday.
 * `al_set_first_weekday` changes settings shared by `al_date_parts` and `al_week_to_date`, so a
 * week date must be read under the settings it was made with.
 */
#include "util/calendar.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kMonday = 0, kThursday = 3, kSunday = 6;

/// The days that begin a week, counted from Monday.
struct WeekSettings {
    // By default days are numbered from Sunday while weeks begin on Monday. `al_set_first_weekday`
    // gives both the same day.
    int32_t day_numbers_from = kSunday;
    int32_t weeks_from = kMonday;
} week_settings;

int32_t days_before_month(int32_t year, int32_t month) {
    // The thirteenth entry lets callers ask for month 13, which yields the length of the year.
    constexpr std::array kCommonYear{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    return kCommonYear[month - 1] + (month > 2 && al_is_leap_year(year));
}

int64_t days_before_year(int32_t year) {
    const int64_t years = std::abs(int64_t{year} - 1);
    return 365 * years + years / 4 - years / 100 + years / 400;
}

int32_t year_of(al_daynum day) {
    // Estimates from the 146097 days of 400 years, then corrects by one year either way. Day 1461,
    // the last of year 4, is estimated as year 5; 1461 days precede that year, so the answer is 4.
    int32_t year = static_cast<int32_t>(int64_t{day} * 400 / 146097) + 1;
    if (days_before_year(year) >= day) return year - 1;
    return days_before_year(year + 1) < day ? year + 1 : year;
}

int32_t days_since_monday(int64_t day) {
    return static_cast<int32_t>((day + 6) % 7);
}

int32_t raw_iso_week(al_daynum day, int32_t year) {
    // Yields 0 for days before the first ISO week. The 13 puts the seven days up to the end of
    // week 1 at 7 to 13, which divide to 1.
    return static_cast<int32_t>(day - days_before_year(year) - al_jan1_weekday(year) + 13) / 7;
}

}  // namespace

bool al_is_leap_year(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t days_in_month(int32_t year, int32_t month) {
    return days_before_month(year, month + 1) - days_before_month(year, month);
}

al_daynum al_date_to_days(int32_t year, int32_t month, int32_t day) {
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return kInvalidDay;
    return static_cast<al_daynum>(days_before_year(year) + days_before_month(year, month) + day);
}

std::optional<CalendarDate> al_days_to_date(al_daynum day) {
    if (day < 1 || day > kLastDay) return std::nullopt;
    const int32_t year = year_of(day);
    const auto day_of_year = static_cast<int32_t>(day - days_before_year(year));
    int32_t month = (day_of_year - 1) / 31 + 1;
    // No month is longer than 31 days, so the estimate is never too high, and at most one too low.
    // Day 60 of a common year gives month 2, but 59 days precede March, so it becomes 3.
    if (days_before_month(year, month + 1) < day_of_year) ++month;
    return CalendarDate{year, month, day_of_year - days_before_month(year, month)};
}

// Gives the day of the year, 4 to 10, on which ISO week 1 ends. The year 2021 began on a Friday,
// so 14 - 4 = 10: the week ended on 10 January.
int32_t al_jan1_weekday(int32_t year) {
    if (year < 1) return -1;
    const int32_t new_year = days_since_monday(days_before_year(year) + 1);
    return (new_year <= kThursday ? 7 : 14) - new_year;
}

// Counts the ISO weeks of a year. A rest of four days or more holds a Thursday and makes one more
// week: 2020 leaves 366 - 5 = 361 days, 51 weeks and 4 days, hence 53.
int32_t al_week_number(int32_t year) {
    const int32_t after_first_week = days_before_month(year, 13) - al_jan1_weekday(year);
    return 1 + after_first_week / 7 + (after_first_week % 7 > 3);
}

void al_set_first_weekday(int32_t days_after_monday) {
    week_settings = {days_after_monday % 7, days_after_monday % 7};
}

std::optional<DateParts> al_date_parts(al_daynum day) {
    if (day < 1 || day > kLastDay) return std::nullopt;
    const int32_t year = year_of(day);
    const int32_t weekday = days_since_monday(day);

    // A week that does not begin on Monday is numbered like the ISO week of its Monday.
    al_daynum anchor = day;
    // With weeks from Sunday, a Sunday moves on to the next day, and other days move back to their
    // Monday.
    if (week_settings.weeks_from != kMonday) anchor += (weekday < week_settings.weeks_from ? 0 : 7) - weekday;

    // `raw_week` counts in the day's own year and stays uncorrected, while `week` and `week_year`
    // are adjusted below.
    DateParts parts{.day_of_week = (weekday - week_settings.day_numbers_from + 7) % 7 + 1,
                    .day_of_year = static_cast<int32_t>(day - days_before_year(year)),
                    .week = raw_iso_week(anchor, year_of(anchor)),
                    .week_year = year_of(anchor),
                    .raw_week = raw_iso_week(anchor, year)};
    if (parts.week == 0) {
        // 1 January 2021 comes out as week 0 and becomes week 53 of 2020.
        parts.week = al_week_number(--parts.week_year);
    } else if (parts.week > al_week_number(parts.week_year)) {
        // 31 December 2024 comes out as week 53 of a year with 52, and becomes week 1 of 2025.
        parts.week = 1;
        ++parts.week_year;
    }
    return parts;
}

al_daynum al_week_to_date(int32_t week, int32_t year, int32_t day_of_week) {
    if (week < 1 || year < 1 || day_of_week < 1 || day_of_week > 7) return kInvalidDay;
    const int32_t weekday = (day_of_week - 1 + week_settings.day_numbers_from) % 7;
    // Days from the week's first day up to Sunday precede the Monday that numbers the week, so
    // they are counted from one ISO week earlier.
    if (week_settings.weeks_from != kMonday && weekday >= week_settings.weeks_from) --week;
    const int64_t day = days_before_year(year) + al_jan1_weekday(year) + weekday - 13 + int64_t{7} * week;
    return static_cast<al_daynum>(std::min<int64_t>(day, kLastDay));
}

std::string al_format_date(al_daynum day, std::string_view pattern) {
    const auto date = al_days_to_date(day);
    const auto [year, month, day_of_month] = date.value_or(CalendarDate{});
    // "YYYY" must stand before "YY", or a four-digit year would be taken for two short ones.
    const std::pair<std::string_view, int32_t> fields[] = {
        {"DD", day_of_month}, {"MM", month}, {"YYYY", year}, {"YY", year % 100}};

    std::string text;
    // The length of `text` is also the position in the pattern, which holds as long as each number
    // fits the width of its field.
    while (text.size() < pattern.size()) {
        const std::string_view rest = pattern.substr(text.size());
        const auto* field = std::ranges::find_if(fields, [&](const auto& f) { return rest.starts_with(f.first); });
        if (field == std::end(fields)) {
            text += rest.front();
            continue;
        }
        const int width = static_cast<int>(field->first.size());
        // A day without a date leaves blanks in its fields and keeps the separators.
        text += date ? formatted("%0*d", width, field->second) : std::string(width, ' ');
    }
    return text;
}

}  // namespace tarv
