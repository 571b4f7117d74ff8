#include "cluster/pacemaker.h"

#include "platform/captured_run.h"
#include "platform/cluster_node.h"
#include "util/strings.h"

namespace tarv::cluster {
namespace {

/// How long a change may take the cluster to carry out, in the form of the tools' own time-outs.
constexpr std::string_view kWaitLimit = "--timeout=120s";

std::string first_line(std::string_view text) {
    while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.remove_prefix(1);
    return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

std::string ToolOutcome::text() const {
    if (message.empty()) return formatted("The error number is %d", status);
    return formatted("The error number is %d: %s", status, message.c_str());
}

ToolOutcome run_cluster_tool(const std::string& tool, std::vector<std::string> arguments, std::string* output) {
    const platform::Result<platform::CapturedRun> run =
        platform::run_capturing({.program = platform::cluster_tool_path(tool), .arguments = std::move(arguments)});
    if (!run) return {run.error().number, tool + ": " + run.error().text()};
    if (output) *output = run->output;
    if (run->status.succeeded()) return {};
    return {run->status.code, first_line(run->errors.empty() ? run->output : run->errors)};
}

std::optional<Pacemaker> Pacemaker::open() {
    std::optional<std::string> node = platform::cluster_node_name();
    if (!node) return std::nullopt;
    return Pacemaker(std::move(*node));
}

std::optional<ClusterStatus> Pacemaker::status() const {
    std::string xml;
    if (!run_cluster_tool("crm_mon", {"--one-shot", "--inactive", "--output-as=xml"}, &xml)) return std::nullopt;
    return read_cluster_status(xml);
}

std::optional<std::vector<Primitive>> Pacemaker::primitives() const {
    std::string xml;
    if (!run_cluster_tool("cibadmin", {"--query", "--scope", "resources"}, &xml)) return std::nullopt;
    return read_primitives(xml);
}

ToolOutcome Pacemaker::create_primitive(std::string_view group, std::string_view xml) const {
    if (group.empty()) {
        return run_cluster_tool("cibadmin", {"--create", "--scope", "resources", "--xml-text", std::string(xml)});
    }
    // A modification of the group adds the primitive at its end; a creation would ignore where it is asked to go.
    const std::string in_group = formatted("<group id=\"%s\">%.*s</group>", xml_escaped(group).c_str(),
                                           static_cast<int>(xml.size()), xml.data());
    return run_cluster_tool("cibadmin", {"--modify", "--scope", "resources", "--xml-text", in_group});
}

ToolOutcome Pacemaker::delete_primitive(std::string_view id) const {
    const std::string xml = formatted("<primitive id=\"%s\"/>", xml_escaped(id).c_str());
    return run_cluster_tool("cibadmin", {"--delete", "--xml-text", xml});
}

ToolOutcome Pacemaker::set_parameter(std::string_view id, std::string_view name, std::string_view value) const {
    return run_cluster_tool("crm_resource", {"--resource", std::string(id), "--set-parameter", std::string(name),
                                             "--parameter-value", std::string(value)});
}

ToolOutcome Pacemaker::clean_up(std::string_view id) const {
    return run_cluster_tool("crm_resource", {"--cleanup", "--resource", std::string(id)});
}

ToolOutcome Pacemaker::set_target_role(std::string_view id, TargetRole role) const {
    ToolOutcome changed =
        run_cluster_tool("crm_resource", {"--resource", std::string(id), "--meta", "--set-parameter", "target-role",
                                          "--parameter-value", role == TargetRole::started ? "Started" : "Stopped"});
    if (!changed) return changed;
    return run_cluster_tool("crm_resource", {"--wait", std::string(kWaitLimit)});
}

}  // namespace tarv::cluster
