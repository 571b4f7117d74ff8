#pragma once

#include "driver/framework/server/table.h"

namespace tarv::driver {

/// What defines a table runs on the group's connection, and is committed at once. What locks, counts or changes its
/// rows belongs to the session's transaction.
int db2_table_action(dbs_table& table, uint32_t word, int32_t& argument);

}  // namespace tarv::driver
