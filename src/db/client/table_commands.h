#pragma once

#include <cstdint>

#include "db/client/records.h"

namespace tarv {

// Bits of the argument of T_CLTBL and T_DRTBL.
inline constexpr int32_t kClearInOwnTransaction = 0x1;
inline constexpr int32_t kClearWithoutReferences = 0x400;

/// Runs a TableCommand in a company or the default one, and then commits or aborts if the command is a transaction
/// by itself. `argument` is the index for T_CRIDX, T_DRIDX and T_CHORD; T_NRROWS answers in it.
int c_check_compnr(dbc_table_handle& handle, int command, int32_t& argument, Compnr compnr = kNoCompnr);

int c_exec_table_command(dbc_cursor& cursor, int command, int32_t& argument);

}  // namespace tarv
