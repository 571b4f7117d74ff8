#include "cluster/events.h"

#include "service/library_events.h"

namespace tarv::cluster {
namespace {

/// The category under which the event log files the cluster library's reports.
constexpr uint16_t kEventCategory = 92;

}  // namespace

void report_cluster_error(const std::string& text, std::source_location where) {
    report_library_error("clurv", kEventCategory, where.file_name(), static_cast<int>(where.line()), text);
}

}  // namespace tarv::cluster
