#pragma once

#include <cstdint>

#include "driver/framework/server/table.h"

// Tables and indexes are made and dropped by the group, which owns them, on its own connection; rows are counted,
// cleared and locked on the session's.

namespace tarv::driver {

int inf_table_action(dbs_table& table, uint32_t word, int32_t& argument);

}  // namespace tarv::driver
