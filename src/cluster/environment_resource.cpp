#include "cluster/environment_resource.h"

#include <algorithm>
#include <cstdio>

#include "cluster/agent_type.h"
#include "cluster/events.h"
#include "cluster/resource_names.h"
#include "cluster/results.h"
#include "cluster/walks.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "platform/library.h"
#include "service/kinds.h"
#include "util/strings.h"

namespace tarv::cluster {
namespace {

/// The cluster of this machine and the bin directory of the machine-wide programs, which holds the agent.
/// The type's administration extension, which the product installs beside the agent where it has one.
constexpr std::string_view kExtensionLibrary = "quenlarex.so";

struct OpenCluster {
    Pacemaker pacemaker;
    std::string bin_directory;
};

std::string error_text(const platform::Error& error) {
    return formatted("The error number is %d: %s", error.number, error.text().c_str());
}

/// The bin directory of the machine-wide programs, or nothing after its two events.
std::optional<std::string> bin_directory() {
    std::string failure;
    const std::string directory = get_generic_service_dir({}, kRegView64, failure).value_or("");
    if (const platform::Status there = platform::check_access(directory, platform::kMayRead); !there) {
        report_cluster_error(formatted("GetTarvSysDir: could not retrieve generic tarv directory (%s)",
                                       failure.empty() ? error_text(there.error()).c_str() : failure.c_str()));
        report_cluster_error("OpenTarvCluster: unable to retrieve tarv system directory on current node");
        return std::nullopt;
    }
    return directory + "/bin";
}

/// ClusterResult when the cluster cannot be opened.
int open_cluster(std::optional<OpenCluster>& opened) {
    std::optional<Pacemaker> pacemaker = Pacemaker::open();
    if (!pacemaker) {
        report_cluster_error("OpenTarvCluster: could not open a handle to the cluster");
        return kNoCluster;
    }
    std::optional<std::string> bin = bin_directory();
    if (!bin) return kNoSystemDirectory;
    opened.emplace(OpenCluster{std::move(*pacemaker), std::move(*bin)});
    return kClusterDone;
}

/// Takes the server of the type's administration extension out, where the extension is installed beside the agent.
/// Its outcome changes no result.
void unregister_extension_server() {
    const std::optional<std::string> bin = bin_directory();
    if (!bin) return;
    std::fputs("Unregister cluster admin extension DLLs\n", stderr);
    const std::string path = *bin + '/' + std::string(kExtensionLibrary);
    const platform::Library extension = platform::Library::load(path);
    if (!extension) return;
    using UnregisterServer = int();
    const auto unregister = reinterpret_cast<UnregisterServer*>(extension.find("DllUnregisterServer"));
    if (!unregister) {
        report_cluster_error(
            formatted("UnregisterComServer: unable to get correct function pointer to DllUnregisterServer in module %s",
                      path.c_str()));
        report_cluster_error(
            formatted("UnregisterTarv: could not unregister resource extension DLL %s", kExtensionLibrary.data()));
        return;
    }
    (void)unregister();
}

const Primitive* find_primitive(const std::vector<Primitive>& primitives, std::string_view id) {
    const auto found =
        std::find_if(primitives.begin(), primitives.end(), [&](const Primitive& p) { return p.id == id; });
    return found == primitives.end() ? nullptr : &*found;
}

const ResourceStatus* find_resource(const ClusterStatus& status, std::string_view id) {
    const auto found = std::find_if(status.resources.begin(), status.resources.end(),
                                    [&](const ResourceStatus& resource) { return resource.id == id; });
    return found == status.resources.end() ? nullptr : &*found;
}

/// Whether the resource has come to the role: on-line is Started on a node, off-line is running nowhere.
bool has_role(const Pacemaker& cluster, std::string_view id, TargetRole role) {
    const std::optional<ClusterStatus> status = cluster.status();
    const ResourceStatus* resource = status ? find_resource(*status, id) : nullptr;
    if (!resource) return role == TargetRole::stopped && status;
    if (role == TargetRole::stopped) return !resource->active && resource->nodes.empty();
    return resource->active && !resource->failed && resource->role == "Started";
}

/// Asks for the role, waits for the cluster, and looks whether the resource got there.
ToolOutcome change_role(const Pacemaker& cluster, std::string_view id, TargetRole role) {
    if (role == TargetRole::started) (void)cluster.clean_up(id);
    ToolOutcome changed = cluster.set_target_role(id, role);
    if (changed && !has_role(cluster, id, role)) {
        changed = {-1, role == TargetRole::started ? "the resource did not start" : "the resource did not stop"};
    }
    return changed;
}

/// The primitive element of a new environment resource: off-line, watched at both depths.
std::string resource_xml(std::string_view environment) {
    const std::string id = environment_resource_id(environment);
    return formatted(
        "<primitive id=\"%1$s\" class=\"ocf\" provider=\"tarv\" type=\"environment\" description=\"%2$s\">"
        "<meta_attributes id=\"%1$s-meta_attributes\">"
        "<nvpair id=\"%1$s-meta_attributes-target-role\" name=\"target-role\" value=\"Stopped\"/>"
        "</meta_attributes>"
        "<operations>"
        "<op id=\"%1$s-start-0\" name=\"start\" interval=\"0s\" timeout=\"120s\"/>"
        "<op id=\"%1$s-stop-0\" name=\"stop\" interval=\"0s\" timeout=\"120s\"/>"
        "<op id=\"%1$s-monitor-5s\" name=\"monitor\" interval=\"5s\" timeout=\"20s\"/>"
        "<op id=\"%1$s-monitor-60s\" name=\"monitor\" interval=\"60s\" timeout=\"30s\">"
        "<instance_attributes id=\"%1$s-monitor-60s-instance_attributes\">"
        "<nvpair id=\"%1$s-monitor-60s-depth\" name=\"OCF_CHECK_LEVEL\" value=\"10\"/>"
        "</instance_attributes></op>"
        "</operations></primitive>",
        xml_escaped(id).c_str(), xml_escaped(environment_resource_description(environment)).c_str());
}

bool has_directory(std::string_view environment) {
    return !environment.empty() && reg_query_value(environment, {}, "QRV", kRegView64).has_value();
}

/// Whether the resource stands in the group after its first disk, which the cluster then starts before it.
bool depends_on_disk(const std::vector<Primitive>& primitives, std::string_view group, std::string_view id) {
    bool disk_seen = false;
    for (const Primitive& primitive : primitives) {
        if (primitive.group != group) continue;
        if (primitive.agent == kDiskAgent) disk_seen = true;
        if (primitive.id == id) return disk_seen;
    }
    return false;
}

}  // namespace

int register_environment(std::string_view environment) {
    std::optional<OpenCluster> cluster;
    if (const int opened = open_cluster(cluster); opened != kClusterDone) return opened;
    const Pacemaker& pacemaker = cluster->pacemaker;
    if (!has_directory(environment)) return kUnknownEnvironment;
    const std::string name(environment);

    std::optional<std::vector<Primitive>> primitives = pacemaker.primitives();
    const std::vector<EnvironmentGroup> groups =
        primitives ? qrv_cluster_group(&pacemaker, *primitives, environment, nullptr, kRegView64)
                   : std::vector<EnvironmentGroup>();
    if (groups.empty()) return kNoGroup;
    const std::string& group = groups.front().name;

    std::fputs("Create resource type\n", stderr);
    if (const platform::Status created = create_agent_type(cluster->bin_directory); !created) {
        report_cluster_error(formatted("CreateResType: unable to create resource type %s: %s", kTypeName.data(),
                                       error_text(created.error()).c_str()));
        return kTypeNotCreated;
    }

    const std::string id = environment_resource_id(environment);
    if (find_primitive(*primitives, id)) {
        (void)change_role(pacemaker, id, TargetRole::stopped);
    } else if (const ToolOutcome created = pacemaker.create_primitive(group, resource_xml(environment)); !created) {
        report_cluster_error(
            formatted("RegisterQrvOnClusterEx: unable to create tarv environment resource for QRV %s: %s", name.c_str(),
                      created.text().c_str()));
        return kResourceNotCreated;
    }

    if (const ToolOutcome set = pacemaker.set_parameter(id, kEnvironmentParameter, environment); !set) {
        report_cluster_error(formatted(
            "RegisterQrvOnClusterEx: unable to set private properties of the tarv environment resource for QRV %s: %s",
            name.c_str(), set.text().c_str()));
        return kNoProperties;
    }

    // The group's disks, walked in a configuration that cannot be read, are none; a disk that the walk finds is
    // there to depend on, so that no disk fails to open.
    primitives = pacemaker.primitives();
    if (!primitives || cluster_group_walk(*primitives, group, kDiskAgent).empty()) return kNoDisk;
    if (!depends_on_disk(*primitives, group, id)) {
        const Primitive* resource = find_primitive(*primitives, id);
        report_cluster_error(
            formatted("RegisterQrvOnClusterEx: unable to set dependency on the %s resource for QRV %s: %s",
                      kTypeName.data(), name.c_str(),
                      formatted("the resource stands in the group \"%s\", not after the disk of \"%s\"",
                                resource ? resource->group.c_str() : "", group.c_str())
                          .c_str()));
        return kNoDependency;
    }

    if (!svc_mark_environment_clustered(environment, kRegView64, true) ||
        !svc_mark_machine_clustered(kRegView64, true)) {
        return kNotMarked;
    }

    // The registration is done: whether the environment comes up is the cluster's to watch and to tell.
    (void)change_role(pacemaker, id, TargetRole::started);
    return kClusterDone;
}

int unregister_environment(std::string_view environment) {
    std::optional<OpenCluster> cluster;
    if (const int opened = open_cluster(cluster); opened != kClusterDone) return opened;
    const Pacemaker& pacemaker = cluster->pacemaker;

    if (!environment.empty()) {
        if (!has_directory(environment)) return kUnknownEnvironment;
        const std::string id = environment_resource_id(environment);
        std::fprintf(stderr, "Remove cluster resource: %s\n", id.c_str());
        const std::optional<std::vector<Primitive>> primitives = pacemaker.primitives();
        if (primitives && find_primitive(*primitives, id)) {
            if (const ToolOutcome offline = change_role(pacemaker, id, TargetRole::stopped); !offline) {
                report_cluster_error(formatted("UnRegisterQrvOnClusterEx: could not delete resource %s: %s", id.c_str(),
                                               offline.text().c_str()));
                return kNotOffline;
            }
            if (const ToolOutcome deleted = pacemaker.delete_primitive(id); !deleted) {
                report_cluster_error(formatted("UnRegisterQrvOnClusterEx: could not delete resource %s: %s", id.c_str(),
                                               deleted.text().c_str()));
                return kResourceNotDeleted;
            }
        }
    }

    // A use that cannot be looked up counts as none.
    const std::optional<std::vector<Primitive>> left = pacemaker.primitives();
    if (!left) report_cluster_error("ResourceInUse: could not open a cluster handle");
    if (left && !cluster_resources_of_type(*left, kEnvironmentAgent).empty()) {
        report_cluster_error(
            formatted("UnRegisterQrvOnClusterEx: resource %s still in use, remove them using Cluster Administrator!",
                      kTypeName.data()));
        return kTypeInUse;
    }

    std::fputs("Remove Tarv cluster resource types\n", stderr);
    if (const platform::Status removed = remove_agent_type(); !removed) {
        report_cluster_error(formatted("RemoveResType: unable to remove resource type %s: %s", kTypeName.data(),
                                       error_text(removed.error()).c_str()));
        report_cluster_error(
            formatted("UnRegisterQrvOnClusterEx: could not remove resource type: %s", kTypeName.data()));
        return kTypeNotRemoved;
    }

    unregister_extension_server();

    // Marks that stay are harmless: they only tell that the cluster may start the services.
    (void)svc_mark_environment_clustered(environment, kRegView64, false);
    (void)svc_mark_machine_clustered(kRegView64, false);
    return kClusterDone;
}

namespace {

int take_to(std::string_view environment, TargetRole role) {
    const std::string id = environment.empty() ? std::string() : environment_resource_id(environment);
    const std::optional<Pacemaker> pacemaker = Pacemaker::open();
    if (!pacemaker) return kNoCluster;
    const std::optional<std::vector<Primitive>> primitives = pacemaker->primitives();
    if (id.empty() || !primitives || !find_primitive(*primitives, id)) return kResourceNotOpened;
    if (change_role(*pacemaker, id, role)) return kClusterDone;
    return role == TargetRole::started ? kNotOnline : kNotOffline;
}

}  // namespace

int take_environment_online(std::string_view environment) {
    return take_to(environment, TargetRole::started);
}

int take_environment_offline(std::string_view environment) {
    return take_to(environment, TargetRole::stopped);
}

}  // namespace tarv::cluster
