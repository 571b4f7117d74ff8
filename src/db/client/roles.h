// The user's database roles, from the files under lib/roles/db. They are the roles of RoleType::kTable, and are loaded
// once, at logon. The superuser has none.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/client/client.h"
#include "db/common/permission.h"
#include "db/common/result.h"
#include "db/dictionary/table.h"
#include "db/protocol/server_messages.h"
#include "env/users/roles.h"
#include "expr/expression.h"

namespace tarv {

/// A role whose file is missing is logged and left out; a faulty file fails with E_QDM_ROLE_CORRUPT.
DbStatus dbc_load_db_roles();

/// The table permissions, for a driver. Field permissions are the client's business alone.
PermissionRequest dbc_send_roles();

}  // namespace tarv
