#include "env/time/time_zone.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <ranges>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "env/time/zone.h"
#include "env/users/user_record.h"
#include "util/calendar.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxZoneName = 50;

/// Zones stay loaded, since the processes of one runtime may each have their own. Any thread that logs comes here.
class Zones {
public:
    static Zones& instance() {
        static Zones& zones = []() -> Zones& {
            auto& made = *new Zones;
            on_forget_process_state([&made] { made.forget(); });
            return made;
        }();
        return zones;
    }

    /// Another environment has zone files of its own, and its user a zone of their own.
    void forget() {
        const std::lock_guard lock(mutex_);
        chosen_.clear();
        // Moved whole, so that the tm_zone of earlier results still points at a living name.
        retired_.push_back(std::move(loaded_));
        loaded_.clear();
    }

    void choose(std::string_view name) {
        const std::lock_guard lock(mutex_);
        chosen_ = name.substr(0, kMaxZoneName);
    }

    std::string name() {
        const std::lock_guard lock(mutex_);
        return chosen_.empty() ? user_record().timezone : chosen_;
    }

    const tz_state& local() { return find(name()); }
    const tz_state& gmt() { return find("GMT"); }

private:
    const tz_state& find(const std::string& name) {
        const std::lock_guard lock(mutex_);
        const auto [entry, is_new] = loaded_.try_emplace(name);
        if (is_new) {
            std::optional<tz_state> zone = tz_load(name.empty() ? "localtime" : name);
            if (!zone && !name.starts_with(':')) zone = tz_parse(name);
            entry->second = zone ? std::move(*zone) : gmt();
        }
        return entry->second;
    }

    std::recursive_mutex mutex_;
    std::string chosen_;
    std::map<std::string, tz_state> loaded_;
    std::deque<std::map<std::string, tz_state>> retired_;
};

std::string fields_text(const std::tm& fields) {
    const auto name = [](std::string_view names, size_t index) {
        return index < names.size() / 3 ? &names[3 * index] : "???";
    };
    // The fields of a bad time may hold any year.
    return formatted("%.3s %.3s%3d %02d:%02d:%02d %lld\n", name("SunMonTueWedThuFriSat", fields.tm_wday),
                     name("JanFebMarAprMayJunJulAugSepOctNovDec", fields.tm_mon), fields.tm_mday, fields.tm_hour,
                     fields.tm_min, fields.tm_sec, fields.tm_year + 1900LL);
}

/// The fields as seconds on a clock without zone or leap seconds; nothing for a year that no time can be found in.
std::optional<int64_t> wall_clock(const std::tm& fields) {
    const int64_t months = (fields.tm_year + int64_t{1900}) * 12 + fields.tm_mon;
    if (months < 12 || months >= 10000 * 12) return std::nullopt;
    const int64_t day =
        int64_t{al_date_to_days(static_cast<int32_t>(months / 12), months % 12 + 1, 1)} + fields.tm_mday - 1;
    if (day < 1 || day > kLastDay) return std::nullopt;
    return (day - kUnixEpochDay) * kSecondsPerDay + fields.tm_hour * int64_t{3600} + fields.tm_min * int64_t{60} +
           fields.tm_sec;
}

/// The time at which the zone's clocks read `wall` while `type` is in force, if they ever do.
std::optional<int64_t> time_under(const tz_state::TimeType& type, int64_t wall, const tz_state& zone) {
    int64_t time = wall - type.offset;
    if (!zone.leap_seconds.empty()) time += wall - wall_clock(tz_timesub(time, type.offset, zone)).value_or(wall);
    const tz_state::TimeType& actual = zone.type_at(time);
    if (actual.offset != type.offset || actual.daylight != type.daylight) return std::nullopt;
    return time;
}

