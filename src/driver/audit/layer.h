#pragma once

#include <memory>

#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The audit server's layer: instead of a database, the audit trails of the tables that the client sends it.
std::unique_ptr<dbs_driver_ops> audit_init_driver_ops();

}  // namespace tarv::driver
