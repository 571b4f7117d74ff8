#pragma once

#include <cstdint>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

DbStatus c_exec_table_command(dbc_cursor& cursor, int command, int32_t& argument);

}  // namespace tarv
