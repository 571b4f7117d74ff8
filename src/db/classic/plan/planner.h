// Divides the blocks of a query into database views, and leaves to the client what no driver can do.
// The functions that give a bool fail after a query error or with `qdm_errno` set.
#pragma once

#include "db/classic/plan/views.h"

namespace tarv::classic {

/// Makes sure that a SELECT has a plan that suits its company and its host variables.
bool qp_plan_query(SqlId& query);

/// The same for an UPDATE or a DELETE, whose plan is one view: the last of the query's.
bool qpc_prepare_update_view(SqlId& query);

}  // namespace tarv::classic
