#pragma once

#include "db/common/permission.h"
#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"

// What the roles of the client's user allow. A user of type 'S' may do everything. A refusal is the failure 208.
// A command is DB_INSERT, DB_UPDATE, DB_DELETE, kPermissionToRead, or a table action from T_CRTBL to T_LOCK.
// Both the logical and the physical company must be granted, though not by the same role.

namespace tarv::driver {

/// Permissions with a condition are passed over.
DbStatus dbs_perm_check(const dbs_dd& dd, int command);

/// Takes the conditions on the row's values into account too.
DbStatus dbs_perm_check_row(const dbs_dd& dd, int command, ConstRow row);

}  // namespace tarv::driver
