#pragma once

#include <memory>

#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The database layer for DB2.
std::unique_ptr<dbs_driver_ops> db2_init_driver_ops();

}  // namespace tarv::driver
