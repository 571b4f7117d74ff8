// Questions about the references into a table.
#pragma once

#include <string>

#include "db/client/client.h"
#include "db/client/records.h"

namespace tarv {

/// Whether any reference into the table has an action that restricts by counter.
bool c_ref_counter_modes(const qpd_table& table, ParentChange change);

}  // namespace tarv
