#pragma once

#include <memory>

#include "driver/framework/driver_ops.h"

namespace tarv::driver {

/// The database layer for Oracle, over the call interface that it loads at its first attach.
std::unique_ptr<dbs_driver_ops> ora_init_driver_ops();

}  // namespace tarv::driver
