// Questions about the references into a table.
#pragma once

#include <string>

#include "db/client/records.h"

namespace tarv {

/// Whether other rows forbid deleting the handle's row, or changing its key: 0, -1, or 1 with the table's
/// restriction text.
int c_check_restricted(dbc_table_handle& handle, ParentChange change, std::string& text, Compnr compnr = kNoCompnr);

/// Whether the change makes a search of some referencing table necessary that no index serves: 1, 0 or -1.
int c_ref_children_unindexed(const qpd_table& table, ParentChange change);

/// Whether any reference into the table has an action that restricts by counter.
bool c_ref_counter_modes(const qpd_table& table, ParentChange change);

}  // namespace tarv
