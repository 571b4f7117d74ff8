#pragma once

#include <memory>

#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The Informix layer: its fixed server properties and its resources are set when it is made.
std::unique_ptr<dbs_driver_ops> inf_init_driver_ops();

}  // namespace tarv::driver
