#pragma once

#include <cstdint>

#include "db/client/client.h"
#include "db/client/records.h"

namespace tarv {

int c_exec_table_command(dbc_cursor& cursor, int command, int32_t& argument);

}  // namespace tarv
