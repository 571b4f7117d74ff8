#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/framework.h"

namespace tarv {

/// Which service a program stands for.
struct ServiceIdentity {
    std::string name;
    std::string display_name;
    std::string environment;  // empty for a system-wide service, and for a root that is not registered
    std::string directory;
};

/// From where the program lies. A program that lies in no registered environment serves the one of $QRV.
ServiceIdentity identify_service(const ServiceProgram& program);

/// From the name that the service was started under; empty when that lacks the environment which it needs.
std::optional<ServiceIdentity> identify_service(const ServiceProgram& program, std::string_view service_name);

/// Makes the service's directory this process's root, and starts logging.
void enter_service_directory(const ServiceIdentity& service, std::string_view program_path);

/// Records the program's path and, unless there are none, the arguments for later starts. Failures are logged.
bool WriteArgsToRegistry(const ServiceIdentity& service, const std::vector<std::string>& arguments);

/// The recorded arguments; none when there are more than `max_count`.
std::vector<std::string> stored_arguments(const ServiceIdentity& service, size_t max_count);

void remove_stored_arguments(const ServiceIdentity& service);

}  // namespace tarv
