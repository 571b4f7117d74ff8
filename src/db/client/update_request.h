#pragma once

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

bool c_has_update_actions(const dbc_session& session);

/// Sends the buffered actions of the session's tables, and leaves them in their buffers. Why an action failed is kept
/// as the transaction's `update_error`.
DbStatus c_exe_update(dbc_session& session);

}  // namespace tarv
