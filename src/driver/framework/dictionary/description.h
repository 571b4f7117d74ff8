#pragma once

#include "db/protocol/table_description.h"

namespace tarv::driver {

/// Whether a description from the client can be trusted: its names go into SQL as they are, and its offsets, sizes and
/// positions are used without further checks. What is wrong is logged, and `dbs_errno` is then 512.
bool dbs_check_description(const TableDescription& description);

}  // namespace tarv::driver
