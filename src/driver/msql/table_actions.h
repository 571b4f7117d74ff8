#pragma once

#include "driver/framework/server/table.h"

namespace tarv::driver {

/// Definitions of tables and indexes run on the group's connection and are ended at once; what locks, counts or
/// changes rows belongs to the session's transaction.
int msql_table_action(dbs_table& table, uint32_t word, int32_t& argument);

}  // namespace tarv::driver
