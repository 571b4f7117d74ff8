#pragma once

#include "driver/admin/module.h"

namespace tarv::sudrel {

/// The SQL Server database module: a database named after the installation's group, owned by the group's login,
/// with the group's database group and the installation user in it, and the driver's files.
dbadm::DatabaseModule msql_module();

}  // namespace tarv::sudrel
