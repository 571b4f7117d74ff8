#pragma once

#include "driver/admin/users/command.h"

namespace tarv::haskel {

/// DB2's part of the command: a group is a database, whose alias is the group's name, and an account group of that
/// name, to which the database's authorities are granted; a DBMS user is an account in that group.
void db2_maint_init(dba::DbaContext& context);

}  // namespace tarv::haskel
