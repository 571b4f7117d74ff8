#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv::builtins {

/// The file-name template of a software component, by the letter of its kind; nothing for an unknown letter.
std::optional<std::string> component_template(std::string_view name, char kind);

struct PathSearch {
    std::string path;  // when none opens: the one that tells most about the failure
    int error = 0;
};
/// The first candidate of a template that can be read.
PathSearch find_readable(const std::string& name);

/// A drive path counts too, since it may be meant for another machine: any character, a colon and a separator.
bool is_absolute_path(std::string_view path);

struct SimplifiedPath {
    std::string path;
    bool complete;  // false when a "../" climbs above the root, where `path` then stops
};
/// An absolute path without "./", "../" and doubled separators.
SimplifiedPath simplify_path(std::string_view path);

}  // namespace tarv::builtins
