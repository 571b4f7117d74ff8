#include "env/events/event_filters.h"

#include <algorithm>
#include <cstdio>

#include "env/files/directories.h"
#include "env/settings/profile.h"
#include "env/system/startup.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kDestinations[] = {"default", "defscreen", "deflog",  "screen",
                                              "log",     "file",      "command", "null"};

std::vector<std::string> items_of(std::string_view list) {
    constexpr std::string_view kSeparators = "\t ,;.";
    if (list.starts_with('!')) list.remove_prefix(1);
    std::vector<std::string> items;
    while (!(list = trim_left(list, kSeparators)).empty()) {
        list.remove_prefix(items.emplace_back(list.substr(0, list.find_first_of(kSeparators))).size());
    }
    return items;
}

bool is_exclusion(std::string_view list) {
    return list.empty() || list.starts_with('!');
}

bool applies(const std::string& filter, const char* key, const std::string& name) {
    const std::string list = evconf_get_string(filter, key);
    const bool listed =
        std::ranges::any_of(items_of(list), [&](const std::string& item) { return equal_ignoring_case(item, name); });
    if (listed == is_exclusion(list)) std::printf("[%s] is not applicable for '%s'\n", filter.c_str(), name.c_str());
    return listed != is_exclusion(list);
}

bool discards(const ev_filter& filter) {
    return filter.destinations.size() == 1 && filter.destinations.front() == "null";
}

void add_category(ev_filter& filter, const std::string& item) {
    if (const auto first = parse_event_id(item + "0000")) {
        std::printf("%sclude category '%s'\n", filter.excludes ? "ex" : "in", item.c_str());
        filter.ranges.push_back({*first, *first + kEventsPerCategory - 1});
    } else {
        std::printf("[%s]: Invalid category '%s' skipped.\n", filter.name.c_str(), item.c_str());
    }
}

void add_events(ev_filter& filter, const std::string& item) {
    std::printf("%sclude event(s) '%s'\n", filter.excludes ? "ex" : "in", item.c_str());
    const std::string first = item.substr(0, item.find('-')), last = item.substr(item.find('-') + 1);
    const auto from = parse_event_id(first), to = parse_event_id(last);
    const char* name = filter.name.c_str();
    if (!from) {
        std::printf("[%s]: Invalid event id '%s' skipped.\n", name, first.c_str());
    } else if (!to) {
        std::printf("Invalid (to-)event id '%s' skipped.\n", last.c_str());
    } else if (*from / kEventsPerCategory != *to / kEventsPerCategory) {
        std::printf("[%s]: 2nd category is %-3.3s, must also be %-3.3s\n", name, last.c_str(), first.c_str());
    } else if (*to < *from) {
        std::printf("[%s]: 2nd number (%d) must be higher than 1th (%d)\n", name, *to % kEventsPerCategory,
                    *from % kEventsPerCategory);
    } else {
        filter.ranges.push_back({*from, *to});
    }
}

void add_destination(ev_filter& filter, const std::string& item) {
    const auto* known = std::ranges::find(kDestinations, to_lower(item));
    if (known == std::end(kDestinations)) {
        std::printf("[%s]: Invalid destination '%s' (skipped)\n", filter.name.c_str(), item.c_str());
    } else if (std::ranges::count(filter.destinations, *known) != 0) {
        std::printf("[%s]: Duplicate destination '%s' (skipped)\n", filter.name.c_str(), item.c_str());
    } else if (*known == "null" && !filter.destinations.empty()) {
        std::printf("[%s]: Destination 'null' ignored\n", filter.name.c_str());
    } else {
        filter.destinations.push_back(*known);
    }
}

