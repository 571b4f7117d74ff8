#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "db/common/row.h"

// Inserting, deleting and updating one row in the database, with the checks that the ActionFlag bits in `flags` ask
// for. Rows have the table's `row_len_server` bytes, and must not be the cursor's own row. A failure leaves the
// parents' counters as they were, and the transaction open; whether it is tolerated is for the caller to say.

namespace tarv::driver {

struct dbs_cursor;
struct dbs_dd;
struct dbs_reference;

void clear_counters(const dbs_dd& dd, Row row);

/// Fills the columns of `row` that the driver keeps.
DbStatus do_act_insert(dbs_cursor& cursor, Row row, uint32_t flags);

/// With `self_references`, rows of the same table that hold the delete counter up are deleted first.
DbStatus do_act_delete(dbs_cursor& cursor, ConstRow row, uint32_t flags, bool self_references = false);

/// Writes only the columns in which the two rows differ.
DbStatus do_act_update(dbs_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags);

// These two carry the change on to the children whose references cascade or nullify. When they fail after that has
// begun, the transaction can only be aborted.

DbStatus do_act_complex_delete(dbs_cursor& cursor, ConstRow row, uint32_t flags, bool self_references = false);

/// `moved_parent` is the reference along which this update is itself cascading; `nullifies` when it empties that
/// reference, which changes nothing of the children.
DbStatus do_act_complex_update(dbs_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags,
                               const dbs_reference* moved_parent = nullptr, bool nullifies = false);

}  // namespace tarv::driver
