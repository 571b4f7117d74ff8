// Runs database views at their drivers. Failures leave an error on the query.
#pragma once

#include "db/classic/plan/views.h"
#include "db/query/diagnostics.h"

namespace tarv::classic {

/// Makes the next fetch start a new run, with the values that the view's inputs have then.
void qc_dbv_reset_view(db_view& view);

/// Brings the view's next row into its slots.
QpResult qp_dbv_fetch(db_view& view);

/// Has the driver carry out an UPDATE or a DELETE. The view must have its session.
bool qpc_send_update_view(db_view& view);

}  // namespace tarv::classic
