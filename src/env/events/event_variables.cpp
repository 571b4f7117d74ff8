#include "env/events/event_variables.h"

#include <algorithm>

#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/texts/error_texts.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxValue = 256;

struct Circumstances {
    EventContext context;
    int error = 0;
    std::tm time{};
    std::function<std::string()> session;
    std::string character_set, stacktrace_path;
} now;

constexpr const char* kUnknown = "<Unknown>";

std::string or_unknown(const std::string& text) {
    return text.empty() ? kUnknown : text;
}

std::string error_with_text(const char* label, int32_t number, const std::string& text) {
    return formatted("%s %d", label, number) + (number != 0 ? " (" + text + ")" : "");
}

using Format = const std::string&;

struct Variable {
    std::string_view name;
    ev_param (*value)(Format format);
};

template <VersionField field>
ev_param version(Format) {
    return std::string(version_field(field));
}

ev_param nothing(Format) {
    return std::string();
}

ev_param zero(Format) {
    return 0;
}

ev_param saved_error(Format) {
    return now.error;
}

constexpr Variable kVariables[] = {
    {"win", nothing},
    {"winnt", nothing},
    {"prog", [](Format) -> ev_param { return al_get_program_name(); }},
    {"karnet", version<kVersionRelease>},
    {"portno", version<kVersionPortNumber>},
    {"portdate", version<kVersionBuildDate>},
    {"machineid", version<kVersionMachineId>},
    {"osrel", version<kVersionOsRelease>},
    {"dbmsrel", version<kVersionDatabase>},
    {"session", [](Format) -> ev_param { return now.session ? now.session() : ""; }},
    {"keyword",
     [](Format) -> ev_param { return now.context.keyword_number == -1 ? or_unknown(now.context.keyword) : kUnknown; }},
    {"source", [](Format) -> ev_param { return or_unknown(now.context.source); }},
    {"line", [](Format) -> ev_param { return now.context.line; }},
    {"level", [](Format format) -> ev_param { return evvar_format_level(format, now.context.level); }},
    {"event", [](Format) -> ev_param { return evvar_format_event(now.context.event); }},
    {"category", [](Format) -> ev_param { return evvar_format_event(now.context.event).substr(0, 3); }},
    {"evnum", [](Format) -> ev_param { return evvar_format_event(now.context.event).substr(3); }},
    {"date", [](Format format) -> ev_param { return format_time(format.empty() ? "%y-%m-%d" : format, now.time); }},
    {"time", [](Format format) -> ev_param { return format_time(format.empty() ? "%H:%M:%S" : format, now.time); }},
    {"pid", [](Format) -> ev_param { return platform::process_id(); }},
    {"user", [](Format) -> ev_param { return user_record().name; }},
    {"utype", [](Format) -> ev_param { return std::string(1, user_record().usertype); }},
    {"lang", [](Format) -> ev_param { return std::string(1, user_record().language); }},
    {"tty", [](Format) -> ev_param { return user_record().terminal; }},
    {"locale", [](Format) -> ev_param { return now.character_set + '/' + user_record().locale; }},
    {"tss", [](Format) -> ev_param { return now.character_set; }},
    {"nls", [](Format) -> ev_param { return user_record().locale; }},
    {"uid", zero},
    {"euid", zero},
    {"gid", zero},
    {"egid", zero},
    {"errno", saved_error},
    {"errnostr", [](Format) -> ev_param { return error_with_text("Errno", now.error, al_errno_text(now.error)); }},
    {"qdmerror", [](Format) -> ev_param { return qdm_errno; }},
    {"qdmerrstr",
     [](Format) -> ev_param { return error_with_text("qdm_errno", qdm_errno, qdm_errno_text(qdm_errno)); }},
    {"winerror", saved_error},
    {"wsaerror", saved_error},
    {"msg", nothing},
    {"data", nothing},
    {"stacktrace",
     [](Format) -> ev_param { return platform::read_file(now.stacktrace_path).value_or("").substr(0, kMaxValue); }},
    {"cwd", [](Format) -> ev_param { return platform::current_directory().value_or("").substr(0, kMaxValue); }},
};

constexpr std::string_view kConfigurationVariables[] = {"filter", "file", "oldfile"};

}  // namespace

const char* event_level_name(EventLevel level) {
    constexpr const char* kNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    return kNames[static_cast<size_t>(level)];
}

void evvar_set_context(EventContext context) {
    now.error = errno;
    now.context = std::move(context);
    now.time = tz_localtime(al_time());
}

void evvar_set_session_callback(std::function<std::string()> session) {
    now.session = std::move(session);
}

void evvar_set_character_set(std::string_view name) {
    now.character_set = name;
}

void evvar_set_stacktrace_path(std::string_view path) {
    now.stacktrace_path = path;
}

std::string expand_scoped_variable(std::string_view reference) {
    const std::string_view name = take_field(reference, ':');
    const auto* variable = std::ranges::find(kVariables, name, &Variable::name);
    if (variable != std::end(kVariables)) return ev_param_format(variable->value(std::string(reference)));
    if (std::ranges::count(kConfigurationVariables, name) != 0)
        return formatted("${%s: invalid scope}", std::string(name).c_str());
    return al_getenv(name).value_or("");
}

std::string evvar_format_level(const std::string& format, EventLevel level) {
    const std::string name = event_level_name(level);
    if (format.ends_with('c')) return ev_param_format(int32_t{name.front()}, format);
    if (format.ends_with('d')) return ev_param_format(static_cast<int32_t>(level), format);
    return ev_param_format(name, format.ends_with('s') ? format : "");
}

}  // namespace tarv
