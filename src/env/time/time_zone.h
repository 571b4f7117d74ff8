#pragma once

// Local time in the user's zone, not the machine's: TZ is not consulted. Times are seconds since 1970, UTC.
// Stand-alone mode 1 leaves all of this to the C library.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// A zone file's name or a POSIX zone text; anything else means GMT. Empty stands for the user's setting.
void tz_set_zone_name(std::string_view name);
std::string tz_zone_name();
bool tz_is_valid_zone(std::string_view name);

struct ZoneFacts {
    std::string standard_name = "WILDABBR", daylight_name = "WILDABBR";
    int32_t timezone = 0;  // standard time, in seconds west of UTC
    bool daylight = false;
};
/// Loads the current zone if need be, and describes it.
ZoneFacts tz_set();

/// tm_zone lasts as long as the process.
std::tm tz_localtime(int64_t time);
std::tm tz_gmtime(int64_t time);

/// Both normalise `fields`. A negative tm_isdst means unknown. Nothing for a time that the zone skips, and from
/// 2^31 on.
std::optional<int64_t> tz_mktime(std::tm& fields);
std::optional<int64_t> tz_timegm(std::tm& fields);

/// The local time, as in "Thu Jan  1 00:00:00 1970\n".
std::string tz_asctime(int64_t time);

/// strftime into a string.
std::string format_time(const std::string& format, const std::tm& fields);

}  // namespace tarv
