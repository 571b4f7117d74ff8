#include "builtins/formatting/date_patterns.h"

#include <algorithm>
#include <variant>

#include "builtins/formatting/date_names.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv::builtins {
namespace {

constexpr size_t kCodeLength = 3;

/// What a letter of a pattern stands for: nothing, a number, a name, or a character that is never padded.
using PatternValue = std::variant<std::monostate, int32_t, std::string_view, char>;

std::string_view take_parenthesised(std::string_view& format) {
    size_t end = 1;
    for (int depth = 1; end < format.size(); ++end) {
        depth += (format[end] == '(') - (format[end] == ')');
        if (depth == 0) break;
    }
    const std::string_view inside = format.substr(1, end - 1);
    format.remove_prefix(std::min(end + 1, format.size()));
    return inside;
}

/// A date and the time behind it share one language, which is written after the time's code.
char language_of_later_time(std::string_view format) {
    size_t start = format.find("%U");
    if (start == format.npos) start = format.find("%u");
    if (start == format.npos) return ' ';
    const std::string_view behind = format.substr(std::min(start + 2 + kCodeLength, format.size()));
    return behind.size() >= 2 && behind[0] == ',' ? behind[1] : ' ';
}

char take_language(std::string_view& format) {
    char language = ' ';
    if (take(format, ',')) {
        format.remove_prefix(format.copy(&language, 1));
    } else {
        language = language_of_later_time(format);
    }
    return language == ' ' ? user_record().language : language;
}

template <class ValueOf>
void expand(FormattedText& out, std::string_view pattern, ValueOf value_of) {
    for (size_t percent; (percent = find_conversion(pattern)) != pattern.npos;) {
        out += pattern.substr(0, percent);
        pattern.remove_prefix(percent + 1);

        std::string_view rest = pattern;
        FieldStyle style = take_flags(rest);
        style.width = field_size(take_number(rest));
        if (take(rest, '.')) style.precision = field_size(take_number(rest));
        if (rest.empty()) return out.push_back('%');

        const PatternValue value = rest.front() == '%' ? PatternValue('%') : value_of(rest.front());
        if (const auto* number = std::get_if<int32_t>(&value)) {
            sprintf_integer(out, *number, style);
        } else if (const auto* name = std::get_if<std::string_view>(&value)) {
            append_text(out, *name, style);
        } else if (const auto* character = std::get_if<char>(&value)) {
            out += *character;
        } else {
            out += '%';
            continue;
        }
        pattern = rest.substr(1);
    }
    out += pattern;
}

}  // namespace

std::optional<DatePattern> sprintf_date(std::string_view& format, FormatSection section) {
    if (format.starts_with('(')) return DatePattern{std::string(take_parenthesised(format)), user_record().language};

    const std::string code(format.substr(0, kCodeLength));
    format.remove_prefix(code.size());
    const char language = take_language(format);
    std::optional<std::string> pattern = get_format_entry(section, 1, code + language);
    if (!pattern) return std::nullopt;
    return DatePattern{std::move(*pattern), language};
}

void sprintf_format_date(FormattedText& out, al_daynum day, const DatePattern& pattern) {
    if (day < 1) return;
    day = std::min(day, kLastDay);
    const CalendarDate date = *al_days_to_date(day);
    const DateParts parts = *al_date_parts(day);
    const int32_t year = pattern.text.find('W') != std::string::npos ? parts.week_year : date.year;
    const size_t days_after_sunday = day % 7;
    const auto names = [&]() -> const DateNames& { return sprintf_load_date_names(pattern.language); };

    expand(out, pattern.text, [&](char letter) -> PatternValue {
        switch (letter) {
            case 'd': return date.day;
            case 'm': return date.month;
            case 'y': return year % 100;
            case 'Y': return year;
            case 'j': return parts.day_of_year;
            case 'e': return parts.day_of_week;
            case 'w': return parts.raw_week;
            case 'W': return parts.week;
            case 'a': return names().day_abbreviations[days_after_sunday];
            case 'A': return names().days[days_after_sunday];
            case 'h': return names().month_abbreviations[date.month - 1];
            case 'H': return names().months[date.month - 1];
            default: return {};
        }
    });
}

void sprintf_numeric(FormattedText& out, int64_t utc, std::string_view pattern) {
    constexpr int32_t kNoon = 12;
    const std::tm time = tz_localtime(utc);
    const UserRecord& user = user_record();

    expand(out, pattern, [&](char letter) -> PatternValue {
        switch (letter) {
            case 'H': return time.tm_hour;
            case 'h': return (time.tm_hour + kNoon - 1) % kNoon + 1;
            case 'm': return time.tm_min;
            case 's': return time.tm_sec;
            case 'a': return time.tm_hour < kNoon ? user.timeam : user.timepm;
            case 'x': return user.timesep;
            default: return {};
        }
    });
}

}  // namespace tarv::builtins
