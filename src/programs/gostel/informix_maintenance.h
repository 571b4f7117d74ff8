#pragma once

#include "driver/admin/users/command.h"

namespace tarv::gostel {

/// Informix's part of the command. A group is a database of its name, an account of that name which holds DBA in it,
/// and the role of its name and "r"; a DBMS user is an account with CONNECT, RESOURCE and the group's role.
void dba_esql_init(dba::DbaContext& context);

}  // namespace tarv::gostel
