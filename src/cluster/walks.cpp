#include "cluster/walks.h"

#include <algorithm>
#include <cstdlib>

#include "cluster/resource_names.h"
#include "env/settings/registry.h"

namespace tarv::cluster {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::optional<std::vector<std::string>> cluster_node_names(const Pacemaker& cluster) {
    const std::optional<ClusterStatus> status = cluster.status();
    if (!status) return std::nullopt;
    std::vector<std::string> names;
    for (const NodeStatus& node : status->nodes) names.push_back(node.name);
    return names;
}

std::vector<const Primitive*> cluster_resources_of_type(const std::vector<Primitive>& primitives,
                                                        std::string_view agent) {
    std::vector<const Primitive*> found;
    for (const Primitive& primitive : primitives) {
        if (primitive.agent == agent) found.push_back(&primitive);
    }
    return found;
}

std::vector<const Primitive*> cluster_group_walk(const std::vector<Primitive>& primitives, std::string_view group,
                                                 std::string_view agent) {
    std::vector<const Primitive*> found;
    for (const Primitive& primitive : primitives) {
        if (primitive.group.empty() || (!group.empty() && primitive.group != group)) continue;
        if (!agent.empty() && primitive.agent != agent) continue;
        found.push_back(&primitive);
    }
    return found;
}

std::vector<std::string> cluster_partition_names(const Primitive& disk) {
    const auto mount_point = disk.parameters.find(std::string(kMountPointParameter));
    if (mount_point == disk.parameters.end() || mount_point->second.empty()) return {};
    return {mount_point->second};
}

bool holds_directory(std::string_view mount_point, std::string_view directory) {
    mount_point = without_trailing_slashes(mount_point);
    directory = without_trailing_slashes(directory);
    if (!mount_point.starts_with('/') || !directory.starts_with(mount_point)) return false;
    return mount_point == "/" || directory.size() == mount_point.size() || directory[mount_point.size()] == '/';
}

std::vector<EnvironmentGroup> qrv_cluster_group(const Pacemaker* cluster, const std::vector<Primitive>& primitives,
                                                std::string_view environment, int* install_type, int flags) {
    const std::optional<std::vector<std::string>> nodes = cluster ? cluster_node_names(*cluster) : std::nullopt;
    std::optional<std::string> directory;
    if (!environment.empty() && (!nodes || !nodes->empty())) directory = reg_query_value(environment, {}, "QRV", flags);
    if (!directory) {
        if (install_type) *install_type = 0;
        return {};
    }
    if (install_type) {
        const std::optional<std::string> type = reg_query_value(environment, {}, "InstallType", flags);
        if (type) *install_type = std::atoi(type->c_str());
    }

    struct Holder {
        const Primitive* disk;
        std::string mount_point;
    };
    std::vector<Holder> holders;
    for (const Primitive* disk : cluster_group_walk(primitives, {}, kDiskAgent)) {
        const std::vector<std::string> names = cluster_partition_names(*disk);
        if (!names.empty() && holds_directory(names.front(), *directory)) holders.push_back({disk, names.front()});
    }
    std::stable_sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) {
        return without_trailing_slashes(a.mount_point).size() > without_trailing_slashes(b.mount_point).size();
    });
    std::vector<EnvironmentGroup> groups;
    for (const Holder& holder : holders) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const EnvironmentGroup& known) { return known.name == holder.disk->group; });
        if (group == groups.end()) group = groups.insert(groups.end(), {holder.disk->group, {}});
        group->mount_points.push_back(holder.mount_point);
    }
    return groups;
}

}  // namespace tarv::cluster
