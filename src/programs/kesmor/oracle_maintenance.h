#pragma once

#include "driver/admin/users/command.h"

namespace tarv::kesmor {

/// Oracle's part of the command. A group is an account of its name, which owns the tables, and the role "R_" and its
/// name; a DBMS user is an account that holds that role.
void ora_maint_init(dba::DbaContext& context);

}  // namespace tarv::kesmor
