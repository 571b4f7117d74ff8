#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// The rules of one time zone. Times are seconds since 1970, UTC.
struct tz_state {
    struct TimeType {
        int32_t offset;  // seconds east of Greenwich
        bool daylight;
        std::string abbreviation;
        bool transitions_in_utc = false;
    };
    struct Transition {
        int64_t time;
        uint8_t type;
    };
    struct LeapSecond {
        int64_t time;
        int32_t correction;  // the total from then on
    };

    std::vector<TimeType> types{{0, false, "GMT"}};  // never empty
    std::vector<Transition> transitions;
    std::vector<LeapSecond> leap_seconds;

    const TimeType& type_at(int64_t time) const;
};

/// Reads a compiled zone file: an absolute path, or a name under lib/zoneinfo.
std::optional<tz_state> tz_load(std::string_view name);
/// Reads a POSIX zone text such as EST5EDT,M3.2.0,M11.1.0.
std::optional<tz_state> tz_parse(std::string_view text);

/// The fields of a time at a fixed offset from UTC, with the zone's leap seconds.
std::tm tz_timesub(int64_t time, int32_t offset, const tz_state& zone);
std::tm tz_localsub(int64_t time, const tz_state& zone);

}  // namespace tarv
