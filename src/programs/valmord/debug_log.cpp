#include "programs/valmord/debug_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <optional>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/tcp_socket.h"

namespace tarv {
namespace {

constexpr size_t kMaxDebugPath = 261;
constexpr size_t kMaxDebugLine = 4096;
constexpr uint32_t kDebugLogPermissions = 0640;

struct DebugLog {
    std::optional<platform::Descriptor> file;
    std::atomic<bool> on = false;
    std::atomic<bool> client_logging = false;
};

DebugLog& debug_log() {
    static DebugLog log;
    return log;
}

/// In the environment's log directory; empty when the environment is not known.
std::string default_path(const std::string& program_name) {
    std::string root = get_qrv_dir();
    if (root.empty()) return {};
    if (root.back() == '/') root.pop_back();
    return root + "/log/" + program_name + ".log";
}

std::string dotted(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xff, address >> 8 & 0xff,
                  address & 0xff);
    return text;
}

}  // namespace

void TarvLogindDebug(bool forced, const std::string& program_name, const std::string& display_name) {
    const std::string name = kDaemonRegistryName;
    const uint64_t asked = reg_get_number("Services", "", name + "Debug").value_or(0);
    if (asked == 0 && !forced) return;

    std::string path = reg_query_value("Services", "", name + "DebugFile").value_or("");
    if (path.size() >= kMaxDebugPath) path.clear();
    if (path.empty()) path = default_path(program_name);
    if (path.empty()) {
        log_mesg("TarvLogindDebug", 0, "Could not retrieve temporary directory, disabling debugging !");
        return;
    }
    platform::Result<platform::Descriptor> file = platform::open_file(path, {.access = platform::Access::kWrite,
                                                                             .create = true,
                                                                             .append = true,
                                                                             .no_link = true,
                                                                             .permissions = kDebugLogPermissions});
    if (!file) {
        log_mesg("TarvLogindDebug", 0, "Could not open/create log file %s, disabling debugging !", path.c_str());
        return;
    }
    DebugLog& log = debug_log();
    log.file = std::move(*file);
    log.on = true;
    log_mesg("TarvLogindDebug", kLogInfo, "Enabled debugging for '%s', see file: %s\n", display_name.c_str(),
             path.c_str());
    logind_debug_log("Deamon: Enabled debugging for %s (%s)\n", display_name.c_str(), program_name.c_str());
}

bool logind_debug_on() {
    return debug_log().on;
}

void logind_debug_log(const char* format, ...) {
    DebugLog& log = debug_log();
    if (!log.on) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[kMaxDebugLine];
    int length = std::snprintf(line, sizeof line, "%04d-%02d-%02d[%02d:%02d:%02d]: pid %d: ", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                               platform::process_id());
    va_list arguments;
    va_start(arguments, format);
    const int message = std::vsnprintf(line + length, sizeof line - length, format, arguments);
    va_end(arguments);
    if (message > 0) length = std::min<int>(length + message, sizeof line - 1);
    (void)platform::write_all(log.file->number(), {line, static_cast<size_t>(length)});
}

void logind_debug_close() {
    DebugLog& log = debug_log();
    log.on = false;
    log.file.reset();
}

void logind_read_client_logging() {
    logind_set_client_logging(reg_get_number("Services", "", "RexecLostrel").value_or(0) != 0);
}

bool logind_client_logging() {
    return debug_log().client_logging;
}

void logind_set_client_logging(bool on) {
    debug_log().client_logging = on;
}

void TarvLoginDoLostrel(const logind_request& request) {
    const int saved = errno;
    const platform::Result<platform::SocketAddress> peer = platform::peer_address_of(request.socket());
    if (!peer) {
        log_mesg("TarvLoginDoLostrel", 0, "Failed to get peer name, error %d.", peer.error().number);
        errno = saved;
        return;
    }
    const std::string address = dotted(peer->address);
    char text[kMaxDebugLine];
    if (!request.user.empty()) {
        std::snprintf(text, sizeof text, "User '%s' login request from '%s'\n", request.user.c_str(), address.c_str());
    } else {
        std::snprintf(text, sizeof text, "Login request from '%s'\n", address.c_str());
    }
    log_mesg("TarvLoginDoLostrel", kLogInfo, "%s", text);
    logind_debug_log("%s", text);
    errno = saved;
}

}  // namespace tarv
