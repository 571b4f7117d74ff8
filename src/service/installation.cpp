#include "service/installation.h"

#include "env/system/host_names.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kProductGroup = "TarvServices";

constexpr std::string_view kLoginServiceRights[] = {
    "SeTcbPrivilege",
    "SeAssignPrimaryTokenPrivilege",
    "SeImpersonatePrivilege",
    "SeCreateGlobalPrivilege",
};

bool is_of_kind(std::string_view name, tarv_service_kind kind) {
    return name.starts_with(svc_find_kind(kind)->name);
}

void svc_dependencies(platform::ServiceRecord& service) {
    const size_t blank = service.name.find(' ');
    const std::string environment = blank == std::string::npos ? "" : service.name.substr(blank);
    const std::string product_group(kProductGroup);

    service.group.clear();
    service.dependencies.clear();
    if (is_of_kind(service.name, tarv_service_kind::login)) {
        service.group = product_group;
    } else if (is_of_kind(service.name, tarv_service_kind::shared_memory)) {
        service.group = product_group + environment;
        service.dependencies = {platform::kGroupPrefix + product_group};
    } else if (is_of_kind(service.name, tarv_service_kind::job_daemon)) {
        service.dependencies = {platform::kGroupPrefix + product_group,
                                platform::kGroupPrefix + product_group + environment,
                                std::string(svc_find_kind(tarv_service_kind::shared_memory)->name) + environment};
    }
}

/// Brings the record in line with the settings, and grants the rights that this takes.
ServiceError apply(const ServiceSettings& settings, platform::ServiceRecord& service) {
    service.name = settings.name;
    service.display_name = settings.display_name;
    service.start_type = settings.start_type;
    svc_dependencies(service);
    if (const auto& program = settings.program) {
        service.command_line = program->starts_with('"') ? *program : '"' + *program + '"';
    }
    if (!settings.account) return ServiceError::none;
    service.account = settings.account->empty() ? platform::kSystemAccount : UpnToDomainName(*settings.account);
    return settings.account->empty() ? ServiceError::none : grant_account_right(service.name, service.account);
}

}  // namespace

std::string UpnToDomainName(std::string_view account) {
    const size_t at = account.find('@');
    if (at == std::string_view::npos) return std::string(account);
    return std::string(account.substr(at + 1)).append("\\").append(account.substr(0, at));
}

ServiceError svc_reach_host(std::string_view host) {
    host = trim_left(host, "\\");
    const bool is_local =
        host.empty() || equal_ignoring_case(host, "localhost") || equal_ignoring_case(host, get_host_name());
    return is_local ? ServiceError::none : ServiceError::host_unavailable;
}

ServiceError svc_install(const ServiceSettings& settings) {
    platform::ServiceRecord service;
    ServiceError error = svc_reach_host(settings.host);
    if (error == ServiceError::none) error = apply(settings, service);
    return error == ServiceError::none ? platform::create_service(service) : error;
}

ServiceError svc_change_config(const ServiceSettings& settings) {
    if (const ServiceError error = svc_reach_host(settings.host); error != ServiceError::none) return error;
    std::optional<platform::ServiceRecord> service = platform::find_service(settings.name);
    if (!service) return ServiceError::does_not_exist;
    const ServiceError error = apply(settings, *service);
    return error == ServiceError::none ? platform::change_service(*service) : error;
}

ServiceError grant_account_right(std::string_view service_name, std::string_view account) {
    ServiceError error = platform::add_account_right(account, platform::kServiceLogonRight);
    if (service_name != svc_find_kind(tarv_service_kind::login)->name) return error;
    for (const std::string_view right : kLoginServiceRights) {
        if (error == ServiceError::none) error = platform::add_account_right(account, right);
    }
    return error;
}

std::optional<std::string> svc_installed_program(ServiceId service) {
    const std::optional<platform::ServiceRecord> installed = platform::find_service(svc_name(service).value_or(""));
    if (!installed) return std::nullopt;
    return installed->program();
}

}  // namespace tarv
