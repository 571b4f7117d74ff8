#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The users file gives each product user a database user and a group: `name:database user:password:group`.
// The groups file has the passwords of the groups, which own the tables: `group:password`.
// Passwords are enciphered in both, and must never be logged.

namespace tarv::driver {

struct DatabaseAccount {
    std::string name;
    std::string password;  // deciphered
};

struct UserInfo {
    DatabaseAccount user;
    DatabaseAccount group;
};

/// The accounts under which this driver logs on, from the files that the server properties name.
/// Nothing after a reported failure, with `dbs_errno` 514.
std::optional<UserInfo> qdb_read_user_info();

enum class InfoLookup { kError = -1, kFound = 1, kNotFound = 2 };

/// Fills the user's account and the name of the group.
InfoLookup qdb_find_user(const std::string& users_path, std::string_view product_user, UserInfo& info);

InfoLookup qdb_find_group(const std::string& groups_path, std::string_view name, DatabaseAccount& group);

/// The first field of every entry of a users or groups file; nothing when the file cannot be read.
std::optional<std::vector<std::string>> qdb_entry_names(const std::string& path);

/// Whether the users file gives `group` to a database user of another name; nothing when the file cannot be read.
std::optional<bool> qdb_group_has_members(const std::string& users_path, std::string_view group);

}  // namespace tarv::driver
