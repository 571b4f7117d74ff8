#pragma once

// Events: a numbered message with parameters, rendered into one text for the application event log.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/event_log.h"

namespace tarv {

using platform::EventType;

// How all of the product's events stand in the event log.
constexpr std::string_view kEventSource = "Zelto Halden";
constexpr uint32_t kEventMessageId = 1000;
constexpr uint16_t kUnknownEventCategory = 124;

/// Three letters from '@' to 'Z' and four digits, such as ABC0001, as one number.
using EventId = uint32_t;
constexpr EventId kEventsPerCategory = 10000;

std::string evvar_format_event(EventId id);
/// The three letters of a category code (an event id divided by kEventsPerCategory): bits 10-14, 5-9 and 0-4, each
/// counted from '@'. The result holds the code's bits above those, shifted left by 8, with the middle letter in its
/// low byte.
uint32_t evvar_letters_of_code(uint32_t code, std::array<char, 3>& letters);
std::optional<EventId> parse_event_id(std::string_view text);

struct EventData {
    const void* bytes;
    size_t length;
};
struct ev_event;
/// An event used as a parameter of another: its rendered text stands in the parameter's place. Rendering releases it,
/// so that a second reference to it within the same text gives "Event already free".
struct NestedEvent {
    std::shared_ptr<const ev_event> event;
};
using ev_param = std::variant<std::string, const void*, double, int32_t, uint32_t, EventData, NestedEvent>;

struct ev_event {
    EventId id = 0;  // 0 has no message: the parameters are the text
    std::vector<ev_param> params;
};

inline NestedEvent ev_nested_event(ev_event event) {
    return {std::make_shared<const ev_event>(std::move(event))};
}

/// The message, with $1 or $1(format) replaced by parameters, $0 by the id and ${name} by variables, and then the
/// parameters that it did not use.
std::string ev_render(const ev_event& event);

/// Never fails; an event that is reported during the report of another is dropped.
void ev_report(EventType type, const ev_event& event);

/// `format` applied to the value if it is a printf format for just that; else the value's plain form.
std::string ev_param_format(const ev_param& param, const std::string& format = {});

}  // namespace tarv
