#include "cluster/resource_names.h"

#include <algorithm>

namespace tarv::cluster {

bool is_resource_name(std::string_view environment) {
    return !environment.empty() && std::all_of(environment.begin(), environment.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

std::string environment_resource_id(std::string_view environment) {
    return "TarvEnvironment_" + std::string(environment);
}

std::string environment_resource_description(std::string_view environment) {
    std::string description(kTypeName);
    description.append(" (").append(environment).append(")");
    return description;
}

}  // namespace tarv::cluster
