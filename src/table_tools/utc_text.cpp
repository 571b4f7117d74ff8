#include "table_tools/utc_text.h"

#include <chrono>

#include "env/log/log.h"
#include "env/time/dates.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kUtcDigits = 14;
constexpr int32_t kFirstYear = 1970;

int32_t digits_at(std::string_view text, size_t offset, size_t count) {
    int32_t value = 0;
    for (const char c : text.substr(offset, count)) value = value * 10 + (c - '0');
    return value;
}

int64_t conversion_error() {
    log_mesg("UTC Conversion", 1, "UTC Conversion Error");
    return -1;
}

}  // namespace

int64_t qdm_utc_from_text(std::string_view text) {
    if (text.size() != kUtcDigits || text.find_first_not_of("0123456789") != std::string_view::npos)
        return conversion_error();
    const int32_t hour = digits_at(text, 0, 2), minute = digits_at(text, 2, 2), second = digits_at(text, 4, 2);
    const int32_t day = digits_at(text, 6, 2), month = digits_at(text, 8, 2), year = digits_at(text, 10, 4);
    if (year < kFirstYear || hour > 23 || minute > 59 || second > 59) return conversion_error();
    const std::optional<int64_t> midnight = al_date_to_time(year, month, day);
    if (!midnight || *midnight < 0) return conversion_error();
    return *midnight + hour * 3600 + minute * 60 + second;
}

std::optional<std::string> qdm_utc_to_text(int64_t seconds) {
    using namespace std::chrono;
    if (seconds < 0) return std::nullopt;
    const sys_seconds time{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return formatted("%.2d%.2d%.2d%.2d%.2d%.4d", static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()));
}

}  // namespace tarv
