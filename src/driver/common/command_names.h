#pragma once

#include <cstdint>

namespace tarv::driver {

// The names that the driver log gives to commands; empty for an unknown code.
const char* dbs_row_action_name(uint32_t code);
const char* dbs_table_action_name(uint32_t code);
const char* dbs_session_command_name(uint32_t code);

}  // namespace tarv::driver
