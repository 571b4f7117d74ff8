#include "platform/service_state.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace tarv::platform {
namespace {

// The first lock keeps a second instance out. The second is taken once the file no longer tells of an earlier run,
// and is the one that observers test.
constexpr Region kInstanceLock{.start = 0, .length = 1};
constexpr Region kValidLock{.start = 1, .length = 1};

constexpr uint32_t kFirstWaitHintMs = 3000;

/// One line of a fixed length, with the state first, so that one write replaces it.
using StatusLine = std::array<char, 64>;

std::string state_directory() {
    const std::string registry = registry_path(Hive::kMachine);
    return registry.substr(0, registry.rfind('/')) + "/services";
}

std::string state_path(std::string_view name) {
    std::string path = state_directory() + '/';
    for (const unsigned char c : name) path += c == '/' ? '\\' : static_cast<char>(std::tolower(c));
    return path + ".state";
}

Status write_status(int file, const ServiceStatus& status) {
    StatusLine line;
    std::snprintf(line.data(), line.size(), "%u %10d %10u %10u\n", static_cast<uint32_t>(status.state),
                  status.process_id, status.checkpoint, status.wait_hint_ms);
    return write_at(file, line.data(), 0);
}

}  // namespace

ServiceStatus service_status(std::string_view name) {
    const Result<Descriptor> file = open_file(state_path(name));
    if (!file || lock_region(file->number(), LockType::kShared, kValidLock)) return {};

    StatusLine line{};
    uint32_t state = 0;
    ServiceStatus status;
    if (!read_at(file->number(), std::span(line).first(line.size() - 1), 0)) return {};
    if (std::sscanf(line.data(), "%u %d %u %u", &state, &status.process_id, &status.checkpoint, &status.wait_hint_ms) !=
        4) {
        return {};
    }
    status.state = static_cast<ServiceState>(state);
    return status;
}

Status mark_service_stopping(std::string_view name) {
    const Result<Descriptor> file = open_file(state_path(name), {.access = Access::kWrite});
    if (!file) return file.error();
    return write_at(file->number(), std::to_string(static_cast<uint32_t>(ServiceState::stop_pending)), 0);
}

Result<ServiceReporter> ServiceReporter::open(std::string_view name) {
    if (const Status made = make_directories(state_directory()); !made) return made.error();
    Result<Descriptor> file = open_file(state_path(name), {.access = Access::kReadWrite, .create = true});
    if (!file) return file.error();
    const int number = file->number();
    if (!lock_region(number, LockType::kExclusive, kInstanceLock)) return Error{EBUSY};

    ServiceReporter reporter(std::move(*file));
    Status announced = reporter.report_progress(kFirstWaitHintMs);
    if (announced) announced = lock_region(number, LockType::kExclusive, kValidLock, LockWait::kWait);
    if (!announced) return announced.error();
    return reporter;
}

Status ServiceReporter::report_progress(uint32_t wait_hint_ms) {
    return write_status(file_.number(), {ServiceState::start_pending, process_id(), ++checkpoint_, wait_hint_ms});
}

Status ServiceReporter::report_running() {
    checkpoint_ = 0;  // the stop counts its own
    return write_status(file_.number(), {ServiceState::running, process_id()});
}

Status ServiceReporter::report_stopping(uint32_t wait_hint_ms) {
    return write_status(file_.number(), {ServiceState::stop_pending, process_id(), ++checkpoint_, wait_hint_ms});
}

}  // namespace tarv::platform
