// The services that are installed on this machine. They are kept in the machine's registry; their names ignore case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/account.h"

namespace tarv::platform {

/// The numbers are those that the service library's callers know.
enum class ServiceError : uint32_t {
    none = 0,
    file_not_found = 2,
    access_denied = 5,
    invalid_name = 123,
    registry_failed = 1016,
    dependents_running = 1051,
    request_timeout = 1053,
    already_running = 1056,
    disabled = 1058,
    circular_dependency = 1059,
    does_not_exist = 1060,
    cannot_accept_control = 1061,
    not_active = 1062,
    process_aborted = 1067,
    dependency_failed = 1068,
    logon_failed = 1069,
    exists = 1073,
    unknown_account = 1332,
    host_unavailable = 1722,
};

const char* describe(ServiceError error);

/// Only recorded: what starts at boot is the system's own service manager's business.
enum class StartType : uint32_t { automatic = 2, demand = 3, disabled = 4 };

/// A service with this account runs as whoever starts it.
inline constexpr std::string_view kSystemAccount = "LocalSystem";

/// Marks a dependency as one on a whole group.
inline constexpr char kGroupPrefix = '+';

struct ServiceRecord {
    std::string name;
    std::string display_name;
    std::string command_line;  // the program's path, in double quotes if it holds blanks
    StartType start_type = StartType::automatic;
    std::string group{};
    std::vector<std::string> dependencies{};
    std::string account{kSystemAccount};

    std::string program() const;
};

ServiceError create_service(const ServiceRecord& service);
ServiceError change_service(const ServiceRecord& service);
/// A running service runs on, and can still be stopped.
ServiceError delete_service(std::string_view name);

std::optional<ServiceRecord> find_service(std::string_view name);
std::vector<ServiceRecord> all_services();

/// The installed services that `service` needs, by name or by group.
std::vector<ServiceRecord> dependencies_of(const ServiceRecord& service);
/// Those that need it, directly or not, each before the ones that it needs.
std::vector<ServiceRecord> dependents_of(const ServiceRecord& service);

/// Without this right no service is started under an account.
inline constexpr std::string_view kServiceLogonRight = "SeServiceLogonRight";

/// The account that is written `user`, `.\user` or, where the machine has joined a domain, `domain\user`.
std::optional<Account> find_service_account(std::string_view account);

ServiceError add_account_right(std::string_view account, std::string_view right);
bool account_has_right(std::string_view account, std::string_view right);

}  // namespace tarv::platform
