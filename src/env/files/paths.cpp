#include "env/files/paths.h"

#include <algorithm>
#include <vector>

#include "env/files/file_names.h"
#include "env/files/name_search.h"
#include "env/remote/remote_files.h"
#include "env/system/errno_results.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv {

bool al_is_drive_path(std::string_view path) {
    return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_path_separator(path[2]);
}

size_t al_last_separator(std::string_view path) {
    const size_t last = path.find_last_of(kPathSeparators);
    return last == 0 ? std::string_view::npos : last;
}

std::string_view al_base_name(std::string_view name) {
    return name.substr(name.find_last_of("/\\!") + 1);
}

std::string al_dirname(std::string_view path) {
    const std::string_view trimmed = trim_right(path, kPathSeparators);
    const size_t last = trimmed.find_last_of(kPathSeparators);
    const std::string_view directory =
        last == std::string_view::npos ? "" : trim_right(trimmed.substr(0, last), kPathSeparators);
    if (!directory.empty()) return std::string(directory);
    return al_is_absolute(path) ? "/" : ".";
}

std::optional<std::string> al_abs_path(std::string_view path) {
    std::string whole = al_to_slashes(path);
    if (!al_is_absolute(whole)) {
        const auto here = value_or_fail(platform::current_directory());
        if (!here) return std::nullopt;
        whole = *here + '/' + whole;
    }
    std::vector<std::string_view> components;
    for (const std::string_view component : split(whole, '/')) {
        if (component == "..") {
            if (components.empty()) return std::nullopt;
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
    }
    return '/' + join(components, "/");
}

std::string al_to_slashes(std::string_view path) {
    std::string result(path);
    std::ranges::replace(result, '\\', '/');
    return result;
}

int al_make_dirs(std::string_view path) {
    if (path.empty()) return fail_with(EINVAL);
    if (is_remote_name(path)) {
        RemoteHost* host = host_explode_node(path);
        return host && host->make_directories(remote_path(path)) == 0 ? 1 : -1;
    }
    const std::string local = al_to_slashes(path);
    if (is_directory(local)) return 0;
    return zero_or_fail(platform::make_directories(local)) == 0 ? 1 : -1;
}

}  // namespace tarv
