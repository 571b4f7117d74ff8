/*
 * Formats log entries and appends them to the files of the bridge and its back ends. Process
 * variables give the directory, the user name in each entry and the level that decides what is
 * written. An entry is put together as one string and handed over in one write. A file must be
 * opened before it takes entries; until then, and after a close, they are dropped.
 */
#include "tax/logs.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tax/message.h"
#include "util/strings.h"

namespace tarv::tax {
namespace {

constexpr uint32_t kLogPermissions = 0640;

std::string variable(const char* name) {
    const char* value = platform::get_variable(name);
    return value ? value : "";
}

}  // namespace

std::string log_time_stamp() {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(platform::wall_time());
    const std::time_t seconds = now.count();
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so March 2021 (121 and 2) prints as 21-03.
    return formatted("%02d-%02d-%02d[%02d:%02d:%02d]", local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

void LogFile::open(const std::string& path) {
    platform::Result<platform::Descriptor> file = platform::open_file(
        path, {.access = platform::Access::kWrite, .create = true, .append = true, .permissions = kLogPermissions});
    // A failed open also drops any file held before, so later writes go nowhere rather than to the
    // old path.
    if (file)
        file_ = std::move(*file);
    else
        file_.reset();
}

void LogFile::write(std::string_view text) {
    if (file_) static_cast<void>(platform::write_all(file_->number(), text));
}

std::string framed_entry(const Frame& frame, std::string_view user, std::string_view message, std::string_view module,
                         int line) {
    // One stamp is taken for all six lines, so they agree even when the second changes meanwhile.
    const std::string head = log_time_stamp() + std::string(user);
    std::string entry;
    entry += head + ": \n";
    entry += head + ": " + std::string(frame.opening) + "\n";
    entry += head + formatted(": Pid %d Uid %d  \n", platform::process_id(), 0);
    entry += head + ": Log mesg: " + std::string(message) + "\n";
    entry += head + ":File:" + std::string(module) + formatted(" %d\n", line);
    entry += head + ": " + std::string(frame.closing) + "\n";
    return entry;
}

LogSetting LogSetting::from_environment() {
    LogSetting setting;
    setting.user = variable("USER");
    if (setting.user.empty()) setting.user = "Unknown";
    const std::string root = variable("QRV");
    // A QRV of /opt/q gives /opt/q/log; HOME is used as it stands.
    setting.directory = root.empty() ? variable("HOME") : formatted("%s/log", root.c_str());
    setting.level = leading_integer(variable("FISCORLOG"));
    return setting;
}

void BridgeLogs::open() {
    bridge_log_.open(setting_.directory + "/" + kBridgeLogName);
    if (setting_.level > 0) message_log_.open(setting_.directory + "/" + kMessageLogName);
}

void BridgeLogs::close() {
    bridge_log_.close();
    message_log_.close();
}

void BridgeLogs::entry(std::string_view message, std::string_view module, int line) {
    if (setting_.level == 0) return;
    bridge_log_.write(framed_entry(kBridgeFrame, setting_.user, message, module, line));
}

void BridgeLogs::message_line(char kind, std::string_view text) {
    if (setting_.level <= 0 || (kind != 'I' && setting_.level != 2)) return;
    message_log_.write(log_time_stamp() + " " + kind + " " + std::string(text) + "\n");
}

void BackEndLog::open(bool enabled) {
    // The file is opened even when entries are switched off; this flag is what holds them back.
    enabled_ = enabled;
    file_.open(setting_.directory + "/" + file_name_);
}

void BackEndLog::close() {
    file_.close();
}

void BackEndLog::entry(std::string_view message, int line) {
    if (setting_.diagnostic) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    if (enabled_) file_.write(framed_entry(frame_, setting_.user, message, module_, line));
}

}  // namespace tarv::tax
