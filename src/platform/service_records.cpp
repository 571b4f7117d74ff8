#include "platform/service_records.h"

#include <strings.h>

#include <algorithm>
#include <set>

#include "platform/registry.h"

namespace tarv::platform {
namespace {

const std::string kServicesKey = "SYSTEM\\Services";
const std::string kRightsKey = "SYSTEM\\AccountRights";

std::string key_of(std::string_view name) {
    return kServicesKey + '\\' + std::string(name);
}

bool is_valid_name(std::string_view name) {
    return !name.empty() && name.find_first_of("/\\") == std::string_view::npos;
}

RegistryTree machine_registry() {
    return read_registry(Hive::kMachine).value_or({});
}

template <class Value>
Value value_of(const RegistryTree& registry, std::string_view key, std::string_view name) {
    const RegistryData* data = registry.find(key, name);
    const Value* value = data ? std::get_if<Value>(data) : nullptr;
    return value ? *value : Value();
}

ServiceRecord read_record(const RegistryTree& registry, std::string_view name) {
    const std::string key = key_of(name);
    const auto account = value_of<std::string>(registry, key, "ObjectName");
    return {.name = std::string(name),
            .display_name = value_of<std::string>(registry, key, "DisplayName"),
            .command_line = value_of<std::string>(registry, key, "ImagePath"),
            .start_type = static_cast<StartType>(value_of<uint32_t>(registry, key, "Start")),
            .group = value_of<std::string>(registry, key, "Group"),
            .dependencies = value_of<std::vector<std::string>>(registry, key, "Dependencies"),
            .account = account.empty() ? std::string(kSystemAccount) : account};
}

void write_record(RegistryTree& registry, const ServiceRecord& service) {
    const std::string key = key_of(service.name);
    registry.set(key, "DisplayName", service.display_name);
    registry.set(key, "ImagePath", service.command_line);
    registry.set(key, "Start", static_cast<uint32_t>(service.start_type));
    registry.set(key, "Group", service.group);
    registry.set(key, "Dependencies", service.dependencies);
    registry.set(key, "ObjectName", service.account);
}

/// Stores what `change` has done, unless it objects.
ServiceError update(const std::function<ServiceError(RegistryTree&)>& change) {
    ServiceError objection = ServiceError::none;
    const Status stored = update_registry(Hive::kMachine, [&](RegistryTree& registry) {
        objection = change(registry);
        return objection == ServiceError::none ? Status() : Error{ECANCELED};
    });
    if (stored || objection != ServiceError::none) return objection;
    return may_write_registry(Hive::kMachine) ? ServiceError::registry_failed : ServiceError::access_denied;
}

bool same_name(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool needs(const ServiceRecord& service, const ServiceRecord& other) {
    return std::ranges::any_of(service.dependencies, [&](const std::string& dependency) {
        return same_name(dependency, other.name) ||
               (!other.group.empty() && same_name(dependency, kGroupPrefix + other.group));
    });
}

void collect_dependents(const ServiceRecord& service, const std::vector<ServiceRecord>& all,
                        std::set<std::string>& seen, std::vector<ServiceRecord>& dependents) {
    for (const ServiceRecord& other : all) {
        if (!needs(other, service) || !seen.insert(other.name).second) continue;
        collect_dependents(other, all, seen, dependents);
        dependents.push_back(other);
    }
}

/// Rights are kept under the user id, since the registry would fold the case of a name.
std::optional<std::string> rights_key_of(std::string_view account) {
    const std::optional<Account> found = find_service_account(account);
    if (!found) return std::nullopt;
    return kRightsKey + '\\' + std::to_string(found->user_id);
}

}  // namespace

const char* describe(ServiceError error) {
    switch (error) {
        case ServiceError::none: return "No error.";
        case ServiceError::file_not_found: return "The service's program cannot be executed.";
        case ServiceError::access_denied: return "Access is denied.";
        case ServiceError::invalid_name: return "That is not a name for a service.";
        case ServiceError::registry_failed: return "The registry cannot be read or written.";
        case ServiceError::dependents_running: return "Other running services depend on this one.";
        case ServiceError::request_timeout: return "The service did not answer in time.";
        case ServiceError::already_running: return "The service is running already.";
        case ServiceError::disabled: return "The service is disabled.";
        case ServiceError::circular_dependency: return "The service depends on itself.";
        case ServiceError::does_not_exist: return "The service is not installed.";
        case ServiceError::cannot_accept_control: return "The service is still starting or stopping.";
        case ServiceError::not_active: return "The service is not running.";
        case ServiceError::process_aborted: return "The service's process has ended.";
        case ServiceError::dependency_failed: return "A service that this one needs did not start.";
        case ServiceError::logon_failed: return "The service cannot be started under its account.";
        case ServiceError::exists: return "The service is installed already.";
        case ServiceError::unknown_account: return "There is no such account.";
        case ServiceError::host_unavailable: return "The services of another machine cannot be reached.";
    }
    return "Unknown error.";
}

std::string ServiceRecord::program() const {
    const size_t start = command_line.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    if (command_line[start] != '"') return command_line.substr(start, command_line.find_first_of(" \t", start) - start);
    return command_line.substr(start + 1, command_line.find('"', start + 1) - start - 1);
}

ServiceError create_service(const ServiceRecord& service) {
    if (!is_valid_name(service.name)) return ServiceError::invalid_name;
    return update([&](RegistryTree& registry) {
        if (registry.has_key(key_of(service.name))) return ServiceError::exists;
        write_record(registry, service);
        return ServiceError::none;
    });
}

ServiceError change_service(const ServiceRecord& service) {
    if (!is_valid_name(service.name)) return ServiceError::invalid_name;
    return update([&](RegistryTree& registry) {
        if (!registry.has_key(key_of(service.name))) return ServiceError::does_not_exist;
        write_record(registry, service);
        return ServiceError::none;
    });
}

ServiceError delete_service(std::string_view name) {
    if (!is_valid_name(name)) return ServiceError::invalid_name;
    return update([&](RegistryTree& registry) {
        return registry.remove_key(key_of(name)) ? ServiceError::none : ServiceError::does_not_exist;
    });
}

std::optional<ServiceRecord> find_service(std::string_view name) {
    const RegistryTree registry = machine_registry();
    if (!is_valid_name(name) || !registry.has_key(key_of(name))) return std::nullopt;
    return read_record(registry, name);
}

std::vector<ServiceRecord> all_services() {
    const RegistryTree registry = machine_registry();
    std::vector<ServiceRecord> services;
    for (const std::string& name : registry.subkeys(kServicesKey)) services.push_back(read_record(registry, name));
    return services;
}

std::vector<ServiceRecord> dependencies_of(const ServiceRecord& service) {
    std::vector<ServiceRecord> services = all_services();
    std::erase_if(services, [&](const ServiceRecord& other) { return !needs(service, other); });
    return services;
}

std::vector<ServiceRecord> dependents_of(const ServiceRecord& service) {
    std::set<std::string> seen{service.name};
    std::vector<ServiceRecord> dependents;
    collect_dependents(service, all_services(), seen, dependents);
    return dependents;
}

std::optional<Account> find_service_account(std::string_view account) {
    if (account.starts_with(".\\")) account.remove_prefix(2);
    return find_account(std::string(account));
}

ServiceError add_account_right(std::string_view account, std::string_view right) {
    const std::optional<std::string> key = rights_key_of(account);
    if (!key) return ServiceError::unknown_account;
    return update([&](RegistryTree& registry) {
        registry.set(*key, right, uint32_t{1});
        return ServiceError::none;
    });
}

bool account_has_right(std::string_view account, std::string_view right) {
    const std::optional<std::string> key = rights_key_of(account);
    return key && value_of<uint32_t>(machine_registry(), *key, right) != 0;
}

}  // namespace tarv::platform
