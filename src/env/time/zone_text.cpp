#include <algorithm>

#include "env/time/zone.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int32_t kHour = 3600;

/// When daylight time starts or ends: Jn, n or Mmonth.week.weekday, and a local time.
struct Rule {
    char form = 'n';
    int32_t day = 0, month = 0, week = 0;
    int32_t time = 2 * kHour;

    al_daynum day_in(int32_t year) const {
        const al_daynum new_year = al_date_to_days(year, 1, 1);
        if (form == 'n') return new_year + day;
        if (form == 'J') return new_year + day - 1 + (day >= 60 && al_is_leap_year(year));
        const al_daynum first = al_date_to_days(year, month, 1);
        const int32_t into_month = (day - first % 7 + 7) % 7 + 7 * (week - 1);
        return first + into_month - (into_month >= days_in_month(year, month) ? 7 : 0);
    }

    int64_t time_in(int32_t year, int32_t offset) const {
        return int64_t{day_in(year) - kUnixEpochDay} * kSecondsPerDay + time - offset;
    }
};

/// A fault fails the reader for good.
class ZoneTextReader {
public:
    explicit ZoneTextReader(std::string_view text) : rest_(text) {}

    bool ok() const { return ok_; }
    bool at_end() const { return rest_.empty(); }
    bool at_rules() const { return rest_.starts_with(',') || rest_.starts_with(';'); }

    bool take(char c) {
        if (!rest_.starts_with(c)) return false;
        rest_.remove_prefix(1);
        return true;
    }

    void expect(char c) { ok_ &= take(c); }

    std::string name() {
        const std::string_view name = take_prefix(rest_.find_first_of("+,-0123456789"));
        ok_ &= name.size() >= 3;
        return std::string(name);
    }

    /// Written west of Greenwich, returned east of it.
    int32_t offset() {
        if (take('-')) return time();
        take('+');
        return -time();
    }

    Rule rule() {
        Rule rule;
        if (take('J')) {
            rule = {.form = 'J', .day = number(1, 365)};
        } else if (take('M')) {
            rule = {.form = 'M', .month = number(1, 12)};
            expect('.');
            rule.week = number(1, 5);
            expect('.');
            rule.day = number(0, 6);
        } else {
            rule.day = number(0, 365);
        }
        if (take('/')) rule.time = time();
        return rule;
    }

private:
    std::string_view take_prefix(size_t length) {
        const std::string_view prefix = rest_.substr(0, length);
        rest_.remove_prefix(prefix.size());
        return prefix;
    }

    int32_t number(int32_t least, int32_t most) {
        const int32_t value = parse_integer<int32_t>(take_prefix(rest_.find_first_not_of("0123456789"))).value_or(-1);
        ok_ &= value >= least && value <= most;
        return std::clamp(value, least, most);
    }

    int32_t time() {
        int32_t seconds = number(0, 167) * kHour;
        if (!take(':')) return seconds;
        seconds += number(0, 59) * 60;
        return take(':') ? seconds + number(0, 60) : seconds;
    }

    std::string_view rest_;
    bool ok_ = true;
};

constexpr uint8_t kStandard = 0, kDaylight = 1;

void apply_rules(tz_state& zone, const Rule& start, const Rule& end) {
    // In the south, 1970 begins in the daylight time of the year before.
    for (int32_t year = 1969; year <= 2037; ++year) {
        zone.transitions.push_back({start.time_in(year, zone.types[kStandard].offset), kDaylight});
        zone.transitions.push_back({end.time_in(year, zone.types[kDaylight].offset), kStandard});
    }
    std::ranges::stable_sort(zone.transitions, {}, &tz_state::Transition::time);
}

/// Changes at the same local times as `model` does.
void borrow_rules(tz_state& zone, const tz_state& model) {
    int32_t their_offset = model.type_at(INT64_MIN).offset;
    for (const auto& [time, index] : model.transitions) {
        const tz_state::TimeType& type = model.types[index];
        const int64_t shift = type.transitions_in_utc ? 0 : int64_t{their_offset} - zone.types[kStandard].offset;
        zone.transitions.push_back({time + shift, type.daylight ? kDaylight : kStandard});
        if (!type.daylight) their_offset = type.offset;
    }
}

}  // namespace

std::optional<tz_state> tz_parse(std::string_view text) {
    constexpr size_t kMaxNames = 49;
    ZoneTextReader in(text);
    const std::optional<tz_state> model = tz_load("posixrules");
    tz_state zone;
    if (model) zone.leap_seconds = model->leap_seconds;

    std::string names = zone.types[kStandard].abbreviation = in.name();
    const int32_t standard_offset = zone.types[kStandard].offset = in.offset();
    if (!in.at_end()) {
        const std::string name = in.name();
        names += name;
        zone.types.push_back({in.at_end() || in.at_rules() ? standard_offset + kHour : in.offset(), true, name});
        if (in.take(',') || in.take(';')) {
            const Rule start = in.rule();
            in.expect(',');
            apply_rules(zone, start, in.rule());
        } else if (model) {
            borrow_rules(zone, *model);
        } else {
            return std::nullopt;
        }
    }
    if (!in.ok() || !in.at_end() || names.size() > kMaxNames) return std::nullopt;
    return zone;
}

}  // namespace tarv
