#include "service/verbs.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/service_control.h"

namespace tarv {
namespace {

using platform::ServiceError;
using platform::ServiceState;

constexpr size_t kMaxStoredArguments = 32;

bool fail(const char* operation, ServiceError error) {
    std::printf("%s failed - %s\n", error == ServiceError::does_not_exist ? "OpenService" : operation, describe(error));
    return false;
}

/// Prints a dot for each second that it takes.
ServiceState watch(const ServiceIdentity& service) {
    while (true) {
        std::fflush(stdout);
        const ServiceState state = platform::settle_service(service.name, std::chrono::seconds(1));
        if (state == ServiceState::running || state == ServiceState::stopped) return state;
        std::putchar('.');
    }
}

bool watch_stop(const ServiceIdentity& service) {
    std::printf("Stopping '%s'.", service.display_name.c_str());
    const bool stopped = watch(service) == ServiceState::stopped;
    std::printf("\n'%s' %s.\n", service.display_name.c_str(), stopped ? "stopped" : "failed to stop");
    return stopped;
}

}  // namespace

bool install_verb(const ServiceIdentity& service, const std::vector<std::string>& arguments) {
    if (!WriteArgsToRegistry(service, arguments)) return false;
    const std::string command_line = '"' + platform::program_path() + '"';
    const ServiceError error = platform::create_service(
        {.name = service.name, .display_name = service.display_name, .command_line = command_line});
    if (error == ServiceError::access_denied) return fail("OpenSCManager", error);
    if (error != ServiceError::none) return fail("CreateService", error);
    std::printf("Service installed with path '%s'.\n", command_line.c_str());
    return true;
}

bool remove_verb(const ServiceIdentity& service, const std::vector<std::string>&) {
    remove_stored_arguments(service);
    if (!platform::find_service(service.name)) return fail("OpenService", ServiceError::does_not_exist);
    if (platform::stop_service(service.name) == ServiceError::none) watch_stop(service);

    if (const ServiceError error = platform::delete_service(service.name); error != ServiceError::none) {
        std::printf("DeleteService for service '%s' failed - %s\n", service.display_name.c_str(), describe(error));
        return false;
    }
    std::printf("%s removed.\n", service.display_name.c_str());
    return true;
}

bool start_verb(const ServiceIdentity& service, const std::vector<std::string>& given) {
    if (!given.empty() && !WriteArgsToRegistry(service, given)) return false;
    const std::vector<std::string> arguments = given.empty() ? stored_arguments(service, kMaxStoredArguments) : given;
    if (given.empty() && !arguments.empty()) std::printf("Taking arguments from registry...\n");

    const ServiceError error = platform::start_service(service.name, arguments);
    if (error != ServiceError::none && error != ServiceError::process_aborted) return fail("StartService", error);
    std::printf("Starting '%s'.", service.display_name.c_str());
    const bool started = watch(service) == ServiceState::running;
    std::printf("\n'%s' %s.\n", service.display_name.c_str(), started ? "started" : "failed to start");
    return started;
}

bool stop_verb(const ServiceIdentity& service, const std::vector<std::string>&) {
    const ServiceError error = platform::stop_service(service.name);
    if (error == ServiceError::none) return watch_stop(service);
    fail("ControlService", error);
    return error == ServiceError::not_active;
}

}  // namespace tarv
