#pragma once

#include "db/common/row.h"
#include "db/protocol/server_messages.h"
#include "driver/framework/dictionary/dictionary.h"

// What the roles of the client's user allow. A user of type 'S' may do everything. A refusal is -1 with `dbs_errno`
// 208.

namespace tarv::driver {

/// Takes the user's roles, once for each process: -1 when it has them already.
int dbs_read_roles(const PermissionRequest& request);

/// The command under which reading a row is checked.
inline constexpr int kPermissionToRead = 26;

int dbs_perm_check(const dbs_dd& dd, int command);

/// Takes the conditions on the row's values into account too.
int dbs_perm_check_row(const dbs_dd& dd, int command, ConstRow row);

}  // namespace tarv::driver
