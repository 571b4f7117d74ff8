// The user's database roles, from the files under lib/roles/db. They are the roles of RoleType::kTable, and are loaded
// once, at logon. The superuser has none.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/permission.h"
#include "db/dictionary/table.h"
#include "db/protocol/server_messages.h"
#include "env/roles.h"
#include "expr/expression.h"

namespace tarv {

struct role_perm {
    PermissionLevel level = kPermNone;
    const qpd_column* column = nullptr;  // of a field permission
    std::string condition_text;
    std::shared_ptr<const Expression> condition;
};

/// What a role holds under one key: a single permission, or any number with conditions, newest first.
using PermissionVariants = std::vector<role_perm>;

/// Null when the role has nothing under the key.
const PermissionVariants* find_permission(al_role& role, std::string_view key);

bool is_superuser();

/// A role whose file is missing is logged and left out; a faulty file fails with E_QDM_ROLE_CORRUPT.
int dbc_load_db_roles();

/// The table permissions, for a driver. Field permissions are the client's business alone.
PermissionRequest dbc_send_roles();

}  // namespace tarv
