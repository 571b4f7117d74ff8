#pragma once

// The filters of lib/evconf.ini, which say where events of a program, user, level and id should go.
// Reading and checking them is traced on standard output.

#include <string>
#include <string_view>
#include <vector>

#include "env/events/event_variables.h"

namespace tarv {

/// Empty when the file has no such value. Names ignore case.
std::string evconf_get_string(std::string_view section, std::string_view key);

/// A number or the beginning of a level's name; anything else gives `fallback`.
EventLevel EvCnfParseLevel(std::string_view text, EventLevel fallback);

struct ev_filter {
    struct Range {
        EventId from, to;
    };

    std::string name;
    EventLevel level = EventLevel::kWarning;
    bool excludes = true;  // the ranges name the events that do not pass
    std::vector<Range> ranges;
    std::vector<std::string_view> destinations;
    std::vector<std::string> records;
};

bool EvCnfInRanges(const ev_filter& filter, EventId id);

class EventFilters {
public:
    void EvCnfLoadDefaults();
    void EvCnfLoadFilters();

    /// Selects the filters for an event, and returns their number.
    size_t EvCnfCheck(EventLevel level, EventId id);
    /// Prints the selection and then the text.
    void EvCnfPrint(std::string_view text) const;

private:
    ev_filter default_{"DEFAULT"};
    std::vector<ev_filter> filters_;
    std::vector<ev_filter> selected_;
};

}  // namespace tarv
