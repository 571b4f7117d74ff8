/*
 * Links calendar dates to the clock and the time zone: today's date, dates typed as digits, and
 * conversion between local time and UTC. Conversions fill a std::tm, let the zone functions turn
 * it into a time value, and split the result into a day number and seconds of the day.
 */
#include "env/time/dates.h"

#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {
namespace {

// Results with this month must not go to day_and_time, which adds 1 itself.
std::tm with_month_from_one(std::tm fields) {
    ++fields.tm_mon;
    return fields;
}

}  // namespace

DayAndTime day_and_time(const std::tm& fields) {
    return {al_date_to_days(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday),
            fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec};
}

std::tm fields_of(CalendarDate date, int32_t seconds) {
    return {.tm_sec = seconds % 60,
            .tm_min = seconds % 3600 / 60,
            .tm_hour = seconds / 3600,
            .tm_mday = date.day,
            .tm_mon = static_cast<int>(int64_t{date.month} - 1),
            .tm_year = static_cast<int>(int64_t{date.year} - 1900),
            .tm_isdst = -1};
}

std::tm al_getdate() {
    return with_month_from_one(tz_localtime(al_time()));
}

std::tm al_get_utc_tm() {
    return with_month_from_one(tz_gmtime(al_time()));
}

al_daynum al_today() {
    return day_and_time(tz_localtime(al_time())).day;
}

al_daynum al_today_day_of_year() {
    return day_and_time(tz_gmtime(al_time())).day;
}

void al_use_first_weekday_of_user() {
    const char setting = user_record().first_dow;
    const int32_t days_after_sunday = setting >= '1' && setting <= '7' ? setting - '1' : 0;
    // Setting '1' gives 6, '2' gives 7 and '3' gives 1; anything outside '1' to '7' counts as '1'.
    al_set_first_weekday((days_after_sunday + 5) % 7 + 1);
}

al_daynum al_parse_date(std::string_view digits, std::string_view pattern) {
    if (digits.empty() || digits == "0") return kNoDay;
    // With six digits the year has two, counted from 1900: "050399" under DDMMYY is 5 March 1999.
    // Otherwise YY takes up to four digits, as in "05031999".
    const bool short_year = digits.size() == 6;
    const std::tm today = al_getdate();
    bool all_digits = true;
    const auto take = [&](size_t count, int32_t base, int32_t todays) {
        if (digits.empty()) return todays;
        const auto value = parse_integer<uint16_t>(digits.substr(0, count));
        digits.remove_prefix(std::min(count, digits.size()));
        all_digits &= value.has_value();
        return base + value.value_or(0);
    };

    // These values remain for fields that the pattern itself does not name, so MMYYYY gives the
    // first of the month.
    CalendarDate date{1900, 1, 1};
    while (!pattern.empty()) {
        size_t length = 2;
        if (pattern.starts_with("DD")) {
            date.day = take(2, 0, today.tm_mday);
        } else if (pattern.starts_with("MM")) {
            date.month = take(2, 0, today.tm_mon);
        } else if (pattern.starts_with("YY")) {
            date.year = take(short_year ? 2 : 4, short_year ? 1900 : 0, today.tm_year + 1900);
            // Without this the second YY would be read as another year and replace the first.
            if (pattern.starts_with("YYYY")) length = 4;
        } else {
            length = 1;
        }
        pattern.remove_prefix(length);
    }
    return all_digits ? al_date_to_days(date.year, date.month, date.day) : kInvalidDay;
}

std::optional<DayAndTime> al_date_time_to_utc(CalendarDate local_date, int32_t seconds_of_day) {
    std::tm fields = fields_of(local_date, seconds_of_day);
    // The time value carries the date across midnight: 00:30 on 1 January, one hour ahead of UTC,
    // becomes 31 December with 84600 seconds.
    const auto time = tz_mktime(fields);
    return time ? std::optional(day_and_time(tz_gmtime(*time))) : std::nullopt;
}

std::optional<DayAndTime> al_date_time_to_utc_dst(CalendarDate utc_date, int32_t seconds_of_day) {
    std::tm fields = fields_of(utc_date, seconds_of_day);
    const auto time = tz_timegm(fields);
    return time ? std::optional(day_and_time(tz_localtime(*time))) : std::nullopt;
}

std::optional<int64_t> al_date_to_time(int32_t year, int32_t month, int32_t day) {
    // A day past the end of a shorter month rolls over: 31 April becomes 1 May.
    if (year > 2038 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::tm fields = fields_of({year, month, day}, 0);
    return tz_timegm(fields);
}

}  // namespace tarv
