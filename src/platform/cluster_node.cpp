/*
 * Runs `crm_node --name` and takes the first line of its output as the node's name, leaving in
 * errno whether the tool could be run.
 */
#include "platform/cluster_node.h"

#include <cerrno>

#include "platform/captured_run.h"

namespace tarv::platform {

std::string cluster_tool_path(const std::string& tool) {
    return find_program(tool).value_or("/usr/sbin/" + tool);
}

std::optional<std::string> cluster_node_name() {
    const Result<CapturedRun> run = run_capturing({.program = cluster_tool_path("crm_node"), .arguments = {"--name"}});
    if (!run) {
        errno = run.error().number;
        return std::nullopt;
    }
    // Cleared after the run, since the calls inside it may have left errno set.
    errno = 0;
    std::string name = run->output.substr(0, run->output.find('\n'));
    if (!run->status.succeeded() || name.empty()) return std::nullopt;
    return name;
}

bool is_cluster_node() {
    return cluster_node_name().has_value();
}

}  // namespace tarv::platform
