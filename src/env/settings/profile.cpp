#include "env/settings/profile.h"

#include <algorithm>

#include "platform/file.h"
#include "util/strings.h"

namespace tarv {

std::string profile_file_path(std::string_view directory, std::string_view name) {
    const std::string folder(directory);
    if (const platform::Result<std::vector<std::string>> entries = platform::list_directory(folder)) {
        const auto found =
            std::ranges::find_if(*entries, [&](const std::string& entry) { return equal_ignoring_case(entry, name); });
        if (found != entries->end()) return folder + "/" + *found;
    }
    return folder + "/" + std::string(name);
}

std::string profile_value(std::string_view contents, std::string_view section, std::string_view key,
                          size_t max_length) {
    bool inside = false;
    for (std::string_view line : split_lines(contents)) {
        line = trim(line);
        if (line.starts_with(';')) continue;
        if (line.starts_with('[')) {
            inside = equal_ignoring_case(trim(line, "[] \t"), section);
        } else if (inside && line.find('=') != std::string_view::npos &&
                   equal_ignoring_case(trim(take_field(line, '=')), key)) {
            return std::string(trim(line).substr(0, max_length));
        }
    }
    return {};
}

std::string read_profile_string(const std::string& path, std::string_view section, std::string_view key,
                                size_t max_length) {
    const platform::Result<std::string> contents = platform::read_file(path);
    return contents ? profile_value(*contents, section, key, max_length) : std::string();
}

}  // namespace tarv
