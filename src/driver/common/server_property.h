#pragma once

#include "db/common/server_property.h"

namespace tarv::driver {

/// The properties of the database system that this process serves.
dbs_server_property& dbs_properties();

}  // namespace tarv::driver
