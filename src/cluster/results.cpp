#include "cluster/results.h"

namespace tarv::cluster {
namespace {

constexpr const char* kTexts[] = {
    "The operation was successful",
    "This operation must be performed on a Cluster Server enabled node",
    "Could not locate all cluster resource DLLs",
    "Could not retrieve Tarv system dir on current node",
    "Could not create cluster resource type",
    "Could not (un)register resource type extension DLLs",
    "Resource type is in use and couldn't be deleted",
    "Internal error: Cluster API not initialized",
    "Invalid QRV name specified. Could not find QRV in the registry",
    "Invalid cluster group specified. Group does not exist on the cluster",
    "Could not mark QRV as clustered in the registry",
    "Could not create cluster resource type",
    "Could not open QRV cluster resource",
    "Could not create QRV cluster resource",
    "Could not delete QRV cluster resource",
    "Could not determine a physical disk for the QRV",
    "Could not open physical disk resource in the cluster group for the QRV",
    "Could not add dependency to cluster resource",
    "Could not get or set cluster resource properties",
    "Could not take QRV resource on-line",
    "Could not take QRV resource off-line",
};

}  // namespace

const char* cluster_result_text(int result) {
    if (result > 0 || result < kNotOffline) return "Unhandled/unknown error value\n";
    return kTexts[-result];
}

}  // namespace tarv::cluster
