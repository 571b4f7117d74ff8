/*
 * Turns the text of number, date and timestamp tokens into query values. Dates and timestamps
 * given as one string are first split into numbers, and every date then passes through day_number,
 * which decides whether it exists. Errors are reported through qp_error and a value is still
 * returned, so callers need no failure path. Numbers too big for 32 bits become the largest one
 * without a message, and the range checks that follow are what refuse them in a date.
 */
#include "db/classic/parser/literals.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "db/query/diagnostics.h"
#include "env/time/dates.h"
#include "env/time/time_zone.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

constexpr int32_t kLastYear = 9999;

// The year is limited to 1 to 9999 before the conversion; month and day are left to
// al_date_to_days.
al_daynum day_number(int32_t year, int32_t month, int32_t day) {
    return year >= 1 && year <= kLastYear ? al_date_to_days(year, month, day) : kInvalidDay;
}

al_daynum day_number(const std::string& year, const std::string& month, const std::string& day) {
    return day_number(count_literal(year), count_literal(month), count_literal(day));
}

/// The numbers of a text that is digits with the given separators between them.
std::optional<std::vector<int32_t>> numbers_between(std::string_view text, std::string_view separators) {
    std::vector<int32_t> numbers;
    // Each round takes one piece, and the last runs to the end of the text. "2008-2-29" with "--"
    // gives 2008, 2, 29. Success means exactly one number more than there are separators, which
    // lets callers index the result unchecked.
    for (size_t i = 0; i <= separators.size(); ++i) {
        const size_t end = i < separators.size() ? text.find(separators[i]) : text.size();
        // A missing separator makes end npos, which is greater than the size; an end of 0 is an
        // empty piece, as in "2008--29".
        if (end == 0 || end > text.size() || !std::ranges::all_of(text.substr(0, end), is_digit)) return std::nullopt;
        numbers.push_back(count_literal(std::string(text.substr(0, end))));
        // The last piece has no separator after it, so the step is cut to what is left of the
        // text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return numbers;
}

// Needs six numbers, from year to second. The tm fields count years from 1900 and months from 0,
// so 2008-2-29 becomes 108, 1, 29.
std::optional<int64_t> seconds_of(const std::vector<int32_t>& numbers) {
    std::tm fields{};
    fields.tm_year = numbers[0] - 1900;
    fields.tm_mon = numbers[1] - 1;
    fields.tm_mday = numbers[2];
    fields.tm_hour = numbers[3];
    fields.tm_min = numbers[4];
    fields.tm_sec = numbers[5];
    fields.tm_isdst = -1;
    // The fields are checked first because a conversion in the manner of mktime carries 24:00:00
    // over into the next day instead of refusing it. No lower limits are needed for the time, as
    // digits alone cannot give a negative number.
    const bool valid = day_number(numbers[0], numbers[1], numbers[2]) != kInvalidDay && fields.tm_hour <= 23 &&
                       fields.tm_min <= 59 && fields.tm_sec <= 59;
    return valid ? tz_mktime(fields) : std::nullopt;
}

}  // namespace

int32_t count_literal(const std::string& digits) {
    return parse_integer<int32_t>(digits).value_or(std::numeric_limits<int32_t>::max());
}

qp_value integer_literal(const std::string& digits, bool negative) {
    // The sign is parsed with the digits because the negative range reaches one further:
    // -2147483648 stays an integer, while 2147483648 becomes a real.
    const auto number = parse_integer<int32_t>(negative ? "-" + digits : digits);
    return number ? qp_value::of(*number) : real_literal(digits, negative);
}

qp_value real_literal(const std::string& text, bool negative) {
    double number = 0;
    // When the number is out of range, from_chars leaves the variable alone, so the value returned
    // after the error is 0.
    if (std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc()) {
        qp_error("Number '%s' is out of range", text.c_str());
    }
    return qp_value::of(qp_double{negative ? -number : number, kAllDecimals, kAllDecimals});
}

qp_value today_literal() {
    return qp_value::of(al_today());
}

qp_value date_to_num_literal(const std::string& year, const std::string& month, const std::string& day) {
    const al_daynum date = day_number(year, month, day);
    if (date == kInvalidDay) qp_error("Illegal date format (%s, %s, %s)", year.c_str(), month.c_str(), day.c_str());
    return qp_value::of(date);
}

qp_value date_constructor_literal(const std::string& year, const std::string& month, const std::string& day) {
    const al_daynum date = day_number(year, month, day);
    if (date == kInvalidDay)
        qp_error("Illegal date format (Y:%s, M:%s, D:%s)", year.c_str(), month.c_str(), day.c_str());
    return qp_value::of(date);
}

qp_value date_literal(const std::string& text) {
    const auto numbers = numbers_between(text, "--");
    if (!numbers) {
        qp_error("Invalid date string '%s'", text.c_str());
        return qp_value::of(kInvalidDay);
    }
    const al_daynum date = day_number((*numbers)[0], (*numbers)[1], (*numbers)[2]);
    if (date == kInvalidDay) qp_error("Date string '%s' does not represent a valid date", text.c_str());
    return qp_value::of(date);
}

qp_value timestamp_literal(const std::string& text) {
    const auto numbers = numbers_between(text, "-- ::");
    if (!numbers) {
        qp_error("Invalid timestamp string '%s'", text.c_str());
        return qp_value::of(-1);
    }
    // -1 marks failure, so a time that converts to exactly -1 is refused as well. The value must
    // also fit 32 bits, which ends in January 2038.
    const int64_t seconds = seconds_of(*numbers).value_or(-1);
    if (seconds != -1 && std::in_range<int32_t>(seconds)) return qp_value::of(static_cast<int32_t>(seconds));
    qp_error("Timestamp string '%s' does not represent a valid timestamp", text.c_str());
    return qp_value::of(-1);
}

}  // namespace tarv::classic
