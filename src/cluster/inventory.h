// What the cluster holds of the product: its nodes, the bin directory on a node, the type and its use, the disks'
// mount points and the resources of an environment's group. They answer "nothing" rather than fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::cluster {

/// Nothing when no cluster runs here; an empty list when it does not name its nodes.
std::optional<std::vector<std::string>> cluster_nodes();

/// The states that the cluster's callers know.
enum NodeState : int { kNodeUnknown = -1, kNodeUp = 0, kNodeDown = 1, kNodePaused = 2, kNodeJoining = 3 };
NodeState node_state(std::string_view node);

/// The directory of the machine-wide programs on `node`: this node's own, or another's as this node reaches it, below
/// the folder of the node's name in the place that the machine's value NodeShares of SOFTWARE\Tarv\Services\Cluster
/// names (by default /net, the automounter's hosts map). Nothing, and why in `error`, when it cannot be reached.
std::optional<std::string> generic_directory_on_node(std::string_view node, std::string& error);
/// Its bin directory, which must exist or, with `create`, be made.
std::optional<std::string> system_directory_on_node(std::string_view node, bool create);

bool resource_type_installed();
bool resource_type_in_use();

// Which disks a drive query selects.
inline constexpr int kAvailableDisks = 1;  // the cluster offers none for new file systems here
inline constexpr int kDiskResources = 2;
inline constexpr int kOnlineDisks = 4;
inline constexpr int kOwnDisks = 8;

/// The mount points of the selected disks; nothing when the cluster, or the last disk examined, does not answer.
std::optional<std::vector<std::string>> cluster_drive_letters(int flags);

struct GroupResources {
    std::string group;
    std::vector<std::string> resources;  // in the group's order
};

/// The resources of the environment's group, of the resource type `type` when one is given: an agent such as
/// ocf:heartbeat:Filesystem, or "Tarv Environment" or "Physical Disk" for the agents of the environments and the
/// disks. `install_type` as `qrv_cluster_group` leaves it; `group` is empty when the environment has none.
GroupResources environment_group_resources(std::string_view environment, std::string_view type, int* install_type,
                                           int flags);

/// Whether the environment's group has resources and the cluster holds the environment's resource.
bool environment_installed_on_cluster(std::string_view environment, int flags, int* install_type);

}  // namespace tarv::cluster
