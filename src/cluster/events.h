#pragma once

#include <source_location>
#include <string>

namespace tarv::cluster {

/// An error event of the cluster library, which names the place in its source that reports it.
void report_cluster_error(const std::string& text, std::source_location where = std::source_location::current());

}  // namespace tarv::cluster
