// The readers of what the cluster's tools print: the status, and the resources of the configuration.
#include <cstdlib>

#include "cluster/cib_xml.h"
#include "cluster/walks.h"

using namespace tarv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    (void)cluster::read_cluster_status(xml);
    if (const auto primitives = cluster::read_primitives(xml)) {
        for (const auto& disk : cluster::cluster_group_walk(*primitives, {}, "ocf:heartbeat:Filesystem")) {
            for (const std::string& mount_point : cluster::cluster_partition_names(*disk)) {
                if (!cluster::holds_directory(mount_point, mount_point) && mount_point.starts_with('/')) std::abort();
            }
        }
    }
    return 0;
}
