#pragma once

#include "driver/admin/module.h"

namespace tarv::venmor {

/// The Oracle database module: the group's account that owns the tables, with its role, the installation user, the
/// tablespaces that they need, and the driver's resources and files.
dbadm::DatabaseModule oracle_module();

}  // namespace tarv::venmor
