#pragma once

// The application event log, an append-only file: events.log in $TARV_REGISTRY when that is set, else in
// /var/log/tarv for the superuser and in ~/.local/state/tarv for others.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tarv::platform {

enum class EventType : uint16_t { kError = 1, kWarning = 2, kInformation = 4 };

struct LoggedEvent {
    std::string_view source;
    EventType type;
    uint16_t category;
    uint32_t id;
    std::optional<uint32_t> user_id;
    std::string_view text;
};

/// Events of several processes do not mix.
Status append_event(const LoggedEvent& event);
std::string event_log_path();

}  // namespace tarv::platform
