#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text files that configure a driver: users, groups and parameters. Paths are relative to the environment's root.

namespace tarv::driver {

/// The whole text; nothing after a reported failure, with `dbs_errno` 514.
std::optional<std::string> qdb_read_info_file(const std::string& path);

/// The lines that are neither empty nor comments.
std::vector<std::string_view> info_file_entries(std::string_view text);

/// Whether `field` is `name`, or a list such as "{a,b}" that holds it.
bool info_field_names(std::string_view field, std::string_view name);

// Changing a file: check_write, then open_read, then chmod to keep the change or unlink to drop it. The change is made
// in a copy, which replaces the file in one step. Failures are reported and give -1.

/// Takes the maintenance lock, which a process holds on one file at a time, and removes a stale copy.
int qdb_info_check_write(const std::string& path);

enum class InfoEdit { kAppend = 1, kRemove = 2, kReplace = 3 };

/// Writes the copy: with `new_line` appended, or with the lines that begin with `key` removed or replaced by it.
/// Returns 1 when the copy differs, and 0 when no line began with the key.
int qdb_info_open_read(const std::string& path, InfoEdit edit, std::string_view key, std::string_view new_line);

/// Puts the copy in the file's place, closed to other accounts, and releases the lock.
int qdb_info_chmod(const std::string& path);

/// Removes the copy and releases the lock.
int qdb_info_unlink(const std::string& path);

int qdb_info_lock(const std::string& path);
int qdb_info_unlock();

}  // namespace tarv::driver
