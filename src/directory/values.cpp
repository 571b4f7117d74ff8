#include "directory/values.h"

#include <charconv>
#include <cstdio>

#include "util/calendar.h"

namespace tarv::directory {
namespace {

constexpr int kMinutesPerDay = 24 * 60;

std::optional<int> digits(std::string_view text, size_t from, size_t count) {
    if (from + count > text.size()) return std::nullopt;
    int number = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

/// 0 for Sunday, as the calendar record counts.
uint16_t day_of_week(int year, int month, int day) {
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return static_cast<uint16_t>((year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7);
}

}  // namespace

std::optional<DirTime> parse_directory_time(std::string_view text, bool utc_time) {
    size_t year_digits = utc_time ? 2 : 4;
    auto year = digits(text, 0, year_digits);
    size_t at = year_digits;
    auto month = digits(text, at, 2), day = digits(text, at + 2, 2), hour = digits(text, at + 4, 2);
    at += 6;
    // A generalized time may leave out its minutes and seconds; a UTC time only its seconds.
    auto minute = digits(text, at, 2);
    if (!year || !month || !day || !hour || (!minute && utc_time)) return std::nullopt;
    std::optional<int> second;
    if (minute) {
        at += 2;
        second = digits(text, at, 2);
        if (second) at += 2;
    }
    int milliseconds = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        int scale = 100;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            milliseconds += (text[at] - '0') * scale;
    }
    int full_year = year_digits == 4 ? *year : (*year < 50 ? 2000 + *year : 1900 + *year);
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(full_year, *month) || *hour > 23 ||
        minute.value_or(0) > 59 || second.value_or(0) > 60)
        return std::nullopt;
    // A local time with its difference to UTC, "+hhmm" or "-hhmm", is turned into UTC.
    int offset = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        auto offset_hours = digits(text, at + 1, 2);
        auto offset_minutes = digits(text, at + 3, 2);
        if (!offset_hours || *offset_hours > 23 || offset_minutes.value_or(0) > 59) return std::nullopt;
        offset = (*offset_hours * 60 + offset_minutes.value_or(0)) * (text[at] == '-' ? -1 : 1);
    }
    int day_number = al_date_to_days(full_year, *month, *day);
    int minutes = *hour * 60 + minute.value_or(0) - offset;
    day_number += minutes < 0 ? -1 : minutes >= kMinutesPerDay ? 1 : 0;
    minutes = (minutes + kMinutesPerDay) % kMinutesPerDay;
    auto date = al_days_to_date(day_number);
    if (!date) return std::nullopt;
    return DirTime{static_cast<uint16_t>(date->year),
                   static_cast<uint16_t>(date->month),
                   day_of_week(date->year, date->month, date->day),
                   static_cast<uint16_t>(date->day),
                   static_cast<uint16_t>(minutes / 60),
                   static_cast<uint16_t>(minutes % 60),
                   static_cast<uint16_t>(second.value_or(0)),
                   static_cast<uint16_t>(milliseconds)};
}

std::string format_directory_time(const DirTime& time, bool utc_time) {
    char text[64];
    if (utc_time)
        std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02uZ", time.year % 100u, time.month, time.day, time.hour,
                      time.minute, time.second);
    else if (time.milliseconds)
        std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u.%03uZ", time.year, time.month, time.day, time.hour,
                      time.minute, time.second, time.milliseconds);
    else
        std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02uZ", time.year, time.month, time.day, time.hour,
                      time.minute, time.second);
    return text;
}

std::optional<Value> value_from_directory(int32_t type, std::string_view text, bool utc_time) {
    if (dir_is_text_type(type)) return Value(std::string(text));
    if (type == kDirTypeBoolean) return Value(int32_t{text == "TRUE" ? 1 : 0});
    if (type == kDirTypeInteger) {
        int64_t number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return Value(static_cast<int32_t>(static_cast<uint32_t>(number)));
    }
    if (type == kDirTypeUtcTime) {
        auto time = parse_directory_time(text, utc_time);
        return time ? std::optional<Value>(*time) : std::nullopt;
    }
    if (dir_is_binary_type(type)) return Value(std::vector<uint8_t>(text.begin(), text.end()));
    return std::nullopt;
}

std::string value_to_directory(int32_t type, const Value& value, bool utc_time) {
    if (type == kDirTypeBoolean && value.index() == 1) return std::get<int32_t>(value) ? "TRUE" : "FALSE";
    switch (value.index()) {
        case 0: return std::get<std::string>(value);
        case 2: return format_directory_time(std::get<DirTime>(value), utc_time);
        case 3: {
            const auto& bytes = std::get<std::vector<uint8_t>>(value);
            return std::string(bytes.begin(), bytes.end());
        }
        default: return std::to_string(std::get<int32_t>(value));
    }
}

}  // namespace tarv::directory