std::vector<std::string> record_lines(std::string_view section) {
    std::vector<std::string> lines;
    for (int number = 1; number <= 9; ++number) {
        const std::string line = evconf_get_string(section, formatted("record%1d", number));
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

ev_filter read_filter(const std::string& name, EventLevel default_level) {
    const std::string level = evconf_get_string(name, "level"), events = evconf_get_string(name, "event");
    ev_filter filter{.name = name, .level = EvCnfParseLevel(level, default_level), .excludes = is_exclusion(events)};
    std::printf("Found level %s:\nlevel %s translated to %s\n", level.c_str(), level.c_str(),
                event_level_name(filter.level));
    for (const std::string& item : items_of(events)) (item.size() == 3 ? add_category : add_events)(filter, item);
    for (const std::string& item : items_of(evconf_get_string(name, "dest"))) add_destination(filter, item);
    if (filter.destinations.empty()) filter.destinations = {"default"};
    if (!discards(filter)) filter.records = record_lines(name);
    return filter;
}

}  // namespace

std::string evconf_get_string(std::string_view section, std::string_view key) {
    return read_profile_string(get_qrv_dir() + "/lib/evconf.ini", section, key, std::string::npos);
}

EventLevel EvCnfParseLevel(std::string_view text, EventLevel fallback) {
    constexpr int kHighest = static_cast<int>(EventLevel::kFatal);
    if (text.empty()) return fallback;
    if (is_digit(text.front())) {
        // The leading digits, as atoi reads them: "2x" is level 2.
        const std::string_view digits = text.substr(0, text.find_first_not_of("0123456789"));
        return static_cast<EventLevel>(std::min(parse_integer<int>(digits).value_or(kHighest), kHighest));
    }
    for (int number = 0; number <= kHighest; ++number) {
        const std::string_view name = event_level_name(static_cast<EventLevel>(number));
        if (starts_with_ignoring_case(text, name.substr(0, text.size()))) return static_cast<EventLevel>(number);
    }
    return fallback;
}

bool EvCnfInRanges(const ev_filter& filter, EventId id) {
    return std::ranges::any_of(filter.ranges, [&](auto range) { return id >= range.from && id <= range.to; }) !=
           filter.excludes;
}

void EventFilters::EvCnfLoadDefaults() {
    default_.level =
        std::min(EvCnfParseLevel(evconf_get_string("defaults", "level"), default_.level), EventLevel::kWarning);
    default_.destinations = {"default"};
    default_.records = record_lines("defaults");
}

void EventFilters::EvCnfLoadFilters() {
    const std::string program(trim_right(al_get_program_name(), "0123456789."));
    for (int number = 1; number <= 99; ++number) {
        const std::string name = evconf_get_string("OUTPUT", formatted("filter%02d", number));
        const auto has_name = [&](const ev_filter& filter) { return equal_ignoring_case(filter.name, name); };
        if (name.empty()) continue;
        if (has_name(default_) || std::ranges::any_of(filters_, has_name)) {
            std::printf("[OUTPUT]-section contains duplicate filter '%s'\n", name.c_str());
        } else if (applies(name, "prog", program) && applies(name, "user", user_record().name)) {
            std::printf("%s: Now scanning filter [%s]:\n", program.c_str(), name.c_str());
            filters_.push_back(read_filter(name, default_.level));
        }
    }
}

size_t EventFilters::EvCnfCheck(EventLevel level, EventId id) {
    std::printf("Current event %s, level %s:\n", evvar_format_event(id).c_str(), event_level_name(level));
    selected_.clear();
    const auto select = [&](const ev_filter& filter) {
        std::printf("EvCnfCheck: [%s] included\n", filter.name.c_str());
        selected_.push_back(filter);
    };
    for (const ev_filter& filter : filters_) {
        if (filter.level > level || !EvCnfInRanges(filter, id)) continue;
        if (discards(filter)) {
            std::printf("EvCnfCheck: [%s] to NULL!!!\n", filter.name.c_str());
            selected_.clear();
            return 0;
        }
        select(filter);
    }
    if (selected_.empty() && default_.level <= level) select(default_);
    std::printf("EvCnfCheck: found %zu filter(s)\n", selected_.size());
    return selected_.size();
}

void EventFilters::EvCnfPrint(std::string_view text) const {
    if (text.ends_with('\n')) text.remove_suffix(1);
    for (const ev_filter& filter : selected_) {
        std::printf("EvCnfCheck: Send message to filter [%s]:\n", filter.name.c_str());
        for (const std::string_view destination : filter.destinations)
            std::printf("destination <%s>:\n", destination.data());
    }
    std::printf("%s\n", std::string(text).c_str());
}

}  // namespace tarv
