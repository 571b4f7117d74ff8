#pragma once

// Private profile files: "[section]" heads over "key=value" lines, as set-ups of outside products keep them.

#include <string>
#include <string_view>

namespace tarv {

/// As much of a value as a caller of the profile reader gets.
inline constexpr size_t kMaxProfileValue = 255;

/// The path of the file `name` in `directory`, whose case does not count; `directory/name` when there is none, so
/// that a caller can still say what was looked for.
std::string profile_file_path(std::string_view directory, std::string_view name);

/// A value of `contents`: the first key of the first section of these names, whose case does not count, with the
/// blanks around it taken away and cut to `max_length`. Empty when there is none. Lines that begin with ';' are
/// comments.
std::string profile_value(std::string_view contents, std::string_view section, std::string_view key,
                          size_t max_length = kMaxProfileValue);

/// The same, of the file at `path`; empty when it cannot be read.
std::string read_profile_string(const std::string& path, std::string_view section, std::string_view key,
                                size_t max_length = kMaxProfileValue);

}  // namespace tarv
