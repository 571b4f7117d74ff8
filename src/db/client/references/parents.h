// The references out of a row. An insert has no old row, and a delete no new one; an update concerns only the
// references whose values differ.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Makes sure that the new row's parents exist; without a flag of kFlushMask the answer comes with the next flush.
DbStatus c_ref_check_parents(dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags);

/// Whether `c_ref_update_counters` has anything to do.
bool c_counter_parents_changed(const dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags);

/// Lowers the counters of the old row's parents, and raises those of the new row's.
DbStatus c_ref_update_counters(dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags);

/// Sets both counters of a row to the step by which `c_refcnt_row` changes them.
void set_counter_steps(const qpd_table& table, Row row);

}  // namespace tarv
