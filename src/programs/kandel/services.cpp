#include "platform/service_control.h"
#include "programs/kandel/arguments.h"
#include "programs/kandel/kandel.h"
#include "service/installation.h"

using namespace tarv;
using platform::ServiceRecord;
using platform::ServiceState;

namespace {

constexpr auto kStopLimit = std::chrono::minutes(2);

constexpr int kActiveServices = 1;
constexpr int kStoppedServices = 2;

int number(ServiceError error) {
    return static_cast<int>(error);
}

ServiceSettings settings_of(const char* name, const char* display_name, const char* host, int automatic,
                            const char* account) {
    return {.name = text(name),
            .display_name = text(display_name),
            .start_type = automatic ? platform::StartType::automatic : platform::StartType::demand,
            .account = text(account),
            .host = text(host)};
}

std::vector<ServiceRecord> dependents_in_state(const char* name, int state_filter) {
    const std::optional<ServiceRecord> service = platform::find_service(text(name));
    if (!service) return {};
    std::vector<ServiceRecord> dependents = platform::dependents_of(*service);
    std::erase_if(dependents, [&](const ServiceRecord& dependent) {
        const bool stopped = platform::service_status(dependent.name).state == ServiceState::stopped;
        return !(state_filter & (stopped ? kStoppedServices : kActiveServices));
    });
    return dependents;
}

/// Lists one field of the services as far as it fits, and sets `size` to what all of it takes. True when it fits.
bool list_field(const std::vector<ServiceRecord>& services, std::string ServiceRecord::*field, char* list, int& size) {
    int total = 0;
    for (const ServiceRecord& service : services) {
        const int start = total;
        total += static_cast<int>((service.*field).size()) + 1;
        if (total < size) deliver_whole(service.*field, list + start);
    }
    return total < std::exchange(size, total);
}

}  // namespace

int InstallService(const char* name, const char* binary_path) {
    return InstallServiceEx(name, binary_path, nullptr, 1);
}

int InstallServiceEx(const char* name, const char* binary_path, const char* host, int automatic) {
    return InstallServiceEx3(name, name, binary_path, host, automatic, nullptr, nullptr);
}

int InstallServiceEx2(const char* name, const char* binary_path, const char* host, int automatic) {
    return InstallServiceEx(name, binary_path, host, automatic);
}

int InstallServiceEx3(const char* name, const char* display_name, const char* binary_path, const char* host,
                      int automatic, const char* account, const char* /*password*/) {
    ServiceSettings settings = settings_of(name, display_name, host, automatic, account);
    settings.program = text(binary_path);
    return number(svc_install(settings));
}

int ChangeService(const char* name, const char* display_name, const char* host, int automatic, const char* account,
                  const char* /*password*/) {
    return number(svc_change_config(settings_of(name, display_name, host, automatic, account)));
}

int AssignServicePrivileges(const char* name, const char* account) {
    return number(grant_account_right(text(name), text(account)));
}

int RemoveService(const char* name) {
    return number(platform::delete_service(text(name)));
}

int StartServiceByName(const char* name) {
    return number(platform::start_service(text(name)));
}

int StopServiceByName(const char* name) {
    return StopServiceByNameEx(name, 0);
}

int StopServiceByNameEx(const char* name, int wait) {
    const ServiceError error = platform::stop_service(text(name));
    const bool late = wait && platform::settle_service(text(name), kStopLimit) != ServiceState::stopped;
    return number(late && error == ServiceError::none ? ServiceError::request_timeout : error);
}

int GetServiceState(const char* name, int* state) {
    if (!platform::find_service(text(name))) return number(ServiceError::does_not_exist);
    *state = static_cast<int>(platform::service_status(name).state);
    return 0;
}

int GetDependentServices(const char* name, int state_filter, char* names, int* names_size, char* display_names,
                         int* display_size) {
    const std::vector<ServiceRecord> dependents = dependents_in_state(name, state_filter);
    const bool names_fit = list_field(dependents, &ServiceRecord::name, names, *names_size);
    const bool display_names_fit = list_field(dependents, &ServiceRecord::display_name, display_names, *display_size);
    return names_fit && display_names_fit && !dependents.empty() ? static_cast<int>(dependents.size()) : -1;
}

int GetServiceStartName(const char* name, char* account) {
    const std::optional<ServiceRecord> service = platform::find_service(text(name));
    if (service) deliver_whole(service->account, account);
    return service.has_value();
}

int GetServiceStartNameEx(const char* name, char* account, int* size) {
    const std::optional<ServiceRecord> service = platform::find_service(text(name));
    const std::string found = service ? service->account : std::string();
    const int needed = static_cast<int>(found.size()) + 1;
    const bool fits = size && *size >= needed;
    deliver(fits ? std::optional(found) : std::nullopt, account, size ? *size : 0);
    if (!fits && size) *size = needed;
    return !fits && service ? -1 : service.has_value();
}

int GetServiceBinPath(int kind, const char* environment, char* path, int size) {
    return deliver(svc_installed_program(service_id(kind, environment)), path, size);
}

int GetServiceUserName(int /*kind*/, const char* /*environment*/, char* account) {
    deliver_whole({}, account);
    return 0;
}