/// An hour that occurs twice is taken the second time, unless `daylight` settles it.
std::optional<int64_t> tz_time2(int64_t wall, int daylight, const tz_state& zone) {
    std::optional<int64_t> latest;
    for (const tz_state::TimeType& type : zone.types) {
        if (daylight < 0 || type.daylight == (daylight > 0)) latest = std::max(latest, time_under(type, wall, zone));
    }
    return latest;
}

/// A reading in standard time during the summer, or the other way round, is moved by the zone's daylight saving.
std::optional<int64_t> tz_time1(int64_t wall, int daylight, const tz_state& zone) {
    if (const auto time = tz_time2(wall, daylight, zone); time || daylight < 0) return time;
    for (const auto& claimed : zone.types | std::views::reverse) {
        for (const auto& actual : zone.types | std::views::reverse) {
            if (claimed.daylight != (daylight > 0) || actual.daylight == claimed.daylight) continue;
            if (const auto time = tz_time2(wall + actual.offset - claimed.offset, actual.daylight, zone)) return time;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> within_range(std::optional<int64_t> time) {
    return time && *time <= INT32_MAX ? time : std::nullopt;
}

std::optional<int64_t> make_time(std::tm& fields, const tz_state& zone) {
    // The seconds are added last, so that they count through leap seconds and changes of the clock.
    std::tm minute = fields;
    minute.tm_sec = 0;
    const auto wall = wall_clock(minute);
    if (!wall) {
        log_mesg("utc", kLogInfo, "Bad or out-of-range,tmp=%s", fields_text(fields).c_str());
        return std::nullopt;
    }
    const auto time = tz_time1(*wall, fields.tm_isdst, zone);
    if (!time) return std::nullopt;
    const int64_t result = *time + fields.tm_sec;
    fields = tz_localsub(result, zone);
    return within_range(result);
}

}  // namespace

void tz_set_zone_name(std::string_view name) {
    Zones::instance().choose(name);
}

std::string tz_zone_name() {
    return Zones::instance().name();
}

bool tz_is_valid_zone(std::string_view name) {
    return tz_load(name) || tz_parse(name);
}

ZoneFacts tz_set() {
    if (al_standalone_mode1()) {
        ::tzset();
        return {::tzname[0], ::tzname[1], static_cast<int32_t>(::timezone), ::daylight != 0};
    }
    const tz_state& zone = Zones::instance().local();
    ZoneFacts facts{.timezone = -zone.types.front().offset};
    const auto note = [&](const tz_state::TimeType& type) {
        (type.daylight ? facts.daylight_name : facts.standard_name) = type.abbreviation;
        facts.daylight |= type.daylight;
        if (!type.daylight) facts.timezone = -type.offset;
    };
    for (const auto& type : zone.types) note(type);
    for (const auto& transition : zone.transitions) note(zone.types[transition.type]);
    return facts;
}

std::tm tz_localtime(int64_t time) {
    if (!al_standalone_mode1()) return tz_localsub(time, Zones::instance().local());
    std::tm fields{};
    ::localtime_r(&time, &fields);
    return fields;
}

std::tm tz_gmtime(int64_t time) {
    static const tz_state& plain_utc = *new tz_state;
    return tz_localsub(time, al_standalone_mode1() ? plain_utc : Zones::instance().gmt());
}

std::optional<int64_t> tz_mktime(std::tm& fields) {
    if (!al_standalone_mode1()) return make_time(fields, Zones::instance().local());
    const int64_t time = std::mktime(&fields);
    return time == -1 ? std::nullopt : within_range(time);
}

std::optional<int64_t> tz_timegm(std::tm& fields) {
    fields.tm_isdst = 0;
    return al_standalone_mode1() ? within_range(::timegm(&fields)) : make_time(fields, Zones::instance().gmt());
}

std::string tz_asctime(int64_t time) {
    return fields_text(tz_localtime(time));
}

std::string format_time(const std::string& format, const std::tm& fields) {
    std::array<char, 1024> text;
    return {text.data(), std::strftime(text.data(), text.size(), format.c_str(), &fields)};
}

}  // namespace tarv
