#include "env/formats/date_input.h"

#include <algorithm>
#include <cstdlib>

#include "env/formats/formats.h"
#include "env/time/dates.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// A day, a month or week, and a year: their values, or their numbers of digits.
struct Fields {
    int32_t day, period, year;

    int32_t& operator[](char letter) { return letter == 'D' ? day : letter == 'Y' ? year : period; }
};

std::optional<std::string> usable_order(std::string_view format) {
    auto order = date_input_order(format);
    return order && order->size() == 3 ? order : std::nullopt;
}

bool by_weeks(const std::string& order) {
    return order.find('W') != order.npos;
}

std::optional<Fields> fields_of(al_daynum day, bool weeks) {
    const auto date = al_days_to_date(day);
    if (!date) return std::nullopt;
    const DateParts parts = *al_date_parts(day);
    return weeks ? Fields{parts.day_of_week, parts.week, parts.week_year} : Fields{date->day, date->month, date->year};
}

std::optional<Fields> digit_counts(int32_t length, bool weeks) {
    if (weeks && length <= 7) return Fields{length % 2, length >= 2 ? 2 : 0, std::max(length - 2, 0) / 2 * 2};
    if (!weeks && length <= 8 && length % 2 == 0) return Fields{2, length >= 4 ? 2 : 0, std::max(length - 4, 0)};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> date_format_pattern(std::string_view format) {
    const size_t letter = format.find('D');
    if (!format.starts_with('%') || letter == format.npos) return std::nullopt;
    std::string_view rest = format.substr(letter + 1);
    const std::string code(take_field(rest, ',').substr(0, 3));
    return code + (rest.empty() ? user_record().language : rest.front());
}

std::optional<std::string> date_input_order(std::string_view format) {
    if (!format.starts_with('%')) return std::string(format);
    const auto pattern = date_format_pattern(format);
    return pattern ? get_format_entry(UDF_DATE, 0, *pattern) : std::nullopt;
}

al_daynum date_parse_with_format(std::string_view input, std::string_view format) {
    input = trim_left(input, " ");
    if (input.starts_with('+') || input.starts_with('-')) {
        return al_today() +
               std::clamp<int64_t>(std::strtoll(std::string(input).c_str(), nullptr, 10), -kLastDay, kLastDay);
    }
    const auto order = usable_order(format);
    if (input.empty() || input == "0" || !order) return kNoDay;

    const bool weeks = by_weeks(*order);
    auto counts = digit_counts(static_cast<int32_t>(input.size()), weeks);
    if (!counts || !std::ranges::all_of(input, is_digit)) return kInvalidDay;

    Fields fields = *fields_of(al_today(), weeks);
    for (const char letter : *order) {
        const std::string_view digits = input.substr(0, (*counts)[letter]);
        input.remove_prefix(digits.size());
        fields[letter] = parse_integer<int32_t>(digits).value_or(fields[letter]);
    }
    if (counts->year == 2) fields.year += fields.year < 50 ? 2000 : 1900;
    return weeks ? al_week_to_date(fields.period, fields.year, fields.day)
                 : al_date_to_days(fields.year, fields.period, fields.day);
}

std::optional<std::string> date_format_with_spec(al_daynum day, std::string_view format, int32_t width) {
    const auto order = usable_order(format);
    if (!order) return std::nullopt;
    const bool weeks = by_weeks(*order);
    auto fields = fields_of(day, weeks);
    if (!fields) return "";

    Fields counts{weeks ? 1 : 2, 2, width > (weeks ? 6 : 7) ? 4 : 2};
    if (counts.year == 2) fields->year %= 100;
    std::string text;
    for (const char letter : *order) text += formatted("%0*d", counts[letter], (*fields)[letter]);
    return text;
}

}  // namespace tarv
