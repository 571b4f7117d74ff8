// The enumerations that the environment resource and the inventory queries share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/pacemaker.h"

namespace tarv::cluster {

/// The cluster's nodes in its order; nothing when the cluster does not say.
std::optional<std::vector<std::string>> cluster_node_names(const Pacemaker& cluster);

/// The primitives of this agent, in the configuration's order.
std::vector<const Primitive*> cluster_resources_of_type(const std::vector<Primitive>& primitives,
                                                        std::string_view agent);

/// The primitives in groups, or in the group `group` when one is named, of the agent `agent` when one is named.
std::vector<const Primitive*> cluster_group_walk(const std::vector<Primitive>& primitives, std::string_view group,
                                                 std::string_view agent);

/// What a disk offers the environments: the directory at which its file system is mounted.
std::vector<std::string> cluster_partition_names(const Primitive& disk);

/// Whether the file system mounted at `mount_point` holds `directory`, by whole components.
bool holds_directory(std::string_view mount_point, std::string_view directory);

struct EnvironmentGroup {
    std::string name;
    std::vector<std::string> mount_points;  // those of its disks that hold the environment
};

/// The groups with a disk that holds the environment's directory, the one whose mount point is closest first: the
/// environment's group. Empty when the environment has no directory or no such disk is configured. `cluster` is null
/// when no cluster runs here; the directory is read all the same. `install_type`, when given, becomes 0 when the
/// environment has no directory, and its installation type when one is recorded; otherwise it stays as it was.
std::vector<EnvironmentGroup> qrv_cluster_group(const Pacemaker* cluster, const std::vector<Primitive>& primitives,
                                                std::string_view environment, int* install_type, int flags);

}  // namespace tarv::cluster
