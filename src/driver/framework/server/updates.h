#pragma once

#include <functional>
#include <optional>

#include "db/common/row.h"
#include "db/protocol/table_messages.h"
#include "driver/framework/server/session.h"

// EXE_UPDATE: the changes that a client has buffered for several tables, replayed in the order in which it made them.

namespace tarv::driver {

/// The trace of the fields of EXE_UPDATE and of its answer: the driver log's protocol family.
extern const WireTrace kDbsProtocolTrace;

/// Reads the tables that follow the head of the request, and attaches each for update as it comes: its rows go to the
/// table's update buffer or, while its dictionary is missing, to a missing table of the session. Once a table has
/// failed otherwise, the rows of those that follow are read and dropped. A request that brings tables takes the place
/// of what the session kept from one before, and one that fails keeps nothing. The failure, 505 for an unknown session,
/// is left in `dbs_errno`; the session is null only then. Nothing when the stream fails, which is then out of step.
std::optional<dbs_session*> dbs_receive_updates(al_stream& in, const ExeUpdateRequest& request);

/// Carries out one action: see `dbs_do_row_action`.
using ActionExecutor = std::function<int(dbs_cursor&, Row)>;

/// Runs the received actions until one fails; the rest is dropped. While dictionaries are missing nothing is run, and
/// the session keeps the actions for the client's next attempt, which brings none of its own.
int dbs_exec_update(dbs_session& session, const ActionExecutor& execute, ExeUpdateAnswer& answer);

}  // namespace tarv::driver
