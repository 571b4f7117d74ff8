#pragma once

#include <memory>

#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The database layer for SQL Server, which it reaches through the ODBC driver manager.
std::unique_ptr<dbs_driver_ops> msql_layer_init();

}  // namespace tarv::driver
