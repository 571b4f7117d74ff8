// The cluster manager, reached only through its own tools, each run by its argument vector. A tool that fails
// leaves its exit status and the first line that it printed on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/cib_xml.h"

namespace tarv::cluster {

/// How a change through a tool went.
struct ToolOutcome {
    int status = 0;       // the tool's exit status, or the system's error when it could not be run
    std::string message;  // why it failed

    explicit operator bool() const { return status == 0; }
    /// "The error number is N: message", as events show a failure.
    std::string text() const;
};

/// The resource role that a change asks for.
enum class TargetRole { started, stopped };

class Pacemaker {
public:
    /// Nothing when no cluster runs on this machine.
    static std::optional<Pacemaker> open();

    /// This node's name in the cluster.
    const std::string& node_name() const { return node_; }

    std::optional<ClusterStatus> status() const;
    std::optional<std::vector<Primitive>> primitives() const;

    /// Adds a primitive at the end of an existing group, or outside any group when `group` is empty. `xml` is the
    /// whole primitive element.
    ToolOutcome create_primitive(std::string_view group, std::string_view xml) const;
    ToolOutcome delete_primitive(std::string_view id) const;
    ToolOutcome set_parameter(std::string_view id, std::string_view name, std::string_view value) const;
    /// Forgets the resource's failures, so that the cluster tries it again.
    ToolOutcome clean_up(std::string_view id) const;
    /// Asks for the role and waits until the cluster has done what it then does.
    ToolOutcome set_target_role(std::string_view id, TargetRole role) const;

private:
    explicit Pacemaker(std::string node) : node_(std::move(node)) {}

    std::string node_;
};

/// Runs a tool of the cluster with these arguments; what it printed on standard output goes to `output`.
ToolOutcome run_cluster_tool(const std::string& tool, std::vector<std::string> arguments,
                             std::string* output = nullptr);

}  // namespace tarv::cluster
