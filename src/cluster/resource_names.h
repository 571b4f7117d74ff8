// What the product's resources and their type are called on the cluster.
#pragma once

#include <string>
#include <string_view>

namespace tarv::cluster {

/// The type "Tarv Environment" is this agent, the program quenlar, linked into the agents' directory.
inline constexpr std::string_view kTypeName = "Tarv Environment";
inline constexpr std::string_view kEnvironmentAgent = "ocf:tarv:environment";
/// The disks of the cluster are the file systems that it mounts.
inline constexpr std::string_view kDiskAgent = "ocf:heartbeat:Filesystem";
/// Where a file system resource mounts its file system.
inline constexpr std::string_view kMountPointParameter = "directory";
/// The resource's one parameter: the environment's name.
inline constexpr std::string_view kEnvironmentParameter = "environment";

/// The id of the environment's resource, which must be an XML name: TarvEnvironment_NAME for a name of letters,
/// digits, '_', '-' and '.'; for any other name TarvEnvironment-NAME with each byte but letters, digits, '-' and '.'
/// written as '_' and two hexadecimal digits, so that no two names share an id.
std::string environment_resource_id(std::string_view environment);
/// "Tarv Environment (NAME)".
std::string environment_resource_description(std::string_view environment);

}  // namespace tarv::cluster
