// The results of the cluster operations, which the cluster library's callers know by their numbers.
#pragma once

namespace tarv::cluster {

enum ClusterResult : int {
    kClusterDone = 0,
    kNoCluster = -1,
    kAgentsMissing = -2,  // never given: a missing agent fails its type's creation
    kNoSystemDirectory = -3,
    kTypeNotCreated = -4,
    kExtensionsFailed = -5,  // never given: no administration extension exists here
    kTypeInUse = -6,
    kNotInitialised = -7,  // never given
    kUnknownEnvironment = -8,
    kNoGroup = -9,
    kNotMarked = -10,
    kTypeNotRemoved = -11,
    kResourceNotOpened = -12,
    kResourceNotCreated = -13,
    kResourceNotDeleted = -14,
    kNoDisk = -15,
    kDiskNotOpened = -16,  // never given: a disk that the walk finds is there to depend on
    kNoDependency = -17,
    kNoProperties = -18,
    kNotOnline = -19,
    kNotOffline = -20,
};

/// The text of a result; a number that is none has a text of its own.
const char* cluster_result_text(int result);

}  // namespace tarv::cluster
