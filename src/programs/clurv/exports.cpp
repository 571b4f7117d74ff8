#include <cstdlib>
#include <cstring>

#include "cluster/environment_resource.h"
#include "cluster/events.h"
#include "cluster/inventory.h"
#include "cluster/results.h"
#include "programs/clurv/clurv.h"

using namespace tarv;
using namespace tarv::cluster;

namespace {

std::string_view text(const char* value) {
    return value ? value : "";
}

/// What could not be allocated when a list is handed out.
enum class ListFault { none, array, name };

/// A list in the C form: each name and the array allocated apart, the array ended by a null entry. Null when memory
/// ran out, with nothing left allocated and `fault` saying for what.
char** handed_out(const std::vector<std::string>& names, ListFault* fault = nullptr) {
    char** list = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
    if (!list) {
        if (fault) *fault = ListFault::array;
        return nullptr;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        list[i] = ::strdup(names[i].c_str());
        if (!list[i]) {
            FreeClusterDriveLetters(list);
            if (fault) *fault = ListFault::name;
            return nullptr;
        }
    }
    return list;
}

/// Copies as much as fits, and always ends the copy.
void copy_cut(std::string_view from, char* into, int size) {
    if (!into || size <= 0) return;
    const size_t length = std::min(from.size(), static_cast<size_t>(size) - 1);
    if (length > 0) std::memcpy(into, from.data(), length);
    into[length] = '\0';
}

}  // namespace

int RegisterQrvOnCluster(const char* environment) {
    return register_environment(text(environment));
}

int UnregisterQrvOnCluster(const char* environment) {
    return unregister_environment(text(environment));
}

int TakeQrvOnLine(const char* environment) {
    return take_environment_online(text(environment));
}

int TakeQrvOffLine(const char* environment) {
    return take_environment_offline(text(environment));
}

const char* TarvReturnValueToString(int result) {
    return cluster_result_text(result);
}

int GetClusterNodes(int* count, char*** names) {
    *count = 0;
    *names = nullptr;
    const std::optional<std::vector<std::string>> nodes = cluster_nodes();
    if (!nodes) return 0;
    if (nodes->empty()) return 1;
    ListFault fault = ListFault::none;
    *names = handed_out(*nodes, &fault);
    if (!*names) {
        report_cluster_error(fault == ListFault::array
                                 ? "GetClusterNodeNames: Could not allocate memory for node table"
                                 : "GetClusterNodeNames: Could not allocate memory for cluster name");
        return 0;
    }
    *count = static_cast<int>(nodes->size());
    return 1;
}

void FreeClusterNodes(int count, char** names) {
    if (!names) return;
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

int GetStateOfClusterNode(const char* node) {
    return node_state(text(node));
}

int TarvSysDirOnNode(const char* node, char* path, int size, int create) {
    copy_cut({}, path, size);
    const std::optional<std::string> directory = system_directory_on_node(text(node), create != 0);
    if (!directory) return 0;
    copy_cut(*directory, path, size);
    return 1;
}

int TarvResourcesInstalled() {
    return resource_type_installed();
}

int TarvResourceTypesInUse() {
    return resource_type_in_use();
}

int GetClusterDriveLetters(char*** list, int flags) {
    *list = nullptr;
    const std::optional<std::vector<std::string>> names = cluster_drive_letters(flags);
    if (!names) return -1;
    *list = handed_out(*names);
    if (!*list) return -1;
    return static_cast<int>(names->size());
}

void FreeClusterDriveLetters(char** list) {
    if (!list) return;
    for (char** name = list; *name; ++name) std::free(*name);
    std::free(list);
}

int GetClusterDriveLettersWithFixedBuffer(char* text, int flags, int size) {
    const std::optional<std::vector<std::string>> names = cluster_drive_letters(flags);
    if (!names) return -1;
    if (names->empty()) return 0;
    std::string joined;
    for (const std::string& name : *names) {
        const size_t needed = joined.size() + (joined.empty() ? 0 : 1) + name.size();
        if (size <= 0 || needed > static_cast<size_t>(size) - 1) {
            copy_cut(joined, text, size);
            return -1;
        }
        if (!joined.empty()) joined += ',';
        joined += name;
    }
    copy_cut(joined, text, size);
    return static_cast<int>(names->size());
}

int GetTarvClusterGroupResources(const char* environment, const char* type, char* group, int size, char*** list,
                                 int* install_type, int flags) {
    const GroupResources found = environment_group_resources(text(environment), text(type), install_type, flags);
    if (!found.group.empty()) copy_cut(found.group, group, size);
    if (found.resources.empty()) return 0;
    char** names = handed_out(found.resources);
    if (!names) return 0;
    *list = names;
    return static_cast<int>(found.resources.size());
}

void FreeTarvClusterGroupResources(char** list) {
    FreeClusterDriveLetters(list);
}

int IsTarvEnvInstalledOnCluster(const char* environment, int view64, int* install_type) {
    return environment_installed_on_cluster(text(environment), view64, install_type);
}
