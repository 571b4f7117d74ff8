#pragma once

#include <cstdint>

#include "db/client/records.h"

namespace tarv {

enum class Clearing { kDone, kLeftToCommand, kFailed };

/// Before T_CLTBL or T_DRTBL: removes the rows as deletes would, where that matters to other tables.
Clearing c_ref_clear_table(dbc_cursor& cursor, int command, int32_t argument);

}  // namespace tarv
