#include "cluster/cib_xml.h"

#include <expat.h>

#include <functional>

namespace tarv::cluster {
namespace {

using Attributes = std::map<std::string_view, std::string_view>;

/// Calls `start` and `end` with each element's name, its attributes and the names of the elements around it.
class ElementReader {
public:
    using Start = std::function<void(std::string_view, const Attributes&, const std::vector<std::string>&)>;
    using End = std::function<void(std::string_view, const std::vector<std::string>&)>;

    ElementReader(Start start, End end) : start_(std::move(start)), end_(std::move(end)) {}

    bool read(std::string_view xml) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser) return false;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, on_start, on_end);
        const bool read = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        return read && saw_root_;
    }

private:
    static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& reader = *static_cast<ElementReader*>(data);
        Attributes values;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2) values[attribute[0]] = attribute[1];
        reader.start_(name, values, reader.path_);
        reader.path_.emplace_back(name);
        reader.saw_root_ = true;
    }

    static void on_end(void* data, const XML_Char* name) {
        auto& reader = *static_cast<ElementReader*>(data);
        reader.path_.pop_back();
        reader.end_(name, reader.path_);
    }

    Start start_;
    End end_;
    std::vector<std::string> path_;
    bool saw_root_ = false;
};

std::string value_of(const Attributes& attributes, std::string_view name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : std::string(found->second);
}

bool is_true(const Attributes& attributes, std::string_view name) {
    return value_of(attributes, name) == "true";
}

bool inside(const std::vector<std::string>& path, std::string_view element) {
    return !path.empty() && path.back() == element;
}

}  // namespace

std::optional<ClusterStatus> read_cluster_status(std::string_view xml) {
    ClusterStatus status;
    bool healthy = false;
    std::vector<std::string> groups;
    std::optional<size_t> resource;  // the one being read
    ElementReader reader(
        [&](std::string_view name, const Attributes& attributes, const std::vector<std::string>& path) {
            if (path.size() == 1 && name == "status") {
                healthy = value_of(attributes, "code") == "0";
            } else if (name == "node" && inside(path, "nodes") && path.size() == 2) {
                status.nodes.push_back({.name = value_of(attributes, "name"),
                                        .online = is_true(attributes, "online"),
                                        .standby = is_true(attributes, "standby"),
                                        .pending = is_true(attributes, "pending")});
            } else if (name == "group" && path.size() >= 2 && path[1] == "resources") {
                groups.push_back(value_of(attributes, "id"));
            } else if (name == "resource" && path.size() >= 2 && path[1] == "resources") {
                status.resources.push_back({.id = value_of(attributes, "id"),
                                            .agent = value_of(attributes, "resource_agent"),
                                            .role = value_of(attributes, "role"),
                                            .group = groups.empty() ? std::string() : groups.back(),
                                            .active = is_true(attributes, "active"),
                                            .failed = is_true(attributes, "failed")});
                resource = status.resources.size() - 1;
            } else if (name == "node" && inside(path, "resource") && resource) {
                status.resources[*resource].nodes.push_back(value_of(attributes, "name"));
            }
        },
        [&](std::string_view name, const std::vector<std::string>& path) {
            if (name == "group" && path.size() >= 2 && path[1] == "resources" && !groups.empty()) groups.pop_back();
            if (name == "resource") resource.reset();
        });
    if (!reader.read(xml) || !healthy) return std::nullopt;
    return status;
}

std::optional<std::vector<Primitive>> read_primitives(std::string_view xml) {
    std::vector<Primitive> primitives;
    std::string group;
    size_t primitive_depth = 0;  // of the primitive being read, 0 outside one
    enum class Set { none, parameters, meta } set = Set::none;
    size_t set_depth = 0;
    ElementReader reader(
        [&](std::string_view name, const Attributes& attributes, const std::vector<std::string>& path) {
            if (primitive_depth == 0 && name == "group") {
                group = value_of(attributes, "id");
            } else if (primitive_depth == 0 && name == "primitive") {
                const std::string provider = value_of(attributes, "provider");
                std::string agent = value_of(attributes, "class") + ':';
                if (!provider.empty()) agent += provider + ':';
                primitives.push_back({.id = value_of(attributes, "id"),
                                      .agent = agent + value_of(attributes, "type"),
                                      .group = group,
                                      .description = value_of(attributes, "description")});
                primitive_depth = path.size() + 1;
            } else if (primitive_depth != 0 && path.size() == primitive_depth &&
                       (name == "instance_attributes" || name == "meta_attributes")) {
                set = name == "meta_attributes" ? Set::meta : Set::parameters;
                set_depth = path.size() + 1;
            } else if (set != Set::none && path.size() == set_depth && name == "nvpair") {
                Primitive& primitive = primitives.back();
                (set == Set::meta ? primitive.meta : primitive.parameters)[value_of(attributes, "name")] =
                    value_of(attributes, "value");
            }
        },
        [&](std::string_view name, const std::vector<std::string>& path) {
            if (set != Set::none && path.size() + 1 == set_depth) set = Set::none;
            if (primitive_depth != 0 && path.size() + 1 == primitive_depth && name == "primitive") primitive_depth = 0;
            if (primitive_depth == 0 && name == "group") group.clear();
        });
    if (!reader.read(xml)) return std::nullopt;
    return primitives;
}

std::string xml_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace tarv::cluster
