#pragma once

#include <functional>
#include <vector>

#include "db/common/row.h"
#include "db/protocol/table_messages.h"
#include "driver/framework/server/session.h"

// EXE_UPDATE: the changes that a client has buffered for several tables, replayed in the order in which it made them.

namespace tarv::driver {

/// Reads what follows the head of the request; nothing when the stream fails.
std::optional<std::vector<ReceivedActions>> dbs_receive_updates(al_stream& in, uint16_t table_count);

/// Carries out one action: see `dbs_do_row_action`.
using ActionExecutor = std::function<int(dbs_cursor&, Row)>;

/// Runs the actions until one fails; the rest is dropped. When dictionaries are missing nothing is run, and the session
/// keeps the actions for the client's next attempt, which brings none of its own.
int dbs_exec_update(int32_t session_id, std::vector<ReceivedActions> received, const ActionExecutor& execute,
                    ExeUpdateAnswer& answer);

}  // namespace tarv::driver
