// Whether this machine is a node of a failover cluster, as the cluster's own tool `crm_node` says.
#pragma once

#include <optional>
#include <string>

namespace tarv::platform {

/// This machine's name in the cluster that runs on it. Empty when there is none: errno is then 0 when the tool
/// answered that no cluster runs here, and the system's error when it could not be run at all.
std::optional<std::string> cluster_node_name();

/// Whether a cluster runs on this machine; errno as for cluster_node_name.
bool is_cluster_node();

/// Where a cluster tool lies: along PATH, else in /usr/sbin, where the cluster's packages put them.
std::string cluster_tool_path(const std::string& tool);

}  // namespace tarv::platform
