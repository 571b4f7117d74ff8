// sotrel: puts an environment on this machine's cluster, takes it off again, or says what the cluster holds of the
// product. The banner goes to standard output, everything else to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cluster/inventory.h"
#include "env/settings/registry.h"
#include "platform/cluster_node.h"
#include "platform/file.h"
#include "programs/clurv/clurv.h"
#include "programs/kandel/kandel.h"

namespace {

/// The exit status of a command line that is not understood.
constexpr int kUsageError = 160;

void print_usage(FILE* to, const char* program) {
    std::fprintf(to, "Usage: %s (create <qrvname>|remove [<qrvname>]|diagnose [<qrvname>])\n", program);
}

int refuse(const char* program) {
    std::fprintf(stderr, "%s: incorrect parameter specified\n\t", program);
    print_usage(stderr, program);
    return kUsageError;
}

int report(const char* program, int result, const std::string& success) {
    if (result == 0) {
        std::fprintf(stderr, "%s\n", success.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", program, TarvReturnValueToString(result));
    }
    return result;
}

int create(const char* program, const char* environment) {
    return report(program, RegisterQrvOnCluster(environment),
                  std::string("Installation of Tarv Environment ") + environment + " on cluster succeeded!");
}

int remove(const char* program, const char* environment) {
    const std::string success =
        environment ? std::string("Removal of Tarv Environment ") + environment + " from cluster succeeded!"
                    : std::string("Removal of Tarv Environment Resource Type(s) from cluster succeeded!");
    return report(program, UnregisterQrvOnCluster(environment), success);
}

const char* state_name(int state) {
    switch (state) {
        case 0: return "Up";
        case 1: return "Down";
        case 2: return "Paused";
        case 3: return "Joining";
        case -1: return "Unknown";
        default: return "UNKNOWN";
    }
}

/// Prints a list numbered from its length down to 1.
void print_counted(char** names, int count) {
    for (int i = 0; i < count; ++i) std::fprintf(stderr, "\t%d:\t%s\n", count - i, names[i]);
}

bool diagnose_directory() {
    const std::string directory = tarv::GetGenericTarvDirectoryEx("/opt", tarv::kRegView64);
    if (const tarv::platform::Status there = tarv::platform::check_access(directory, tarv::platform::kMayRead);
        !there) {
        std::fprintf(stderr, "Failure determining generic Tarv directory.\nError message: %s.\n\n",
                     there.error().text().c_str());
        return false;
    }
    std::fprintf(stderr, "Generic Tarv directory: %s.\n\n", directory.c_str());
    return true;
}

bool diagnose_cluster() {
    const int is_cluster = IsCluster();
    const int error = errno;
    if (is_cluster || error == 0) {
        std::fprintf(stderr, "This tool is %srunning on a Windows Cluster.\n\n", is_cluster ? "" : "not ");
        return true;
    }
    std::fprintf(stderr,
                 "Could not determine whether this tool is running on a Windows Cluster. The error number is %d: %s\n",
                 error, std::strerror(error));
    return false;
}

/// The machine-wide directory of a node: this node's own, or another's where this node reaches its file systems.
std::optional<std::string> node_directory(const std::string& node, const std::optional<std::string>& this_node,
                                          std::string& error) {
    if (node == this_node) return tarv::GetGenericTarvDirectoryEx("/opt", tarv::kRegView64);
    return tarv::cluster::generic_directory_on_node(node, error);
}

void diagnose_nodes() {
    int count = 0;
    char** names = nullptr;
    if (!GetClusterNodes(&count, &names)) {
        std::fputs("Failure detecting cluster nodes.\n", stderr);
        return;
    }
    const std::optional<std::string> this_node = tarv::platform::cluster_node_name();
    std::fprintf(stderr, "Number of cluster nodes: %d\n", count);
    for (int i = 0; i < count; ++i) {
        std::fprintf(stderr, "\t%d:\t%s\n", count - i, names[i]);
        std::fprintf(stderr, "\t\t%s\n", state_name(GetStateOfClusterNode(names[i])));
        std::string error;
        if (const std::optional<std::string> directory = node_directory(names[i], this_node, error)) {
            std::fprintf(stderr, "\t\t%s\n", directory->c_str());
        } else {
            std::fprintf(stderr, "\t\tFailure detecting generic Tarv directory.\n\t\tError message: %s\n",
                         error.c_str());
        }
        char system_directory[256];
        if (TarvSysDirOnNode(names[i], system_directory, sizeof system_directory, 0)) {
            std::fprintf(stderr, "\t\t%s\n", system_directory);
        } else {
            std::fputs("\t\tFailure detecting Tarv system directory.\n", stderr);
        }
    }
    FreeClusterNodes(count, names);
}

void diagnose_disks() {
    struct Selection {
        int flags;
        const char* label;
    };
    static constexpr Selection kSelections[] = {
        {3, "cluster disks"},
        {2, "owned cluster disks"},
        {6, "owned cluster disks which are online"},
        {10, "cluster disks owned by current node"},
        {14, "online cluster disks owned by current node"},
        {1, "available/unused cluster disks"},
    };
    for (const Selection& selection : kSelections) {
        char** names = nullptr;
        const int count = GetClusterDriveLetters(&names, selection.flags);
        if (count == -1) {
            std::fprintf(stderr, "Failure detecting %s.\n", selection.label);
            continue;
        }
        std::fprintf(stderr, "Number of %s: %d\n", selection.label, count);
        print_counted(names, count);
        FreeClusterDriveLetters(names);
    }
}

void diagnose_group(const char* environment) {
    char group[260] = "";
    char** resources = nullptr;
    const int count = GetTarvClusterGroupResources(environment, nullptr, group, sizeof group, &resources, nullptr, 0);
    if (count <= 0) {
        std::fprintf(stderr, "Failure getting Tarv Cluster group resources for QRV name %s.\n", environment);
        return;
    }
    std::fprintf(stderr, "Resources in cluster group \"%s\", used by QRV %s:\n", group, environment);
    for (int i = count - 1; i >= 0; --i) std::fprintf(stderr, "\t%d:\t%s\n", i + 1, resources[i]);
    FreeTarvClusterGroupResources(resources);
}

int diagnose(const char* environment) {
    const bool directory_known = diagnose_directory();
    const bool cluster_known = diagnose_cluster();
    diagnose_nodes();
    std::fprintf(stderr, "\nNumber of Tarv Resource Types installed: %d.\n\n", TarvResourcesInstalled());
    std::fprintf(stderr, "Tarv Resource Types are %sin use.\n\n", TarvResourceTypesInUse() ? "" : "not ");
    diagnose_disks();
    if (!directory_known || !cluster_known) return 1;
    diagnose_group(environment ? environment : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    std::fputs("Installation program for Tarv on Microsoft Cluster Server\n", stdout);
    std::fputs(
        "Be very careful using this tool, since it may make irreversible changes in the Cluster "
        "administration!\n\n",
        stdout);
    std::fflush(stdout);
    const std::string_view command = argc > 1 ? argv[1] : "";
    const char* environment = argc > 2 ? argv[2] : nullptr;
    if (command == "--help") {
        print_usage(stdout, program);
        return 0;
    }
    if (command.starts_with('-')) {
        std::fprintf(stderr, "%s: unknown option %s\n", program, argv[1]);
        return refuse(program);
    }
    switch (command.empty() ? '\0' : command.front()) {
        case 'c':
            if (!environment) {
                print_usage(stderr, program);
                return kUsageError;
            }
            return create(program, environment);
        case 'r': return remove(program, environment);
        case 'd': return diagnose(environment);
        default: return refuse(program);
    }
}
