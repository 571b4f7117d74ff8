#include "programs/tarvmsg/tarvmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "env/events/events.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "util/strings.h"

using namespace tarv;

namespace {

/// A category's number is its place here, from 1. Event logs hold these numbers: add only at the end.
constexpr std::string_view kTarvEventCategory[] = {
    "Ntvekta",     "Hollin",  "Zuv_pre", "Zuv",         "Zuv_info", "Zuv_explode", "Ravlen",  "Pomvic",  "Ixlor",
    "Qdmreconfig", "Qdmpost", "Qdmpre",  "Qdmvalidate", "Tevrin",   "Qdmmlf",      "Quarl",   "Gorvand", "Nemtor",
    "Pirok",       "Lesk",    "Pelgar",  "Pelgarlib",   "Dremlib",  "Kaltra",      "Sudrin",  "Fennox",  "Audit",
    "Sudrel",      "Venmor",  "Drosk",   "Haskel",      "Kesmor",   "Wendrel",     "Gostel",  "Valmord", "Lumrin",
    "Tavrun",      "Tarvman", "Prenvo",  "Fiscor",      "Marbec",   "Sort",        "Ulmar",   "Ostrel",  "Calmon",
    "Halmot",      "Strovi",  "Vekcmd",  "Quimb",       "Krandel",  "Mirvel",      "Diff",    "Encrypt", "Compress",
    "What",        "Plenvar", "Dorvel",  "Kandel",      "Clurv",    "Sotrel",      "Skarvex", "Pindro",  "Tarvmsg"};

constexpr std::string_view kOlderSources[] = {"Tarv", "Zelto Karnet", "Zelto ASM", "Zelto Installation Wizard"};
constexpr uint32_t kAllEventTypes = 7;
constexpr size_t kMaxReport = 1023;

std::string source_key(std::string_view source) {
    return std::string(R"(SYSTEM\CurrentControlSet\Services\EventLog\Application\)").append(source);
}

template <class Change>
int change_registry(Change change) {
    return platform::update_registry(platform::Hive::kMachine,
                                     [&](platform::RegistryTree& registry) {
                                         change(registry);
                                         return platform::Status();
                                     })
        .error()
        .number;
}

const char* or_empty(const char* text) {
    return text ? text : "";
}

struct Origin {
    const char *environment, *directory, *program, *file;
    int line;
};

[[gnu::format(printf, 4, 0)]] int report_with_header(const Origin& from, uint16_t category, EventType type,
                                                     const char* format, va_list arguments) {
    const platform::Error error = platform::Error::last();
    const std::string reason = error.number != 0 ? " (" + error.text() + ")" : "";
    const std::string header = formatted(
        "Env\t %s (%s)\nProg\t %s file %s # %d\nProcess\t 0x%x Thread\t 0x%x\nLasterror\t %d%s\nErrno\t "
        "%d%s\nMessage\t",
        or_empty(from.environment), or_empty(from.directory), or_empty(from.program), or_empty(from.file), from.line,
        platform::process_id(), platform::thread_id(), error.number, reason.c_str(), error.number, reason.c_str());
    return TarvMsgReportEvent(category, type, (header + vformatted(format, arguments)).substr(0, kMaxReport).c_str());
}

}  // namespace

int TarvMsgFillRegistry() {
    return change_registry([](platform::RegistryTree& registry) {
        const std::string key = source_key(kEventSource);
        const platform::ExpandableText library{platform::module_path()};
        registry.remove_key(key);
        registry.set(key, "EventMessageFile", library);
        registry.set(key, "TypesSupported", kAllEventTypes);
        registry.set(key, "CategoryMessageFile", library);
        registry.set(key, "CategoryCount", uint32_t{kUnknownEventCategory});
    });
}

int TarvMsgRemoveRegistry() {
    return change_registry([](platform::RegistryTree& registry) {
        registry.remove_key(source_key(kEventSource));
        for (const std::string_view source : kOlderSources) registry.remove_key(source_key(source));
    });
}

int DllRegisterServer() {
    TarvMsgFillRegistry();
    return 0;
}

int DllUnregisterServer() {
    TarvMsgRemoveRegistry();
    return 0;
}

uint16_t TarvMsgFindCategory(const char* program) {
    const auto* found = std::ranges::find_if(kTarvEventCategory,
                                             [&](auto name) { return equal_ignoring_case(name, or_empty(program)); });
    return found == std::end(kTarvEventCategory) ? kUnknownEventCategory : found - kTarvEventCategory + 1;
}

int TarvMsgReportEvent(uint16_t category, EventType type, const char* text) {
    return TarvMsgReportEventEx(GetCurUserSid(), category, type, text);
}

int TarvMsgReportEventEx(const uint32_t* user, uint16_t category, EventType type, const char* text) {
    const auto user_id = user ? std::optional(*user) : std::nullopt;
    return static_cast<bool>(
        platform::append_event({kEventSource, type, category, kEventMessageId, user_id, or_empty(text)}));
}

int TarvMsgReportEventExtra(const char* program, const char* file, int line, uint16_t category, EventType type,
                            const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const Origin from{platform::get_variable("QRV_NAME"), platform::get_variable("QRV"), program, file, line};
    const int written = report_with_header(from, category, type, format, arguments);
    va_end(arguments);
    return written;
}

int TarvMsgReportEventExtraWithEnv(const char* environment, const char* directory, const char* program,
                                   const char* file, int line, uint16_t category, EventType type, const char* format,
                                   ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written =
        report_with_header({environment, directory, program, file, line}, category, type, format, arguments);
    va_end(arguments);
    return written;
}

const uint32_t* GetCurUserSid() {
    static const uint32_t user = platform::current_user_id();
    return &user;
}

char* Lf2CrLfConvert(const char* text) {
    char* converted = ::strdup((replace_all(or_empty(text), "\n", "\r\n") + "\r\n").c_str());
    if (!converted) std::fputs("Not enough memory to display result!\n", stderr);
    return converted;
}

void CrLfFreeBuffer(char** buffer) {
    std::free(std::exchange(*buffer, nullptr));
}
