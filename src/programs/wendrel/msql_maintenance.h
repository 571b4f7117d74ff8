#pragma once

#include "driver/admin/users/command.h"

namespace tarv::wendrel {

/// SQL Server's part of the command. A group is a database of its name, owned by a login of that name, with the
/// database group of its name and "g"; a DBMS user is a login whose database user is a member of that group.
void msql_maint_init(dba::DbaContext& context);

}  // namespace tarv::wendrel
