#pragma once

#include <optional>
#include <string>
#include <string_view>

// Taking paths apart. Configured paths may separate with '\' as well as '/'.

namespace tarv {

inline constexpr std::string_view kPathSeparators = "/\\";

constexpr bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}
constexpr bool al_is_absolute(std::string_view path) {
    return !path.empty() && is_path_separator(path.front());
}
/// A letter, a colon and a separator: how a path on a remote machine may begin.
bool al_is_drive_path(std::string_view path);

/// Positions, or npos. A separator at the very start does not count as the last.
constexpr size_t al_first_separator(std::string_view path) {
    return path.find_first_of(kPathSeparators);
}
size_t al_last_separator(std::string_view path);

/// The name without host and directories.
std::string_view al_base_name(std::string_view name);
/// The directory that holds `path`; "." when it names none.
std::string al_dirname(std::string_view path);
/// The absolute path without ".", ".." and repeated separators; nothing when ".." climbs above the root.
std::optional<std::string> al_abs_path(std::string_view path);
std::string al_to_slashes(std::string_view path);

/// Makes a directory, which may be remote, and those above it: 1, 0 when it existed, or -1 with errno.
int al_make_dirs(std::string_view path);

}  // namespace tarv
