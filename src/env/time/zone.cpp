#include "env/time/zone.h"

#include <algorithm>
#include <array>

#include "env/files/directories.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr uint32_t kMaxTransitions = 370, kMaxTypes = 256, kMaxLeapSeconds = 50, kMaxCharacters = 50;
constexpr size_t kMaxFileSize = 9364, kMaxPath = 1024;

struct Counts {
    uint32_t utc_marks, standard_marks, leap_seconds, transitions, types, characters;

    bool plausible() const {
        return leap_seconds <= kMaxLeapSeconds && transitions <= kMaxTransitions && characters <= kMaxCharacters &&
               types >= 1 && types <= kMaxTypes && (utc_marks == 0 || utc_marks == types) &&
               (standard_marks == 0 || standard_marks == types);
    }
};

uint8_t read_at_most(ByteReader& in, uint32_t most) {
    const auto value = in.read<uint8_t>();
    if (value > most) in.fail();
    return in.ok() ? value : 0;
}

/// Only the first, 32-bit block of the TZif format.
std::optional<tz_state> decode_zone(std::string_view file) {
    constexpr size_t kCountsAt = 20, kTypeSize = 6;
    ByteReader in(file);
    in.skip(kCountsAt);
    const auto count = [&] { return in.read<uint32_t>(); };
    const Counts counts{count(), count(), count(), count(), count(), count()};
    if (!counts.plausible()) return std::nullopt;

    tz_state zone;
    zone.transitions.resize(counts.transitions);
    for (auto& transition : zone.transitions) transition.time = in.read<int32_t>();
    for (auto& transition : zone.transitions) transition.type = read_at_most(in, counts.types - 1);

    ByteReader types(in.bytes(counts.types * kTypeSize));
    const std::string_view characters = in.bytes(counts.characters);
    zone.types.resize(counts.types);
    for (auto& type : zone.types) {
        type.offset = types.read<int32_t>();
        type.daylight = read_at_most(types, 1);
        type.abbreviation = up_to_nul(characters.substr(read_at_most(types, characters.size())));
    }

    zone.leap_seconds.resize(counts.leap_seconds);
    for (auto& leap : zone.leap_seconds) leap = {in.read<int32_t>(), in.read<int32_t>()};
    for (uint32_t i = 0; i < counts.standard_marks; ++i) read_at_most(in, 1);
    for (uint32_t i = 0; i < counts.utc_marks; ++i) zone.types[i].transitions_in_utc = read_at_most(in, 1);
    if (!in.ok() || !types.ok()) return std::nullopt;
    return zone;
}

int64_t floor_divide(int64_t value, int64_t divisor) {
    return value / divisor - (value % divisor < 0);
}

}  // namespace

const tz_state::TimeType& tz_state::type_at(int64_t time) const {
    const auto later = std::ranges::upper_bound(transitions, time, {}, &Transition::time);
    if (later != transitions.begin()) return types[std::prev(later)->type];
    const auto standard = std::ranges::find(types, false, &TimeType::daylight);
    return standard != types.end() ? *standard : types.front();
}

std::optional<tz_state> tz_load(std::string_view name) {
    if (name.starts_with(':')) name.remove_prefix(1);
    const std::string path = (name.starts_with('/') ? "" : get_qrv_dir() + "/lib/zoneinfo/") + std::string(name);
    const StreamPtr file = path.size() <= kMaxPath ? sopen_path(path, "rb") : nullptr;
    if (!file) return std::nullopt;
    std::array<char, kMaxFileSize> contents;
    const int64_t size = sread(contents.data(), contents.size(), *file);
    return decode_zone({contents.data(), static_cast<size_t>(std::max<int64_t>(size, 0))});
}

std::tm tz_timesub(int64_t time, int32_t offset, const tz_state& zone) {
    int32_t correction = 0;
    bool on_leap_second = false;
    for (const auto& leap : zone.leap_seconds) {
        if (leap.time > time) break;
        on_leap_second = leap.time == time && leap.correction > correction;
        correction = leap.correction;
    }

    // The calendar repeats itself every 400 years, weekdays included.
    constexpr int64_t kDaysPerEra = 146097;
    const int64_t seconds = time + offset - correction;
    const int64_t days = floor_divide(seconds, kSecondsPerDay) + kUnixEpochDay;
    const int64_t era = floor_divide(days - 1, kDaysPerEra);
    const auto day = static_cast<al_daynum>(days - era * kDaysPerEra);
    const CalendarDate date = *al_days_to_date(day);
    const auto of_day = static_cast<int>(seconds - (days - kUnixEpochDay) * kSecondsPerDay);
    return {.tm_sec = of_day % 60 + on_leap_second,
            .tm_min = of_day / 60 % 60,
            .tm_hour = of_day / 3600,
            .tm_mday = date.day,
            .tm_mon = date.month - 1,
            .tm_year = static_cast<int>(era * 400 + date.year - 1900),
            .tm_wday = day % 7,
            .tm_yday = day - al_date_to_days(date.year, 1, 1),
            .tm_gmtoff = offset};
}

std::tm tz_localsub(int64_t time, const tz_state& zone) {
    const tz_state::TimeType& type = zone.type_at(time);
    std::tm fields = tz_timesub(time, type.offset, zone);
    fields.tm_isdst = type.daylight;
    fields.tm_zone = type.abbreviation.c_str();
    return fields;
}

}  // namespace tarv
