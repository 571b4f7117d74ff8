#include "driver/informix/dumps.h"

#include <cstring>

#include "driver/common/fatal_sql_log.h"
#include "driver/common/value_format.h"
#include "driver/informix/esql/esql.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kShownText = 1024;

template <class T>
T read_value(std::string_view value) {
    T result{};
    std::memcpy(&result, value.data(), std::min(value.size(), sizeof result));
    return result;
}

std::string_view until_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string quoted(std::string_view text) {
    std::string shown = "'" + std::string(text.substr(0, kShownText)) + "'";
    if (text.size() > kShownText) shown += formatted(" > %zu", kShownText);
    return shown;
}

al_daynum day_zero() {
    static const al_daynum day = al_date_to_days(1899, 12, 31);
    return day;
}

bool read_number(std::string_view text, size_t at, size_t digits, int32_t& number) {
    number = 0;
    if (at + digits > text.size()) return false;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

void inf_log_fatal_sql(std::string_view sql) {
    static FatalSqlLog log("INF_DUMP_SQL", "log.inf.sql");
    log.write(sql);
}

std::optional<std::string> inf_date_text(int32_t date) {
    const std::optional<CalendarDate> calendar = al_days_to_date(day_zero() + date);
    if (!calendar) return std::nullopt;
    return formatted("Date %d : YY %d MM %d DD %d", date, calendar->year, calendar->month, calendar->day);
}

std::optional<int64_t> inf_time_seconds(std::string_view text) {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    if (!read_number(text, 0, 4, year) || !read_number(text, 5, 2, month) || !read_number(text, 8, 2, day) ||
        !read_number(text, 11, 2, hour) || !read_number(text, 14, 2, minute) || !read_number(text, 17, 2, second)) {
        return std::nullopt;
    }
    const al_daynum days = al_date_to_days(year, month, day);
    if (days == kInvalidDay || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return int64_t{days - kUnixEpochDay} * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::string inf_dump_value(std::string_view value, ValueType type, int16_t host_type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
            return host_type == esql::kHostInteger ? formatted("<%d>", read_value<int32_t>(value))
                                                   : formatted("<%d>", read_value<int16_t>(value));
        case ValueType::kLong:
            return host_type == esql::kHostDouble ? formatted("<%f>", read_value<double>(value))
                                                  : formatted("<%d>", read_value<int32_t>(value));
        case ValueType::kFloat: return formatted("<%9.9f>", static_cast<double>(read_value<float>(value)));
        case ValueType::kDouble: return formatted("<%f>", read_value<double>(value));
        case ValueType::kString:
        case ValueType::kBlob: return quoted(until_nul(value));
        case ValueType::kTstring: {
            const std::string_view text = until_nul(value);
            std::string shown = "'" + dbs_format_raw(text.substr(0, kShownText)) + "'";
            if (text.size() > kShownText) shown += formatted(" > %zu", kShownText);
            return shown;
        }
        case ValueType::kDate: {
            const int32_t date = read_value<int32_t>(value);
            return inf_date_text(date).value_or(formatted("Error in rjulmdy %d\n", date));
        }
        case ValueType::kRaw: return dbs_format_hex(value);
        case ValueType::kTime: {
            const std::string text(until_nul(value));
            const std::optional<int64_t> seconds = inf_time_seconds(text);
            return seconds ? formatted("Datetime %lld : %s", static_cast<long long>(*seconds), text.c_str())
                           : formatted("UTC Packing error  '%s'\n", text.c_str());
        }
        default: return "????";
    }
}

}  // namespace tarv::driver
