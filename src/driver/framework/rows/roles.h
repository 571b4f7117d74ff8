#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/common/permission.h"
#include "db/protocol/server_messages.h"
#include "driver/framework/rows/role_conditions.h"
#include "env/users/roles.h"

// The roles of the client's user. They are `role_get(RoleType::kTable)`, and last as long as the process.

namespace tarv::driver {

struct al_role_perm {
    PermissionLevel value = kPermNone;
    Compnr compnr = kNoCompnr;                 // that of the key; kNoCompnr for all companies
    std::shared_ptr<RoleCondition> condition;  // null for none
    std::string key;
};

/// Such a user may do everything, and needs no roles.
bool is_super_user();

using PermissionEntries = std::span<const al_role_perm>;

/// Takes the user's roles, once for each process: -1 when it has them already, or when a name comes twice.
/// A role with a condition that cannot be compiled is logged and left out.
int dbs_read_roles(const PermissionRequest& request);

/// Frees the roles, so that the process takes the next ones that come, as if it had just started.
void dbs_forget_roles();

/// The key of a table's permissions at one PermissionKeyLevel, from kFirstTableKey to kLastTableKey. Another level is
/// logged and gives the table's name.
std::string get_perm_level_name(std::string_view table, int compnr, int level);

/// The alternatives under the key of one PermissionKeyLevel, in the order received.
PermissionEntries get_perm_entry(al_role& role, std::string_view table, int compnr, int level);

/// The entries of all keys that have `name` before their colon: a table, a module, a package or "*".
PermissionEntries dbs_perm_entries_of_name(al_role& role, std::string_view name);

}  // namespace tarv::driver
