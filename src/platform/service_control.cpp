#include "platform/service_control.h"

#include <signal.h>

#include <algorithm>
#include <thread>

#include "platform/process.h"

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = 5ms;
constexpr auto kReportLimit = 30s;
constexpr auto kDependencyLimit = 120s;

/// A longer chain of dependencies is taken for a circle.
constexpr int kMaxDependencyDepth = 16;

bool is_active(std::string_view name) {
    return service_status(name).state != ServiceState::stopped;
}

/// Sets the account of `command` where that is not ours already; false when it cannot be had.
bool log_on(const std::string& account_name, Command& command) {
    if (account_name == kSystemAccount || account_name == ".\\" + std::string(kSystemAccount)) return true;
    const std::optional<Account> account = find_service_account(account_name);
    if (!account || !account_has_right(account_name, kServiceLogonRight)) return false;
    if (account->user_id == current_user_id()) return true;
    command.account = account;
    return is_superuser();
}

ServiceError launch(const ServiceRecord& service, std::span<const std::string> arguments) {
    Command command;
    command.program = service.program();
    command.arguments = {std::string(kServiceOption), service.name};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.directory = "/";
    command.input = command.output = command.errors = Command::kNowhere;
    command.own_session = true;
    if (!log_on(service.account, command)) return ServiceError::logon_failed;

    Result<ChildProcess> process = ChildProcess::start(command);
    if (!process) return process.error().number == EACCES ? ServiceError::access_denied : ServiceError::file_not_found;
    for (const auto deadline = Clock::now() + kReportLimit; Clock::now() < deadline;) {
        if (is_active(service.name)) return ServiceError::none;
        if (process->wait_for(kPollInterval)) return ServiceError::process_aborted;
    }
    process->kill();
    process->wait();
    return ServiceError::request_timeout;
}

ServiceError start(const ServiceRecord& service, std::span<const std::string> arguments, int depth);

/// A group counts as started when all its installed members are.
ServiceError start_dependencies(const ServiceRecord& service, int depth) {
    if (depth > kMaxDependencyDepth) return ServiceError::circular_dependency;
    for (const std::string& name : service.dependencies) {
        if (!name.starts_with(kGroupPrefix) && !find_service(name)) return ServiceError::dependency_failed;
    }
    for (const ServiceRecord& needed : dependencies_of(service)) {
        if (start(needed, {}, depth + 1) == ServiceError::circular_dependency) return ServiceError::circular_dependency;
        if (settle_service(needed.name, kDependencyLimit) != ServiceState::running)
            return ServiceError::dependency_failed;
    }
    return ServiceError::none;
}

ServiceError start(const ServiceRecord& service, std::span<const std::string> arguments, int depth) {
    if (is_active(service.name)) return ServiceError::already_running;
    if (service.start_type == StartType::disabled) return ServiceError::disabled;
    const ServiceError error = start_dependencies(service, depth);
    return error == ServiceError::none ? launch(service, arguments) : error;
}

}  // namespace

ServiceError start_service(std::string_view name, std::span<const std::string> arguments) {
    const std::optional<ServiceRecord> service = find_service(name);
    return service ? start(*service, arguments, 0) : ServiceError::does_not_exist;
}

ServiceError stop_service(std::string_view name) {
    const std::optional<ServiceRecord> service = find_service(name);
    const ServiceStatus status = service_status(name);
    if (status.state == ServiceState::stopped) return service ? ServiceError::not_active : ServiceError::does_not_exist;
    if (status.state != ServiceState::running || status.process_id <= 0) return ServiceError::cannot_accept_control;
    if (service && std::ranges::any_of(dependents_of(*service), is_active, &ServiceRecord::name)) {
        return ServiceError::dependents_running;
    }
    if (::kill(status.process_id, 0) < 0 || !mark_service_stopping(name)) return ServiceError::access_denied;
    return ::kill(status.process_id, SIGTERM) == 0 ? ServiceError::none : ServiceError::not_active;
}

ServiceState settle_service(std::string_view name, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        const ServiceState state = service_status(name).state;
        if (state == ServiceState::running || state == ServiceState::stopped || Clock::now() >= deadline) return state;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace tarv::platform
