#pragma once

// The variables that an event's message may use as ${name} or ${name:format}.

#include <functional>
#include <string>
#include <string_view>

#include "env/events/events.h"

namespace tarv {

enum class EventLevel { kDebug, kInfo, kWarning, kError, kFatal };
const char* event_level_name(EventLevel level);

/// The circumstances of the event that is being reported.
struct EventContext {
    std::string source;
    int32_t line = 0;
    EventLevel level = EventLevel::kDebug;
    EventId event = 0;
    std::string keyword;
    int32_t keyword_number = -1;  // ${keyword} shows the keyword only while this is -1
};
/// Also notes the time and errno.
void evvar_set_context(EventContext context);

/// What the higher layers know: the values of ${session} and ${tss}, and the file of ${stacktrace}.
void evvar_set_session_callback(std::function<std::string()> session);
void evvar_set_character_set(std::string_view name);
void evvar_set_stacktrace_path(std::string_view path);

/// A name that is no variable of ours is looked up in the environment.
std::string expand_scoped_variable(std::string_view reference);

/// By the format's conversion: the level's letter, number or name.
std::string evvar_format_level(const std::string& format, EventLevel level);

}  // namespace tarv
