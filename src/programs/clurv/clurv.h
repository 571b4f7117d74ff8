// The cluster library, for programs in any language: an environment as a resource of this machine's cluster, and
// what the cluster holds of the product. A null text counts as an empty one. Lists handed out belong to the caller,
// who gives them back to the matching Free function.
#pragma once

#include "platform/export.h"

extern "C" {

// These answer 0 or a negative result, whose text TarvReturnValueToString gives.

TARV_EXPORT int RegisterQrvOnCluster(const char* environment);
/// Without a name, only the resource type goes, when no resource uses it.
TARV_EXPORT int UnregisterQrvOnCluster(const char* environment);
TARV_EXPORT int TakeQrvOnLine(const char* environment);
TARV_EXPORT int TakeQrvOffLine(const char* environment);
TARV_EXPORT const char* TarvReturnValueToString(int result);

/// 1 with the nodes' names, or 0 with none when no cluster runs here.
TARV_EXPORT int GetClusterNodes(int* count, char*** names);
TARV_EXPORT void FreeClusterNodes(int count, char** names);
/// 0 up, 1 down, 2 paused (in standby), 3 joining; -1 for an unknown node or when the cluster does not answer.
TARV_EXPORT int GetStateOfClusterNode(const char* node);
/// The bin directory of the machine-wide programs on the node into `path`: 1 when it exists or, with `create`, was
/// made; else 0. Another node's directory cannot be read from here.
TARV_EXPORT int TarvSysDirOnNode(const char* node, char* path, int size, int create);
TARV_EXPORT int TarvResourcesInstalled();
TARV_EXPORT int TarvResourceTypesInUse();

/// `flags`: 1 the disks offered for new resources (none here), 2 the disk resources, with 4 only those on-line, with
/// 8 only those on this node. The list ends with a null entry. Returns how many, or -1 with no list.
TARV_EXPORT int GetClusterDriveLetters(char*** list, int flags);
TARV_EXPORT void FreeClusterDriveLetters(char** list);
/// The same names joined by "," into `text`; -1 when one does not fit, with those before it written.
TARV_EXPORT int GetClusterDriveLettersWithFixedBuffer(char* text, int flags, int size);

/// The resources of the environment's group, of the type `type` when one is given, the group's name into `group`
/// (`size` bytes). Returns how many, with the list set when there are any.
TARV_EXPORT int GetTarvClusterGroupResources(const char* environment, const char* type, char* group, int size,
                                             char*** list, int* install_type, int flags);
TARV_EXPORT void FreeTarvClusterGroupResources(char** list);
/// 1 when the environment's resource is in its group. `view64` chooses the registry's 64-bit view, else the other.
TARV_EXPORT int IsTarvEnvInstalledOnCluster(const char* environment, int view64, int* install_type);
}
