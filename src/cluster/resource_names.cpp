#include "cluster/resource_names.h"

#include <algorithm>

namespace tarv::cluster {

namespace {

bool is_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::string environment_resource_id(std::string_view environment) {
    if (std::all_of(environment.begin(), environment.end(), [](char c) { return is_plain(c) || c == '_'; })) {
        return "TarvEnvironment_" + std::string(environment);
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id = "TarvEnvironment-";
    for (const char c : environment) {
        if (is_plain(c)) {
            id += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        id += '_';
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0xF];
    }
    return id;
}

std::string environment_resource_description(std::string_view environment) {
    std::string description(kTypeName);
    description.append(" (").append(environment).append(")");
    return description;
}

}  // namespace tarv::cluster
