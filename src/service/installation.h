// Installing and changing services. The product's own get their place in the order of starting from their names:
// the login service comes first, then an environment's shared memory, then its job daemon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/service_records.h"
#include "service/kinds.h"

namespace tarv {

using platform::ServiceError;

/// `domain\user` for `user@domain`; any other account as it is.
std::string UpnToDomainName(std::string_view account);

/// Only this machine's services can be managed: `none` for an empty host and for this machine's names.
ServiceError svc_reach_host(std::string_view host);

struct ServiceSettings {
    std::string name;
    std::string display_name;
    platform::StartType start_type = platform::StartType::automatic;
    /// Left out, a change keeps what is there. An empty account is the system's.
    std::optional<std::string> program{};
    std::optional<std::string> account{};
    std::string host{};
};

/// Both first grant the account the rights that the service needs. A password is neither needed nor kept.
ServiceError svc_install(const ServiceSettings& settings);
ServiceError svc_change_config(const ServiceSettings& settings);

ServiceError grant_account_right(std::string_view service_name, std::string_view account);

/// The program of an installed service.
std::optional<std::string> svc_installed_program(ServiceId service);

}  // namespace tarv
