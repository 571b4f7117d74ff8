#include "command_server/values.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "command_server/stream/command_stream.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/wire/value_store.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int64_t kTimeLimit = int64_t{1} << 31;
constexpr int32_t kLastDayNumber = 3652059;  // 31-12-9999

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// Up to `count` numbers read as a scan format of "%d" fields with `separators` between them would read them: a blank
/// separator passes over any blanks, blanks may stand before a number, and missing numbers are 0.
std::vector<int32_t> fields(std::string_view text, std::string_view separators, size_t count) {
    size_t position = 0;
    while (position < text.size() && !is_digit(text[position])) ++position;
    std::vector<int32_t> values(count, 0);
    for (size_t field = 0; field < count; ++field) {
        if (field > 0) {
            const char separator = separators[field - 1];
            if (is_blank(separator)) {
                while (position < text.size() && is_blank(text[position])) ++position;
            } else if (position < text.size() && text[position] == separator) {
                ++position;
            } else {
                break;
            }
        }
        while (position < text.size() && is_blank(text[position])) ++position;
        const size_t start = position;
        if (position < text.size() && (text[position] == '-' || text[position] == '+')) ++position;
        if (position >= text.size() || !is_digit(text[position])) break;
        while (position < text.size() && is_digit(text[position])) ++position;
        values[field] = hollin_leading_integer(text.substr(start, position - start));
    }
    return values;
}

int64_t local_wall_clock(int64_t seconds) {
    std::tm local = tz_localtime(seconds);
    local.tm_isdst = 0;
    const std::optional<int64_t> wall = tz_timegm(local);
    return wall && *wall < kTimeLimit ? *wall : -1;
}

}  // namespace

void hollin_write_type(Output& output, int32_t type) {
    switch (type) {
        case QUARL_INTEGER: output.write_char('i'); break;
        case QUARL_STRING: output.write_char('s'); break;
        case QUARL_REAL: output.write_char('r'); break;
        case QUARL_DATE: output.write_char('d'); break;
        case QUARL_TIMESTAMP: output.write_char('u'); break;
        case QUARL_INTERVAL_DAYS:
            output.write_char('t');
            output.write_char('d');
            break;
        case QUARL_INTERVAL_SECONDS:
            output.write_char('t');
            output.write_char('s');
            break;
        case QUARL_RAW: output.write_char('w'); break;
        default: break;
    }
}

void hollin_write_value(Output& output, const SQLValueStore& value, bool local_time) {
    const int32_t type = value.GetType();
    if (type != QUARL_ARRAY && value.IsNull()) {
        output.write_char('-');
        return;
    }
    switch (type) {
        case QUARL_INTEGER: output.write_integer(value.GetInteger()); break;
        case QUARL_STRING: output.hollin_write_string(value.GetBytes()); break;
        case QUARL_REAL: output.write_real(value.GetReal()); break;
        case QUARL_DATE: {
            const int32_t day = value.GetDate();
            if (day == 0) {
                output.write_char('-');
                break;
            }
            const std::optional<CalendarDate> date =
                day > 0 && day <= kLastDayNumber ? al_days_to_date(day) : std::nullopt;
            if (!date) throw SQLException("42I24", kHollinConversionFailure, formatted("Invalid date number %d", day));
            output.write_char('d');
            output.write_integer(date->year);
            output.write_integer(date->month);
            output.write_integer(date->day);
            break;
        }
        case QUARL_TIMESTAMP: {
            const int64_t seconds = value.GetTimestamp();
            output.write_char('u');
            output.write_long(local_time && seconds != 0 ? local_wall_clock(seconds) : seconds);
            break;
        }
        case QUARL_INTERVAL_DAYS:
            output.write_char('t');
            output.write_char('d');
            output.write_integer(value.GetIntervalDays());
            break;
        case QUARL_INTERVAL_SECONDS:
            output.write_char('t');
            output.write_char('s');
            output.write_long(value.GetIntervalSeconds());
            break;
        case QUARL_ARRAY:
            output.write_char('a');
            for (int32_t i = 0; i < value.GetCount(); ++i) {
                output.write_char(':');
                hollin_write_value(output, value.GetElement(i), local_time);
            }
            output.write_char('.');
            break;
        case QUARL_RAW:
            output.write_char('w');
            output.write_integer(value.GetLength());
            output.write_raw(value.GetBytes());
            break;
        default: break;  // ML strings, BLOBs and undefined values have no item
    }
}

int32_t hollin_leading_integer(std::string_view text) {
    const std::string copy(text);
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t hollin_date_parameter(std::string_view text) {
    const std::vector<int32_t> date = fields(text, "--", 3);
    const al_daynum day = al_date_to_days(date[0], date[1], date[2]);
    if (day < 0 || date[0] < 1)
        throw SQLException("42I24", kHollinConversionFailure, "Invalid date value '" + std::string(text) + "'");
    return day;
}

int64_t hollin_timestamp_parameter(std::string_view text, bool local_time) {
    const std::vector<int32_t> f = fields(text, "-- ::", 6);
    const auto invalid = [&] {
        return SQLException("42I78", kHollinConversionFailure, "Invalid time stamp value '" + std::string(text) + "'");
    };
    if (f[0] <= 1969 || f[0] > 2038 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > days_in_month(f[0], f[1]) ||
        f[3] < 0 || f[3] > 23 || f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] > 59)
        throw invalid();
    std::tm fields_tm{};
    fields_tm.tm_year = f[0] - 1900;
    fields_tm.tm_mon = f[1] - 1;
    fields_tm.tm_mday = f[2];
    fields_tm.tm_hour = f[3];
    fields_tm.tm_min = f[4];
    fields_tm.tm_sec = f[5];
    const std::optional<int64_t> utc = tz_timegm(fields_tm);
    if (!utc || *utc < 0 || *utc >= kTimeLimit) throw invalid();
    if (!local_time) return *utc;
    std::tm wall = tz_gmtime(*utc);
    wall.tm_isdst = -1;
    const std::optional<int64_t> seconds = tz_mktime(wall);
    if (!seconds || *seconds == -1 || *seconds >= kTimeLimit)
        throw SQLException("42I77", kHollinConversionFailure,
                           "Time stamp value '" + std::string(text) + "' cannot be converted from local time to utc");
    return *seconds;
}

std::string hollin_raw_parameter(std::string_view text) {
    std::string bytes((text.size() + 1) / 2, '\0');
    if (!sql_hex_to_bytes(text, bytes.data()))
        throw SQLException("22000", kHollinConversionFailure, "Invalid hexadecimal value '" + std::string(text) + "'");
    return bytes;
}

}  // namespace tarv
