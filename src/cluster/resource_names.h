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

/// Whether the name can be part of an XML id, as a resource's name must: letters, digits, '_', '-' and '.'.
bool is_resource_name(std::string_view environment);

/// TarvEnvironment_NAME.
std::string environment_resource_id(std::string_view environment);
/// "Tarv Environment (NAME)".
std::string environment_resource_description(std::string_view environment);

}  // namespace tarv::cluster
