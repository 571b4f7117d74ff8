#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

enum class Clearing { kDone, kLeftToCommand };

/// Before T_CLTBL or T_DRTBL: removes the rows as deletes would, where that matters to other tables.
DbResult<Clearing> c_ref_clear_table(dbc_cursor& cursor, int command, int32_t argument);

}  // namespace tarv
