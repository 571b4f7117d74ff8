#pragma once

#include "driver/admin/module.h"

namespace tarv::drosk {

/// The DB2 database module: a database whose name is that of the installation's group, in the instance that the
/// file names, with its table spaces, configuration and the group's rights, and the driver's files.
dbadm::DatabaseModule db2_module();

}  // namespace tarv::drosk
