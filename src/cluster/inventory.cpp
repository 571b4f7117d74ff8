#include "cluster/inventory.h"

#include <algorithm>

#include "cluster/agent_type.h"
#include "cluster/events.h"
#include "cluster/resource_names.h"
#include "cluster/walks.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::cluster {
namespace {

std::string_view agent_of_type(std::string_view type) {
    if (type == kTypeName) return kEnvironmentAgent;
    if (type == "Physical Disk") return kDiskAgent;
    return type;
}

const ResourceStatus* find_resource(const ClusterStatus& status, std::string_view id) {
    const auto found = std::find_if(status.resources.begin(), status.resources.end(),
                                    [&](const ResourceStatus& resource) { return resource.id == id; });
    return found == status.resources.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::vector<std::string>> cluster_nodes() {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    if (!cluster) return std::nullopt;
    return cluster_node_names(*cluster).value_or(std::vector<std::string>());
}

NodeState node_state(std::string_view node) {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    const std::optional<ClusterStatus> status = cluster ? cluster->status() : std::nullopt;
    if (!status) return kNodeUnknown;
    for (const NodeStatus& known : status->nodes) {
        if (known.name != node) continue;
        if (known.online) return known.standby ? kNodePaused : kNodeUp;
        return known.pending ? kNodeJoining : kNodeDown;
    }
    return kNodeUnknown;
}

namespace {

/// Where this node reaches the file systems of another by its name, as the automounter's hosts map does.
constexpr std::string_view kDefaultNodeShares = "/net";

std::string node_shares() {
    const std::string shares = reg_query_value("Services", "Cluster", "NodeShares", kRegView64).value_or("");
    return shares.empty() ? std::string(kDefaultNodeShares) : shares;
}

/// The machine-wide directory of another node, below the place where its file systems are reached from here.
std::optional<std::string> remote_generic_directory(std::string_view node, std::string& error) {
    const std::string share = node_shares() + "/" + std::string(node);
    if (node.empty() || node.find('/') != std::string_view::npos || node == "." || node == "..") {
        error = formatted("'%s' names no node", std::string(node).c_str());
        return std::nullopt;
    }
    if (const platform::Status reached = platform::check_access(share, platform::kMayRead); !reached) {
        error = formatted("%s: %s", share.c_str(), reached.error().text().c_str());
        return std::nullopt;
    }
    return GetGenericTarvDirectoryEx(share + "/opt", kRegView64);
}

}  // namespace

std::optional<std::string> generic_directory_on_node(std::string_view node, std::string& error) {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    if (cluster && node == cluster->node_name()) return al_get_generic_dir(kRegView64);
    return remote_generic_directory(node, error);
}

std::optional<std::string> system_directory_on_node(std::string_view node, bool create) {
    std::string error;
    const std::optional<std::string> directory = generic_directory_on_node(node, error);
    if (!directory) {
        report_cluster_error(
            formatted("GetTarvSysDirOnNode: could not retrieve generic tarv directory (%s)", error.c_str()));
        return std::nullopt;
    }
    const std::string path = *directory + "/bin";
    if (platform::file_exists(path)) return path;
    if (!create) {
        report_cluster_error(formatted("GetTarvSysDirOnNode: directory %s not existent", path.c_str()));
        return std::nullopt;
    }
    if (!platform::make_directories(path)) {
        report_cluster_error(formatted("GetTarvSysDirOnNode: could not create directory %s", path.c_str()));
        return std::nullopt;
    }
    return path;
}

bool resource_type_installed() {
    return Pacemaker::open() && agent_type_installed();
}

bool resource_type_in_use() {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    const std::optional<std::vector<Primitive>> primitives = cluster ? cluster->primitives() : std::nullopt;
    return primitives && !cluster_resources_of_type(*primitives, kEnvironmentAgent).empty();
}

std::optional<std::vector<std::string>> cluster_drive_letters(int flags) {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    if (!cluster) return std::nullopt;
    std::vector<std::string> names;
    if (!(flags & kDiskResources)) return names;
    const std::optional<std::vector<Primitive>> primitives = cluster->primitives();
    if (!primitives) return std::nullopt;
    const std::optional<ClusterStatus> status =
        flags & (kOnlineDisks | kOwnDisks) ? cluster->status() : std::optional<ClusterStatus>();
    // Each disk is examined in turn, and the last one examined decides: when it cannot be read, nothing is given.
    bool last_failed = false;
    for (const Primitive* disk : cluster_resources_of_type(*primitives, kDiskAgent)) {
        last_failed = false;
        // A disk whose state is not known is neither on-line nor owned by anyone.
        const ResourceStatus* state = status ? find_resource(*status, disk->id) : nullptr;
        if ((flags & kOnlineDisks) && !(state && state->active && state->role == "Started")) continue;
        const auto owned_here = [&](const std::string& owner) {
            return equal_ignoring_case(owner, cluster->node_name());
        };
        if ((flags & kOwnDisks) && !(state && std::any_of(state->nodes.begin(), state->nodes.end(), owned_here))) {
            continue;
        }
        const std::vector<std::string> mount_points = cluster_partition_names(*disk);
        last_failed = mount_points.empty();
        names.insert(names.end(), mount_points.begin(), mount_points.end());
    }
    if (last_failed) return std::nullopt;
    return names;
}

GroupResources environment_group_resources(std::string_view environment, std::string_view type, int* install_type,
                                           int flags) {
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    const std::vector<Primitive> primitives =
        cluster ? cluster->primitives().value_or(std::vector<Primitive>()) : std::vector<Primitive>();
    const std::vector<EnvironmentGroup> groups =
        qrv_cluster_group(cluster ? &*cluster : nullptr, primitives, environment, install_type, flags);
    if (groups.empty()) return {};
    GroupResources found{groups.front().name, {}};
    for (const Primitive* resource : cluster_group_walk(primitives, found.group, agent_of_type(type))) {
        found.resources.push_back(resource->id);
    }
    return found;
}

bool environment_installed_on_cluster(std::string_view environment, int flags, int* install_type) {
    const GroupResources group =
        environment_group_resources(environment, {}, install_type, flags ? kRegView64 : kRegView32);
    if (group.resources.empty()) return false;
    const std::optional<Pacemaker> cluster = Pacemaker::open();
    const std::optional<std::vector<Primitive>> primitives = cluster ? cluster->primitives() : std::nullopt;
    if (!primitives) return false;
    const std::string id = environment_resource_id(environment);
    return std::any_of(primitives->begin(), primitives->end(), [&](const Primitive& p) { return p.id == id; });
}

}  // namespace tarv::cluster
