#include "service/kinds.h"

#include <algorithm>

#include "env/settings/registry.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxNameLength = kServiceNameSize - 2;
constexpr std::string_view kMachineServicesKey = "Services";

std::optional<std::string> svc_compose_names(ServiceId service, std::string_view ServiceKindInfo::*base) {
    const ServiceKindInfo* kind = svc_find_kind(service.kind);
    if (!kind) return std::nullopt;
    std::string name(kind->*base);
    if (kind->per_environment && !service.environment.empty()) name.append(" ").append(service.environment);
    if (name.size() > kMaxNameLength) return std::nullopt;
    return name;
}

platform::StartType automatic_unless(bool on_demand) {
    return on_demand ? platform::StartType::demand : platform::StartType::automatic;
}

platform::StartType svc_keep_current_start(ServiceId service) {
    const std::optional<platform::ServiceRecord> installed = platform::find_service(svc_name(service).value_or(""));
    return automatic_unless(installed && installed->start_type == platform::StartType::demand);
}

}  // namespace

const ServiceKindInfo* svc_find_kind(tarv_service_kind kind) {
    const auto found = std::ranges::find(svc_kind_table, kind, &ServiceKindInfo::kind);
    return found == std::end(svc_kind_table) ? nullptr : found;
}

std::optional<std::string> svc_name(ServiceId service) {
    return svc_compose_names(service, &ServiceKindInfo::name);
}

std::optional<std::string> svc_display_name(ServiceId service) {
    return svc_compose_names(service, &ServiceKindInfo::display_name);
}

std::optional<std::string> svc_program_path(ServiceId service, std::string_view host, int flags, std::string& failure) {
    const ServiceKindInfo* kind = svc_find_kind(service.kind);
    if (!kind) return std::nullopt;
    const std::optional<std::string> directory = kind->per_environment ? reg_env_qrv_dir(service.environment, flags)
                                                                       : get_generic_service_dir(host, flags, failure);
    return directory.value_or("").append("/bin/").append(kind->program);
}

std::optional<std::string> get_generic_service_dir(std::string_view host, int flags, std::string& failure) {
    if (host.empty()) return al_get_generic_dir(flags);
    std::string error;
    std::optional<std::string> directory = GetGenericTarvDirectoryOnRemoteHostEx(host, error, flags);
    if (!directory) {
        failure = formatted("GetTarvServiceDirOnHost: GetGenericTarvDirectoryOnRemoteHostEx( '%s' ) failed: %s",
                            std::string(host).c_str(), error.c_str());
    }
    return directory;
}

bool svc_environment_clustered(std::string_view environment, int flags) {
    return reg_get_number(environment, "Cluster", "Enabled", flags).value_or(0) != 0;
}

bool svc_mark_environment_clustered(std::string_view environment, int flags, bool clustered) {
    return reg_set_number(environment, "Cluster", "Enabled", uint32_t{clustered}, flags);
}

bool svc_machine_clustered(int flags) {
    return svc_environment_clustered(kMachineServicesKey, flags);
}

bool svc_mark_machine_clustered(int flags, bool clustered) {
    return svc_mark_environment_clustered(kMachineServicesKey, flags, clustered);
}

platform::StartType svc_resolve_start_type(ServiceId service, StartupMode mode, int flags) {
    switch (mode) {
        case StartupMode::manual: return platform::StartType::demand;
        case StartupMode::keep: return svc_keep_current_start(service);
        case StartupMode::automatic_unless_clustered:
            return automatic_unless(service.kind == tarv_service_kind::login
                                        ? svc_machine_clustered(flags)
                                        : svc_environment_clustered(service.environment, flags));
        default: return platform::StartType::automatic;
    }
}

}  // namespace tarv
