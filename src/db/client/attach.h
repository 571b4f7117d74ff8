// Attaching and detaching servers and sessions.
#pragma once

#include <string>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Starts the driver of the server's definition, agrees on the protocol, and sends it the settings, the user's
/// permissions and whatever else it lacks. After a failure the server is not connected.
DbStatus c_att_server(dbc_server& server);
/// Leaves the server not connected, whatever the driver answers.
/// A driver that refuses to be detached stays connected.
DbStatus c_det_server(dbc_server& server);
/// Closes the connection to the driver, which then ends what it still holds of this client.
void c_close_server_streams(dbc_server& server);

/// Nothing for a server that is connected; any other is attached with all its sessions.
DbStatus c_reattach_server(dbc_server& server);

DbStatus c_att_session(dbc_session& session);
DbStatus c_det_session(dbc_session& session);

}  // namespace tarv
