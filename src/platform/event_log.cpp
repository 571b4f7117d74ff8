/*
 * Writes each event to events.log as a heading line followed by its indented text. The whole
 * record is built in memory first; then the directory is made if needed, the file is opened for
 * appending, and the record goes to write_all in one piece.
 */
#include "platform/event_log.h"

#include <array>
#include <ctime>

#include "platform/account.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tarv::platform {
namespace {

std::string directory() {
    if (const char* own = get_variable("TARV_REGISTRY"); own && *own) return own;
    const auto account = current_account();
    // A user whose account cannot be found gets the superuser's directory.
    return is_superuser() || !account ? "/var/log/tarv" : account->home + "/.local/state/tarv";
}

std::string heading(const LoggedEvent& event) {
    const std::time_t now = std::time(nullptr);
    std::tm fields;
    std::array<char, 32> time;
    std::strftime(time.data(), time.size(), "%FT%TZ ", ::gmtime_r(&now, &fields));

    std::string line = time.data();
    line += event.type == EventType::kError ? "error" : event.type == EventType::kWarning ? "warning" : "information";
    line.append(" source=\"").append(event.source).append("\" category=" + std::to_string(event.category));
    line += " event=" + std::to_string(event.id);
    if (event.user_id) line += " user=" + std::to_string(*event.user_id);
    return line;
}

}  // namespace

std::string event_log_path() {
    return directory() + "/events.log";
}

Status append_event(const LoggedEvent& event) {
    // The text is indented, so that none of it can pass for a heading.
    std::string record = heading(event);
    bool at_line_start = true;
    // A line break is written only when another character follows, so a final line end adds
    // nothing: "a\r\nb\n" becomes a tab and a, then on the next line a tab and b.
    for (const char c : event.text) {
        if (c == '\r') continue;
        if (at_line_start) record += "\n\t";
        at_line_start = c == '\n';
        if (!at_line_start) record += c;
    }

    if (const Status made = make_directories(directory()); !made) return made;
    const auto file = open_file(event_log_path(), {.access = Access::kWrite, .create = true, .append = true});
    return file ? write_all(file->number(), record + '\n') : file.error();
}

}  // namespace tarv::platform
