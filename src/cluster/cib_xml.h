// What the cluster's tools print in XML, read into plain values: the status from `crm_mon --output-as=xml` and the
// resources of the configuration from `cibadmin --query --scope resources`. Bad or truncated XML reads as nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::cluster {

struct NodeStatus {
    std::string name;
    bool online = false;
    bool standby = false;
    bool pending = false;
};

struct ResourceStatus {
    std::string id;
    std::string agent;  // class:provider:type
    std::string role;   // Started, Stopped, Starting, ...
    std::string group;  // empty outside a group
    bool active = false;
    bool failed = false;
    std::vector<std::string> nodes;  // where it runs
};

struct ClusterStatus {
    std::vector<NodeStatus> nodes;
    std::vector<ResourceStatus> resources;
};

/// Nothing for XML that is not a status, or one whose status code is not 0.
std::optional<ClusterStatus> read_cluster_status(std::string_view xml);

/// A primitive resource of the configuration, in the order of the configuration.
struct Primitive {
    std::string id;
    std::string agent;  // class:provider:type, or class:type without a provider
    std::string group;  // empty outside a group
    std::string description;
    std::map<std::string, std::string> parameters;  // its instance attributes
    std::map<std::string, std::string> meta;        // its meta attributes
};

std::optional<std::vector<Primitive>> read_primitives(std::string_view xml);

/// `text` with the five characters that XML reserves written as references, for an attribute's value.
std::string xml_escaped(std::string_view text);

}  // namespace tarv::cluster
