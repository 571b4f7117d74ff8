// The sessions in which views run. That a view is broken off or closed is not worth a request: the notice waits for the
// next message in its session, or until many have gathered.
#pragma once

#include "db/classic/plan/views.h"
#include "db/query/view_message.h"

namespace tarv::classic {

/// Gives the view the transaction's session on this driver, after taking it away from another. False with the query's
/// error number set.
bool qc_dbv_view_entry_for(db_view& view, const qp_driver& driver);

/// Has the driver stop the view, if it was started.
void qc_dbv_queue_break(db_view& view);

/// Has the driver forget the view, if it knows it.
void qc_dbv_view_detach(db_view& view);

/// Sends a request for the view, with the notices that wait in its session. Dictionaries that the driver lacks are
/// sent, and the command is then repeated. Nothing, with the query's error number set, when there is no other answer or
/// the answer is an error. The request is spent: what it carried has gone to the driver, or back to the session.
std::optional<ViewAnswer::Kind> qc_dbv_send_request(db_view& view, ViewRequest& request);

}  // namespace tarv::classic
