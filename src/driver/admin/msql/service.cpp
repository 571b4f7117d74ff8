// The server's configuration values, its service "MSSQLServer", and the processes that the programs start. The
// service is the environment's own database server: it exists where its data is, runs while its process lives, and is
// started as dbcluster starts it.
#include <cerrno>
#include <optional>

#include "driver/admin/msql/management.h"
#include "driver/admin/msql/session.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::msql_admin {
namespace {

constexpr int32_t kIgnoredConfiguration = 104;
constexpr auto kStartPause = std::chrono::milliseconds(100);
constexpr int kStartChecks = 100;

/// The environment's directory, or nothing after the first message of the table.
std::optional<std::string> environment(const char* operation) {
    const char* root = platform::get_variable("QRV");
    if (root && *root) return std::string(root);
    msqlReportError("%s OpenSCManager failed", operation);
    return std::nullopt;
}

/// The server's directory, or nothing after the second message of the table.
std::optional<std::string> service(const char* operation) {
    const auto root = environment(operation);
    if (!root) return std::nullopt;
    const std::string directory = *root + "/db";
    const auto status = platform::file_status(directory + "/data");
    if (status && status->is_directory()) return directory;
    msqlReportError("%s OpenService failed", operation);
    return std::nullopt;
}

/// The server runs while the process that its data name lives.
bool answers(const std::string& directory) {
    const auto text = platform::read_file(directory + "/data/postmaster.pid");
    if (!text) return false;
    std::string_view first = *text;
    const auto id = parse_integer<int32_t>(trim(take_field(first, '\n')));
    return id && *id > 0 && platform::process_exists(*id);
}

std::optional<platform::ChildProcess>& kept_process() {
    static std::optional<platform::ChildProcess> process;
    return process;
}

}  // namespace

int msqlSetConfigValue(int32_t identifier, int64_t value, ConfigMode mode) {
    if (identifier == kIgnoredConfiguration) return 0;
    if (!server().connected) return 1;
    const auto rows = run_query(
        formatted("SELECT name, minimum, maximum, value_in_use FROM sys.configurations WHERE configuration_id = %d",
                  identifier),
        4);
    if (!rows) return 1;
    if (rows->empty()) {
        msqlReportError("The server has no configuration value %d", identifier);
        return 1;
    }
    const Row& row = rows->front();
    const int64_t minimum = parse_integer<int64_t>(row[1]).value_or(0),
                  maximum = parse_integer<int64_t>(row[2]).value_or(0),
                  current = parse_integer<int64_t>(row[3]).value_or(0);
    if (value < minimum) {
        msqlReportError("New Configuration Value is less than allowed minimum value");
        return 1;
    }
    if (value > maximum) {
        msqlReportError("New Configuration Value is greater than allowed maximum value");
        return 1;
    }
    if (mode == ConfigMode::kRaiseOnly && current >= value) return 0;
    if (mode == ConfigMode::kLowerOnly && value >= current) return 0;
    if (!run_statement(
            formatted("EXEC sp_configure %s, %lld", unicode_literal(row[0]).c_str(), static_cast<long long>(value)))) {
        return 1;
    }
    return run_statement("RECONFIGURE") ? 0 : 1;
}

int MSSQLServerDoesExist() {
    return service("MSSQLServerDoesExist") ? 0 : 1;
}

int MSSQLServerIsRunning() {
    const auto directory = service("MSSQLServerIsRunning");
    return directory && answers(*directory) ? 0 : 1;
}

int MSSQLServerStart() {
    const auto directory = service("MSSQLServerStart");
    if (!directory) return 1;
    const auto root = environment("MSSQLServerStart");
    const auto started = platform::run({.program = *root + "/bin/dbcluster", .arguments = {"start"}});
    if (!started || !started->succeeded()) {
        msqlReportError("MSSQLServerStart StartService failed");
        return 1;
    }
    // The server answers once it has read its data; it is given a while.
    for (int check = 0; check < kStartChecks; ++check) {
        if (answers(*directory)) return 0;
        platform::pause(kStartPause);
    }
    return answers(*directory) ? 0 : 1;
}

int msqlStartProcess(std::string_view command_line, bool keep, bool no_wait) {
    std::vector<std::string> words;
    for (std::string_view rest = command_line; !(rest = trim_left(rest)).empty();) {
        words.emplace_back(take_field(rest, ' '));
    }
    auto started =
        words.empty()
            ? platform::Result<platform::ChildProcess>(platform::Error{EINVAL})
            : platform::ChildProcess::start({.program = words.front(),
                                             .arguments = std::vector<std::string>(words.begin() + 1, words.end()),
                                             .input = platform::Command::kNowhere});
    if (!started) {
        msqlReportError("Process %.*s could not be started.", static_cast<int>(command_line.size()),
                        command_line.data());
        return 1;
    }
    if (!keep) return 0;
    kept_process().emplace(std::move(*started));
    if (!no_wait) {
        kept_process()->wait();
        kept_process().reset();
    }
    return 0;
}

int msqlWaitProcess() {
    if (!kept_process()) return 0;
    kept_process()->wait();
    kept_process().reset();
    return 1;
}

int msqlFileIsEmpty(const std::string& path) {
    const auto file =
        platform::open_file(path, {.access = platform::Access::kReadWrite, .create = true, .permissions = 0600});
    if (!file) return 0;
    const auto status = platform::file_status(path);
    return status && status->size == 0 ? 1 : 0;
}

}  // namespace tarv::msql_admin
