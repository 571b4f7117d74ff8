#pragma once

#include "db/common/result.h"
#include "db/protocol/table_description.h"

namespace tarv::driver {

/// Checks that a description from the client can be trusted: its names go into SQL as they are, and its offsets, sizes
/// and positions are used without further checks. What is wrong is logged, and the failure is 512.
DbStatus dbs_check_description(const TableDescription& description);

}  // namespace tarv::driver
